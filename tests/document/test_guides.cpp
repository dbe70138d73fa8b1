// Guides in the document: the stored text written and read back (number format, skipped parts,
// angles brought into range), storing through transactions with undo and redo, the section
// removed with the last guide, and clearing as one undo step.

#include "document_test_support.h"

#include <gtest/gtest.h>

using namespace DocTest;

namespace {

// These conversions run without a workspace: GuideText writes one guide, GuidesText a list, and
// ParseGuides reads the text back.
TEST(Guides, StoredText)
{
    // Fields are joined with colons and a semicolon closes each guide, the last one included.
    // GuideText on its own adds no semicolon. Numbers keep six significant digits, so 1234.5678 is
    // written as 1234.57, and an empty list gives an empty string.
    EXPECT_EQ(GuidesText({{120, 45.5, 90}, {0, 10, -45}}), "120:45.5:90;0:10:-45;");
    EXPECT_EQ(GuideText({1234.5678, 0.000012345678, 33.25f}), "1234.57:1.23457e-05:33.25");
    EXPECT_EQ(GuidesText({}), "");

    struct Case
    {
        const char* text;
        std::vector<sGuide> guides;
    };
    // A part counts only when it has exactly three finite numbers, and empty fields between colons
    // are skipped, so "1::2::3" is still a guide. Angles outside -180 to 180 are moved by whole
    // turns: 270 becomes -90 and -190 becomes 170, while 180 and -180 both stay as given.
    // 7200000000 is exactly 20,000,000 turns, so its expected angle is 0.
    const Case cases[] = {
        {"a:b:c;10:20:30;;5:6", {{10, 20, 30}}},
        {"1:2:270;3:4:-190;5:6:180;7:8:-180", {{1, 2, -90}, {3, 4, 170}, {5, 6, 180}, {7, 8, -180}}},
        {"1::2::3;", {{1, 2, 3}}},
        {"1:2:3:4;1:2;nan:1:2;1:2:inf", {}},
        {"0:0:7200000000", {{0, 0, float(std::fmod(7200000000.0, 360.0))}}},
    };
    for (const Case& c : cases) {
        std::vector<sGuide> got;
        ParseGuides(c.text, got);
        EXPECT_EQ(got, c.guides) << c.text;
    }
    // A round trip keeps what six digits hold.
    std::vector<sGuide> back;
    ParseGuides(GuidesText({{12.5, -3, 45}, {1e6, 2, -179}}), back);
    EXPECT_EQ(back, (std::vector<sGuide>{{12.5, -3, 45}, {1e6, 2, -179}}));
}

class WorkspaceGuides : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
        install(*ws, makeDocument(64, 64, 1));
    }
    // Each call is one transaction and so one undo step. StoreGuides needs the open transaction:
    // without it the process ends, as the last test shows.
    void store(const std::vector<sGuide>& guides)
    {
        ws->BeginTransaction("New Guidelines", "", 5);
        ws->StoreGuides(guides);
        ws->CommitTransaction();
    }
    // Reads from the workspace's current version, so after Undo or Redo it returns the guides of
    // the version moved to.
    std::vector<sGuide> loaded() const
    {
        std::vector<sGuide> g;
        ws->LoadGuides(g);
        return g;
    }
    // Counts the steps at the root of the current undo tree. The tests compare it before and after
    // a call.
    int steps() const { return int(ws->GetUndoTree().Current().root->steps.size()); }

    WorkSpace::ptr_t ws;
};

TEST_F(WorkspaceGuides, StoredGuidesFollowUndoAndRedo)
{
    EXPECT_FALSE(ws->HasGuides());
    EXPECT_TRUE(loaded().empty());
    const std::vector<sGuide> two{{120, 45.5, 90}, {0, 10, -45}};
    store(two);
    EXPECT_TRUE(ws->HasGuides());
    EXPECT_EQ(loaded(), two);
    // The guides live in the document's metadata as the GuidesText string, which is why they
    // travel with each version through undo and redo.
    EXPECT_EQ(ws->GetDocument()->GetMetaSection("/ORVEX")->GetValue("Guidelines").toString(),
              "120:45.5:90;0:10:-45;");
    // A store replaces the whole list instead of adding to it. The history now runs from no guides
    // to two to one, and the undos below walk it backwards.
    store({two[1]});
    EXPECT_EQ(loaded(), std::vector<sGuide>{two[1]});
    ws->Undo();
    EXPECT_EQ(loaded(), two);
    ws->Undo();
    EXPECT_FALSE(ws->HasGuides());
    ws->Redo();
    EXPECT_EQ(loaded(), two);
}

TEST_F(WorkspaceGuides, LastGuideRemovedTakesTheEmptySectionAlong)
{
    store({{1, 2, 3}});
    ASSERT_TRUE(ws->GetDocument()->GetMetaSection("/ORVEX"));
    // Storing an empty list removes the value, and then the section too if nothing is left in it.
    store({});
    EXPECT_FALSE(ws->HasGuides());
    EXPECT_FALSE(ws->GetDocument()->GetMetaSection("/ORVEX")) << "nothing else was in it";

    // A section that holds more keeps it.
    ws->BeginTransaction("Mark", "", TransactionSingleCommand);
    // The section was removed above, so EditMetaData has to create it again. "Other" then shares
    // it with the guides and must outlive them.
    ws->EditMetaData("/ORVEX")->SetValue("Other", 1);
    ws->StoreGuides({{1, 2, 3}});
    ws->CommitTransaction();
    store({});
    ASSERT_TRUE(ws->GetDocument()->GetMetaSection("/ORVEX"));
    EXPECT_TRUE(ws->GetDocument()->GetMetaSection("/ORVEX")->HasValue("Other"));
}

TEST_F(WorkspaceGuides, ClearIsOneStepAndNothingWithoutGuides)
{
    const int before = steps();
    // ClearGuides is called with no transaction open and makes its own step, but only when there
    // are guides to remove.
    ws->ClearGuides();
    EXPECT_EQ(steps(), before) << "no guides, no step";
    store({{5, 5, 0}});
    const int withGuides = steps();
    ws->ClearGuides();
    EXPECT_EQ(steps(), withGuides + 1);
    EXPECT_FALSE(ws->HasGuides());
    ws->Undo();
    EXPECT_EQ(loaded(), (std::vector<sGuide>{{5, 5, 0}}));
}

// Stands in for the window's snapping context.
struct FakeSnapping : Orvex::Document::Detail::IGuideSnapping
{
    void SetGuidesLocked(bool on) override { locked = on; }
    // The counter tells a window that was not called from one that was handed an equal list again.
    void SetGuides(const std::vector<sGuide>& g) override
    {
        guides = g;
        ++updates;
    }
    bool HasSnapBounds() const override { return false; }
    void SetSnapBounds(const std::vector<Orvex::DRect>&) override {}
    bool locked = false;
    std::vector<sGuide> guides;
    int updates = 0;
};

TEST_F(WorkspaceGuides, WindowGuidesFollowTheDocument)
{
    ws->LockGuides(true);  // no window: nothing to lock, no crash
    FakeSnapping snap;
    // The workspace is given a plain pointer to a local object that dies before the fixture's ws,
    // so it has to be taken back before the test body ends.
    ws->SetGuideSnapping(&snap);
    ws->LockGuides(true);
    EXPECT_TRUE(snap.locked);
    ws->LockGuides(false);
    EXPECT_FALSE(snap.locked);

    const std::vector<sGuide> two{{120, 45.5, 90}, {0, 10, -45}};
    DocumentData::ptr_t doc = makeDocument(32, 32, 1);
    // The text goes straight into the document before it is installed, so the list can reach the
    // fake only through the installation.
    doc->GetMetaSectionForEdit("/ORVEX")->SetValue("Guidelines", GuidesText(two));
    install(*ws, doc);
    EXPECT_EQ(snap.guides, two) << "installing a document hands its guides over";

    // "Delete Guideline" and its undo: the window's list follows each version.
    ws->BeginTransaction("Delete Guideline", "", 5);
    ws->StoreGuides({two[0]});
    ws->NotifyChanges(Changes::OrvexSection);
    ws->CommitTransaction();
    EXPECT_EQ(snap.guides, std::vector<sGuide>{two[0]});
    ws->Undo();
    EXPECT_EQ(snap.guides, two);
    ws->Redo();
    EXPECT_EQ(snap.guides, std::vector<sGuide>{two[0]});
    // No explicit NotifyChanges is needed here, as ClearGuides brings the window's list up to date
    // itself.
    ws->ClearGuides();
    EXPECT_TRUE(snap.guides.empty());
    const int before = snap.updates;
    ws->SetGuideSnapping(nullptr);
    // This undo brings the cleared guide back in the document, which would count as an update if
    // the workspace still held the pointer.
    ws->Undo();
    EXPECT_EQ(snap.updates, before) << "a window that has gone is not told";
}

TEST_F(WorkspaceGuides, StoringOutsideATransactionEndsTheProcess)
{
    // EXPECT_DEATH runs the statement in a child process and matches its error output, so this
    // process and its workspace go on.
    EXPECT_DEATH(ws->StoreGuides({{1, 2, 3}}), "Attempt change document outside transaction");
}

} // namespace
