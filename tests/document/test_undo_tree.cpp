// The undo/redo tree on its own: steps, merging, truncation of the redo part (also through
// enclosing groups), the history limit with the opening step and checkpoints kept, undo and redo
// targets over skipped steps, isolation groups committed, flattened and cancelled, jumps that
// leave an open group, a kept history put back, the snapshot exchange with files and the label
// markup.

#include "document_test_support.h"

#include <gtest/gtest.h>

using namespace DocTest;

namespace {

// Each call allocates a separate object. The tests tell documents apart by pointer, so two results
// of this function are different documents even though both are empty.
DocumentData::ptr_t doc()
{
    return DocumentData::ptr_t(new DocumentData());
}

// A tree whose root holds the opening step of `start`.
struct Tree
{
    UndoRedoTree t;
    // Mirrors the document at the tree's position. commit() hands it to Begin as the starting
    // document, so a test that moves the tree other than through commit() or go() has to refresh
    // it before the next commit.
    DocumentData::ptr_t current;

    explicit Tree(int limit = -1, std::vector<QString> checkpoints = {})
    {
        // The limit is set before the history is filled. Checkpoint entries go in first and the
        // unnamed entry last, which gives the order cp1, cp2, Open for two checkpoints.
        t.SetLimit(limit);
        sDocumentSnapshots s;
        for (const QString& name : checkpoints)
            s.entries.push_back({doc(), name});
        s.entries.push_back({doc(), QString()});
        current = t.InitFromSnapshots(s)->document;
    }
    // One transaction from the current document to a new one.
    DocumentData::ptr_t commit(const QString& label, bool merge = false)
    {
        // The step passed to Begin carries the document before the edit; the new document is known
        // only to Commit. Afterwards the recorded step holds the new one.
        sUndoStep step;
        step.document = current;
        step.label = label;
        t.Begin(step, merge);
        current = doc();
        t.Commit(current);
        return current;
    }
    void go(int node, int index)
    {
        // A failing ASSERT in a helper returns from the helper only, so the calling test would run
        // on with the old value of current. Node 0 is the root, and an index counts the steps of
        // that one node.
        ASSERT_TRUE(t.SetPosition(node, index, true));
        current = t.GetCurrentDocument();
    }
    UndoRedo& root() { return *t.Current().root; }
    // Lists the node's own steps in order. Steps inside a group are not descended into: the root
    // shows a group as a single label, and the group's node has to be passed to see its strokes.
    std::vector<QString> labels(const UndoRedo& n) const
    {
        std::vector<QString> l;
        for (const sUndoStep& s : n.steps)
            l.push_back(s.label);
        return l;
    }
};

std::vector<QString> L(std::initializer_list<const char*> names)
{
    std::vector<QString> v;
    for (const char* n : names)
        v.push_back(QString::fromLatin1(n));
    return v;
}

TEST(UndoTree, CommitsMergesAndTruncation)
{
    Tree tr;
    // The same document object: no step, the transaction is closed.
    sUndoStep same;
    same.document = tr.current;
    same.label = "Nothing";
    // Begin and Commit receive the same pointer here, which is what makes the transaction count as
    // empty; an equal but separate document would not test this.
    tr.t.Begin(same, false);
    tr.t.Commit(tr.current);
    EXPECT_FALSE(tr.t.InTransaction());
    EXPECT_EQ(tr.labels(tr.root()), L({"Open"}));

    tr.commit("Opacity", true);
    const DocumentData::ptr_t second = tr.commit("Opacity", true);
    EXPECT_EQ(tr.labels(tr.root()), L({"Open", "Opacity"}));
    // Merging keeps one step but moves it on to the later document, so undoing it goes back over
    // both opacity edits at once.
    EXPECT_EQ(tr.root().steps.back().document, second);
    // Merging is allowed here too, but the label differs from the last step's, so a new step is
    // recorded. The next commit has merging off.
    tr.commit("Other", true);
    tr.commit("b");
    EXPECT_EQ(tr.labels(tr.root()), L({"Open", "Opacity", "Other", "b"}));

    // Committing after an undo drops the redo part.
    tr.go(0, 1);
    tr.commit("c");
    EXPECT_EQ(tr.labels(tr.root()), L({"Open", "Opacity", "c"}));
    // active is the index of the current step, not a count: after Open (0) and Opacity (1) the new
    // step is 2.
    EXPECT_EQ(tr.root().active, 2);

    // Recording inside a group drops, in every enclosing node, the steps after the group's step.
    const int g = tr.t.CreateIsolationGroup("Filter", "", "Orvex::Document::Filters::Pentimore", 4);
    // While the group is open, commits are recorded in its node and not in the root. Ending it
    // moves recording back to the root, which is why "after" lands beside Filter.
    tr.commit("stroke 1");
    tr.commit("stroke 2");
    tr.t.EndIsolationGroup(g, true, false);
    tr.commit("after");
    EXPECT_EQ(tr.labels(tr.root()), L({"Open", "Opacity", "c", "Filter", "after"}));
    UndoRedo* group = tr.t.FindNode(g);
    ASSERT_NE(group, nullptr);
    tr.go(g, 0);  // enter the group at its first stroke
    tr.current = tr.t.GetCurrentDocument();
    // The position is stroke 1 of the closed group, so two redo parts go: stroke 2 in the group
    // and "after" in the root. Filter itself stays, as it holds the new stroke.
    tr.commit("stroke 1b");
    // The node is looked up again after the commit instead of relying on the pointer taken before
    // it.
    group = tr.t.FindNode(g);
    EXPECT_EQ(tr.labels(*group), L({"stroke 1", "stroke 1b"}));
    EXPECT_EQ(tr.labels(tr.root()), L({"Open", "Opacity", "c", "Filter"}));
}

TEST(UndoTree, LimitKeepsTheOpeningStepAndCheckpoints)
{
    // The limit counts the user's steps only: the opening step and checkpoints do not use it up.
    Tree tr(3);
    tr.commit("a");
    tr.commit("b");
    tr.commit("c");
    EXPECT_EQ(tr.labels(tr.root()), L({"Open", "a", "b", "c"}));
    tr.commit("d");
    // The fourth user step exceeds the limit of 3, so "a", the oldest one behind Open, goes. One
    // step removed and one added leaves the active index at 3.
    EXPECT_EQ(tr.labels(tr.root()), L({"Open", "b", "c", "d"}));
    EXPECT_EQ(tr.root().active, 3);

    Tree withCheckpoints(3, L({"cp1", "cp2"}));
    for (const char* label : {"a", "b", "c", "d"})
        withCheckpoints.commit(label);
    // Six steps remain under a limit of 3: two checkpoints, Open and the three newest user steps.
    EXPECT_EQ(withCheckpoints.labels(withCheckpoints.root()), L({"cp1", "cp2", "Open", "b", "c", "d"}));

    // A count of 0 or below means no limit.
    for (int count : {0, -5}) {
        UndoRedoTree u;
        u.SetLimit(count);
        EXPECT_EQ(u.GetLimit(), -1);
    }
}

TEST(UndoTree, TruncationMovesACoveredCheckpointBeforeTheOpeningStep)
{
    Tree tr;
    tr.commit("a");
    sUndoStep cp;
    cp.document = doc();
    cp.label = "cp";
    // Kind 2 is also what a named snapshot entry receives in InitFromSnapshots. The step is pushed
    // straight into the list, without a transaction, so active still points at "a" when "b" is
    // committed.
    cp.kind = 2;
    tr.root().steps.push_back(cp);
    tr.commit("b");
    EXPECT_EQ(tr.labels(tr.root()), L({"Open", "a", "cp", "b"}));
    tr.go(0, 0);
    tr.commit("c");
    // From Open, the commit drops "a" and "b" as redo steps, but the checkpoint between them
    // survives by moving to the front. That shifts Open to 1 and "c" to 2, hence the active index
    // below.
    EXPECT_EQ(tr.labels(tr.root()), L({"cp", "Open", "c"}));
    EXPECT_EQ(tr.root().active, 2);
}

TEST(UndoTree, UndoAndRedoTargetsSkipCheckpointsAndEmptyGroups)
{
    UndoRedoTree t;
    sDocumentSnapshots s;
    s.entries = {{doc(), "A"}, {doc(), "B"}, {doc(), QString()}};
    t.InitFromSnapshots(s);
    // The starting values are no valid answer here, so the checks below show that CanUndo writes
    // both outputs even when it returns false. The result is the root's base, index -1, as only
    // checkpoints lie before the opening step.
    int node = 7, index = 7;
    EXPECT_FALSE(t.CanUndo(node, index));
    EXPECT_EQ(node, 0);
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(t.CanRedo(node, index));

    Tree tr;
    tr.commit("a");
    const int empty = tr.t.CreateIsolationGroup("Empty", "", "Tool", 4);
    tr.t.EndIsolationGroup(empty, true, false);  // kind 4: the step stays with its empty child
    tr.commit("b");
    ASSERT_EQ(tr.labels(tr.root()), L({"Open", "a", "Empty", "b"}));
    tr.go(0, 1);
    ASSERT_TRUE(tr.t.CanRedo(node, index));
    EXPECT_EQ(index, 3) << "the empty group is passed over";
    tr.go(0, 3);
    // From "b" at 3, the empty group at 2 is skipped in this direction too, which leads to "a" at
    // 1.
    ASSERT_TRUE(tr.t.CanUndo(node, index));
    EXPECT_EQ(index, 1);

    const int g = tr.t.CreateIsolationGroup("Group", "", "Named", 4);
    tr.commit("inner");
    ASSERT_TRUE(tr.t.CanUndo(node, index));
    // The undo target stays in the group's node instead of leading to the root, so callers have to
    // use node and index together.
    EXPECT_EQ(node, g);
    EXPECT_EQ(index, -1) << "a group's first step undoes to the group's base";
}

TEST(UndoTree, EndingGroups)
{
    {
        Tree tr;
        const int g = tr.t.CreateIsolationGroup("Filter", "", "F", 4);
        tr.t.EndIsolationGroup(g, true, false);
        ASSERT_EQ(tr.labels(tr.root()), L({"Open", "Filter"}));
        EXPECT_TRUE(tr.root().steps.back().child) << "a kind-4 group keeps its step and child";
    }
    {
        Tree tr;
        const int g = tr.t.CreateIsolationGroup("Filter", "", "F", 4);
        tr.commit("s1");
        const DocumentData::ptr_t last = tr.commit("s2");
        // The second argument keeps the group's work, the third flattens it. Flattened, the root
        // step loses its child node and takes the document of the last inner step, so the strokes
        // can no longer be undone one by one.
        tr.t.EndIsolationGroup(g, true, true);
        ASSERT_EQ(tr.labels(tr.root()), L({"Open", "Filter"}));
        EXPECT_FALSE(tr.root().steps.back().child) << "flattened";
        EXPECT_EQ(tr.root().steps.back().document, last);
        EXPECT_EQ(tr.t.GetCurrentDocument(), last);
    }
    {
        Tree tr;
        tr.commit("a");
        const int before = tr.root().active;
        const int g = tr.t.CreateIsolationGroup("Filter", "", "F", 4);
        tr.commit("s1");
        tr.commit("s2");
        tr.commit("s3");
        // Cancelling removes the group's step together with all three strokes and puts the root
        // back on "a", the step that was active when the group was opened.
        tr.t.EndIsolationGroup(g, false, false);  // cancelled
        EXPECT_EQ(tr.labels(tr.root()), L({"Open", "a"}));
        EXPECT_EQ(tr.root().active, before);
        EXPECT_EQ(tr.t.FindNode(g), nullptr);
    }
    {
        // An unnamed group is kind 2: ended, it becomes a plain step.
        Tree tr;
        const int g = tr.t.CreateIsolationGroup("Batch", "", nullptr, 4);
        // A negative id is a usable result for a group without a name, not an error: it is passed
        // to EndIsolationGroup like any other id.
        EXPECT_LT(g, 0);
        tr.commit("s1");
        tr.t.EndIsolationGroup(g, true, false);
        EXPECT_FALSE(tr.root().steps.back().child);
    }
}

TEST(UndoTree, GroupEndRemovesTemporaryToolAndFilterData)
{
    Tree tr;
    const DocumentData::ptr_t outside = tr.commit("a");
    outside->SetMetaData(MetaData::ptr_t(new MetaData()));
    outside->GetMetaSectionForEdit("/TMP/FILTER_Raw")->SetValue("Type", 1);
    const int g = tr.t.CreateIsolationGroup("Filter", "", "F", 4);
    sUndoStep step;
    step.document = tr.current;
    step.label = "stroke";
    // The transaction is written out instead of using commit(), because the new document needs its
    // metadata before Commit receives it.
    tr.t.Begin(step, false);
    DocumentData::ptr_t inside(new DocumentData());
    inside->SetMetaData(MetaData::ptr_t(new MetaData()));
    for (const char* p : {"/TMP/FILTER_Raw", "/TMP/TOOL_Brush", "/TMP/FileHints", "/TMP/filter_lower"})
        inside->GetMetaSectionForEdit(p)->SetValue("v", 1);
    tr.t.Commit(inside);
    tr.t.EndIsolationGroup(g, true, false);
    // The group's step must have a document of its own: the sections are gone here while inside,
    // the document of the last inner step, still has them.
    const DocumentData& groupDoc = *tr.root().steps.back().document;
    EXPECT_FALSE(groupDoc.GetMetaSection("/TMP/FILTER_Raw"));
    EXPECT_FALSE(groupDoc.GetMetaSection("/TMP/TOOL_Brush"));
    EXPECT_TRUE(groupDoc.GetMetaSection("/TMP/FileHints"));
    EXPECT_TRUE(groupDoc.GetMetaSection("/TMP/filter_lower")) << "the prefixes are case-sensitive";
    EXPECT_TRUE(inside->GetMetaSection("/TMP/FILTER_Raw")) << "the step inside the group keeps its own";
    EXPECT_TRUE(outside->GetMetaSection("/TMP/FILTER_Raw")) << "other steps keep theirs";
}

TEST(UndoTree, JumpingOutOfAnOpenGroupRestoresTheTreeOfItsOpening)
{
    Tree tr;
    tr.commit("a");
    tr.commit("b");
    const int g = tr.t.CreateIsolationGroup("Filter", "", "F", 4);
    tr.commit("s1");
    tr.commit("s2");
    // The group is never ended here. Leaving it by a jump discards its step and strokes, while
    // "b", current when the group was opened, stays in the root as the redo part.
    tr.go(0, 1);  // "a" in the root
    EXPECT_EQ(tr.labels(tr.root()), L({"Open", "a", "b"}));
    EXPECT_EQ(tr.t.FindNode(g), nullptr);
    EXPECT_EQ(tr.t.Current().nodeId, 0);
    EXPECT_EQ(tr.root().active, 1);
}

// A kept history comes back whole: the redo part that later commits dropped, in the root and in
// the group they were made in, and the position; it can be put back again.
TEST(UndoTree, AKeptHistoryComesBackWithItsRedoPart)
{
    Tree tr;
    tr.commit("a");
    const int g = tr.t.CreateIsolationGroup("Filter", "", "F", 4);
    const DocumentData::ptr_t s1 = tr.commit("s1");
    tr.commit("s2");
    // A move inside the open group does not discard it. The history is kept with s1 current and s2
    // still to redo.
    tr.go(g, 0);
    const sUndoPosition kept = tr.t.KeepHistory();
    // The second round shows that restoring does not use up the kept history, and that commits
    // made after the first restore do not change it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        tr.commit("dialog");
        tr.commit("dialog 2");
        EXPECT_EQ(tr.labels(*tr.t.FindNode(g)), L({"s1", "dialog", "dialog 2"}));
        ASSERT_TRUE(tr.t.RestoreHistory(kept));
        EXPECT_EQ(tr.t.Current().nodeId, g);
        EXPECT_EQ(tr.t.GetCurrentDocument(), s1);
        EXPECT_EQ(tr.labels(*tr.t.FindNode(g)), L({"s1", "s2"}));
        EXPECT_EQ(tr.labels(tr.root()), L({"Open", "a", "Filter"}));
        // Both outputs start with values other than the expected g and 1, so a call that left them
        // untouched would fail the checks.
        int node = 0, index = -1;
        EXPECT_TRUE(tr.t.CanRedo(node, index));
        EXPECT_EQ(node, g);
        EXPECT_EQ(index, 1);
        // The restore moved the tree behind the helper's back; without this the next commit would
        // begin from the document of "dialog 2".
        tr.current = tr.t.GetCurrentDocument();
    }
    sUndoStep step;
    step.document = tr.current;
    tr.t.Begin(step, false);
    EXPECT_FALSE(tr.t.RestoreHistory(kept)) << "not while a transaction is open";
    // Committing the unchanged document closes the transaction without a step.
    tr.t.Commit(tr.current);
    Tree other;
    EXPECT_FALSE(other.t.RestoreHistory(kept)) << "nor in the history of another document";
    EXPECT_EQ(other.labels(other.root()), L({"Open"}));
}

TEST(UndoTree, InvalidPositionsAreRefused)
{
    Tree tr;
    tr.commit("a");
    // With the steps Open and "a" the valid indexes are -1 to 1. A refused call must leave the
    // position as it was, which the check of active confirms.
    EXPECT_FALSE(tr.t.SetPosition(0, 5, false));
    EXPECT_FALSE(tr.t.SetPosition(0, -2, false));
    EXPECT_FALSE(tr.t.SetPosition(424242, 0, false));
    EXPECT_EQ(tr.root().active, 1);
    EXPECT_TRUE(tr.t.SetPosition(0, -1, false)) << "the base is a position";
}

TEST(UndoTreeDeathTest, EndingAGroupThatIsNotOpenIsFatal)
{
    // In this style the child process runs the test from its start instead of continuing from a
    // plain fork. The expected text is matched against the child's error output.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Tree tr;
    EXPECT_DEATH(tr.t.EndIsolationGroup(999, true, false), "Attempt ending not active isolation group: 999");
}

TEST(UndoTree, SnapshotsExchange)
{
    UndoRedoTree t;
    sDocumentSnapshots s;
    const DocumentData::ptr_t a = doc(), auto_ = doc(), last = doc();
    // The name decides the step's kind: a plain name gives 2, the auto-save marker 3 and an empty
    // name 1, the opening step.
    s.entries = {{a, "A"}, {auto_, "$AUTO_SAVE$"}, {last, QString()}};
    const sDocumentSnapshots::Entry* chosen = t.InitFromSnapshots(s);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->document, last);
    const UndoRedo& root = *t.Current().root;
    ASSERT_EQ(root.steps.size(), 3u);
    EXPECT_EQ(root.steps[0].label, "A");
    EXPECT_EQ(root.steps[0].kind, 2);
    EXPECT_EQ(root.steps[0].icon, "components/checkpoint");
    EXPECT_EQ(root.steps[1].label, "Auto Save");
    EXPECT_EQ(root.steps[1].kind, 3);
    EXPECT_EQ(root.steps[2].label, "Open");
    EXPECT_EQ(root.steps[2].kind, 1);
    // The base is the document of the opening step, not that of the first entry.
    EXPECT_EQ(root.base, last);
    EXPECT_EQ(root.active, 2);

    sDocumentSnapshots out;
    t.CollectSnapshots(out);
    ASSERT_EQ(out.entries.size(), 3u);
    EXPECT_EQ(out.entries[0].name, "A");
    EXPECT_EQ(out.entries[1].name, "Auto Save");
    // The opening step is collected under an empty name again, although its label in the tree is
    // "Open".
    EXPECT_EQ(out.entries[2].name, "");
    EXPECT_EQ(out.entries[2].document, last);
    EXPECT_EQ(out.current, -1);

    sDocumentSnapshots smart;
    smart.entries = {{doc(), QString()}};
    smart.asSmartObject = true;
    UndoRedoTree u;
    u.InitFromSnapshots(smart);
    EXPECT_EQ(u.Current().root->steps.front().label, "Open As Smart Object");
    // Without entries there is nothing to choose, and the result is null.
    EXPECT_EQ(u.InitFromSnapshots(sDocumentSnapshots()), nullptr);
}

TEST(UndoTree, LabelMarkup)
{
    // Part 0 is the text before {TT1}, part 1 the text between the tags. In each part {TC} or
    // {TC1} splits the text from its context; part 0 has no such tag here and falls back to
    // "UndoRedo".
    const QString label = QStringLiteral("%1{TT1}%2{/TT1}").arg("Edit Smart Filter ( Blur )", "Blur{TC1}DocumentFilters");
    QString context, text;
    ASSERT_TRUE(UndoRedoTree::ParseLabel(label, 0, context, text));
    EXPECT_EQ(text, "Edit Smart Filter ( Blur )");
    EXPECT_EQ(context, "UndoRedo");
    ASSERT_TRUE(UndoRedoTree::ParseLabel(label, 1, context, text));
    EXPECT_EQ(text, "Blur");
    EXPECT_EQ(context, "DocumentFilters");
    EXPECT_FALSE(UndoRedoTree::ParseLabel(label, 2, context, text));
    EXPECT_FALSE(UndoRedoTree::ParseLabel(QString(), 0, context, text));
    ASSERT_TRUE(UndoRedoTree::ParseLabel("Crop{TC}Tools", 0, context, text));
    EXPECT_EQ(text, "Crop");
    EXPECT_EQ(context, "Tools");

    struct Case
    {
        const char* in;
        const char* out;
    };
    // The user tag and its text are cut up to a following {TT1}, which survives with its content,
    // or else to the end of the label. A label without the tag is unchanged.
    for (const Case& c : {Case{"Paint{UT}secret{TT1}x{/TT1}", "Paint{TT1}x{/TT1}"}, Case{"Paint{UT} tail", "Paint"},
                          Case{"Plain", "Plain"}}) {
        sUndoStep s;
        s.label = c.in;
        UndoRedoTree::StripUserTag(s);
        EXPECT_EQ(s.label, c.out);
    }
}

TEST(UndoTree, DocumentsBeforeAndAfterThePosition)
{
    Tree tr;
    const DocumentData::ptr_t a = tr.commit("a");
    const DocumentData::ptr_t b = tr.commit("b");
    const DocumentData::ptr_t c = tr.commit("c");
    tr.go(0, 2);
    std::vector<DocumentData::ptr_t> before, after;
    tr.t.CollectDocumentsBefore(before);
    ASSERT_EQ(before.size(), 2u);  // Open and a
    EXPECT_EQ(before[1], a);
    // This starts behind the given document, not behind the tree's position: "b" is the current
    // step and is still included.
    tr.t.CollectDocumentsAfter(a.get(), after);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], b);
    EXPECT_EQ(after[1], c);
}

} // namespace
