// Filters made by class name: the errors (empty name, unknown class, a tool's name), the smart-
// object rules (refused by a filter that does not work on it, treated as a raster layer during
// the check and switched back), the workspace's own check, and the factory hook.

#include "document_test_support.h"

#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/LayerCommands.h"

#include <gtest/gtest.h>

using namespace DocTest;

namespace {

// Creates filters by name through CreateFilter and checks both the result and where a failure
// message ends up. PlainFilter acts as a probe: during its applicability check it records how the
// active layer looks, so a test can compare that with the state after the call. The fixture
// registers a factory that copies its own settings into each new filter, so tests change those
// before calling. The hook and the reporter outlive a single call, and the tests that set them
// clear them again.
class PlainFilter : public WorkSpaceFilter
{
public:
    // An empty string accepts the document; any other text refuses it and becomes the error
    // message.
    QString CheckApplicable(WorkSpace* ws) override
    {
        const Layer* l = ws->GetDocument()->FindLayer(ws->GetActiveLayers().ActiveLayerId()).get();
        // -1 means that the check ran but found no active layer, while the initial -2 means that
        // it never ran.
        typeSeen = l ? l->GetLayerType() : -1;
        // Read here because the property exists only while the check runs; afterwards it is gone.
        rasterId = property("SO2RasterId");
        return refuse;
    }
    bool WorksOnSmartObject() const override { return onSmart; }

    bool onSmart = true;
    QString refuse;
    int typeSeen = -2;
    QVariant rasterId;
};

class CreateFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
        DocumentData::ptr_t doc = makeDocument(64, 64, 1);
        SmartObjectLayer::ptr_t s(new SmartObjectLayer());
        // The fixture's document already has raster layer 1, so the smart object takes id 2, the
        // number that the tests select.
        s->SetId(2);
        s->SetChannels(0x201C);
        Layer::ptr_t l(s);
        doc->AddLayer(l, 0, 0, 0);
        install(*ws, doc);
        // The factory reads onSmart and refuse when it is called, so a test can change them right
        // before CreateFilter. It captures this fixture, and each SetUp registers the name anew
        // for its own.
        RegisterFilterClass("Test::Plain", [this] {
            auto* f = new PlainFilter();
            f->onSmart = onSmart;
            f->refuse = refuse;
            return f;
        });
    }
    void select(std::vector<uint32_t> ids)
    {
        ws->ActiveLayersForEdit().SelectLayer(0);
        // Assigned last, so the list holds exactly these ids, whatever SelectLayer(0) left in it.
        ws->ActiveLayersForEdit().layerIds = std::move(ids);
    }

    WorkSpace::ptr_t ws;
    bool onSmart = true;
    QString refuse;
};

TEST_F(CreateFilterTest, NamesThatMakeNoFilter)
{
    QString error = "untouched";
    // An empty result alone does not mean failure. For a tool's name the error string is not
    // written at all, so a caller has to start with a known value in it.
    EXPECT_FALSE(CreateFilter(*ws, "Orvex::Tool::Brush", nullptr, true, &error));
    EXPECT_EQ(error, "untouched") << "a tool's name is no error";
    EXPECT_FALSE(CreateFilter(*ws, "", nullptr, true, &error));
    EXPECT_EQ(error, "Empty filter class Name");
    EXPECT_FALSE(CreateFilter(*ws, "Test::Missing", nullptr, true, &error));
    EXPECT_EQ(error, "Error create filter: 'Test::Missing'");
}

TEST_F(CreateFilterTest, SmartObjectRules)
{
    select({2});
    onSmart = false;
    QString error;
    EXPECT_FALSE(CreateFilter(*ws, "Test::Plain", nullptr, true, &error));
    EXPECT_EQ(error, "This filter does not work on the smart object.");

    select({2, 1});  // two layers: no smart-object rule
    // Cleared because it still holds the refusal from above, which would hide whether this call
    // wrote anything.
    error.clear();
    EXPECT_TRUE(CreateFilter(*ws, "Test::Plain", nullptr, true, &error));
    EXPECT_TRUE(error.isEmpty());

    onSmart = true;
    select({2});
    // The fourth argument is false here, and the filter's silentFlag comes out as 1, checked
    // below.
    const WorkSpaceFilter::ptr_t f = CreateFilter(*ws, "Test::Plain", nullptr, false, &error);
    ASSERT_TRUE(f);
    auto* plain = static_cast<PlainFilter*>(f.get());
    EXPECT_EQ(plain->typeSeen, Layer::TypeRaster) << "a raster layer while the filter checks it";
    // While the layer poses as a raster layer, its id is handed to the filter in this property.
    EXPECT_EQ(plain->rasterId.toInt(), 2);
    EXPECT_FALSE(f->property("SO2RasterId").isValid()) << "reset afterwards";
    EXPECT_EQ(ws->GetDocument()->FindLayer(2)->GetLayerType(), Layer::TypeSmartObject) << "switched back";
    EXPECT_EQ(f->silentFlag, 1);

    refuse = "Not here";
    EXPECT_FALSE(CreateFilter(*ws, "Test::Plain", nullptr, true, &error));
    EXPECT_EQ(error, "Not here");
    // The layer's type has to be switched back on the refusal path too, or a rejected filter would
    // leave the document changed.
    EXPECT_EQ(ws->GetDocument()->FindLayer(2)->GetLayerType(), Layer::TypeSmartObject);
}

TEST_F(CreateFilterTest, FactoryHookIsAskedFirst)
{
    int asked = 0;
    SetFilterFactoryHook([&](const QString& name, WorkSpace*, const SettingsGroupRO*) {
        ++asked;
        // An empty pointer passes the name on to the registered classes, which is how Test::Plain
        // is still made after the hook was asked.
        return name == "Hooked" ? WorkSpaceFilter::ptr_t(new PlainFilter()) : WorkSpaceFilter::ptr_t();
    });
    QString error;
    EXPECT_TRUE(CreateFilter(*ws, "Hooked", nullptr, true, &error));
    EXPECT_TRUE(CreateFilter(*ws, "Test::Plain", nullptr, true, &error));
    EXPECT_EQ(asked, 2);
    // The hook refers to the local variable asked, so it must be removed before this test returns.
    SetFilterFactoryHook(nullptr);
}

// Without an error string the failure goes to the reporter (the panel library's message box);
// without one it is only logged.
struct Reported
{
    QString title, text;
    int count = 0;
};
Reported g_reported;

void recordFailure(const QString& title, const QString& text)
{
    // The right side is built before the assignment, so count + 1 uses the old count.
    g_reported = {title, text, g_reported.count + 1};
}

TEST_F(CreateFilterTest, FailuresWithoutAnErrorStringGoToTheReporter)
{
    // The record is global and would otherwise keep counts from an earlier run in the same
    // process.
    g_reported = {};
    EXPECT_FALSE(CreateFilter(*ws, "Test::Missing", nullptr, true, nullptr)) << "no reporter: logged only";
    SetFilterFailureReporter(recordFailure);
    EXPECT_FALSE(CreateFilter(*ws, "Test::Missing", nullptr, true, nullptr));
    EXPECT_EQ(g_reported.count, 1);
    EXPECT_EQ(g_reported.text, "Error create filter: 'Test::Missing'");
    EXPECT_TRUE(g_reported.title.isEmpty()) << "no filter, no name";

    refuse = "Not here";
    EXPECT_FALSE(CreateFilter(*ws, "Test::Plain", nullptr, true, nullptr));
    EXPECT_EQ(g_reported.count, 2);
    EXPECT_EQ(g_reported.text, "Not here");

    QString error;
    EXPECT_FALSE(CreateFilter(*ws, "Test::Plain", nullptr, true, &error));
    EXPECT_EQ(error, "Not here");
    EXPECT_EQ(g_reported.count, 2) << "an error string takes the failure instead";
    // Removed so that failures in later tests do not reach recordFailure.
    SetFilterFailureReporter(nullptr);
}

} // namespace
