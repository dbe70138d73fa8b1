// The document core without Qt widgets: this binary links the document library alone, as a
// process without a window does (the batch thread, the host bridge's child). It checks that no
// widget library comes with it, that no source of the core includes a widget header, and that a
// document composites and asks for panels without one.
#include "document/compositing/LayerCombiner.h"
#include "document/core/PropertiesPanels.h"
#include "document/data/DocumentData.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/DocumentCompositor.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <link.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;

namespace {

// Builds the application once, on the first call, and returns the same instance to later callers.
// argc and argv are static because QGuiApplication keeps referring to them for as long as it
// lives.
QGuiApplication& app()
{
    static int argc = 1;
    static char name[] = "test_document_headless";
    static char* argv[] = {name, nullptr};
    // The platform plugin is picked while the application is constructed, so the variable has to
    // be set before the instance below; otherwise a machine without a display could not run the
    // tests.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication instance(argc, argv);
    return instance;
}

// Walks the shared objects that the dynamic linker has mapped into this process at the time of the
// call, so libraries pulled in indirectly or opened at run time are listed too.
std::vector<std::string> loadedObjects()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            // The main program is usually reported with an empty name, which says nothing about a
            // library.
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            // A non-zero result would end the walk after this object.
            return 0;
        },
        &names);
    return names;
}

// Matches a part of the path, so folder and version suffix do not matter: "libQt5Core" is found in
// "/usr/lib/libQt5Core.so.5".
bool anyContains(const std::vector<std::string>& names, const char* part)
{
    for (const std::string& n : names)
        if (n.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(HeadlessCore, NoWidgetLibraryIsLoaded)
{
    // Comes before the walk so that whatever the platform plugin loads is in the list as well.
    app();
    const std::vector<std::string> objects = loadedObjects();
    // Proves that the list can show a Qt library; with an empty list the check for the missing
    // widget library would pass without testing a thing.
    ASSERT_TRUE(anyContains(objects, "libQt5Core")) << "the walk over the loaded objects sees Qt";
    EXPECT_TRUE(anyContains(objects, "libQt5Gui"));
    EXPECT_FALSE(anyContains(objects, "libQt5Widgets")) << "the document library brought Qt widgets along";
}

// Every include of a Qt widgets header (named by the installed QtWidgets folder itself) or of the
// tree's widget layer, in any source of document/.
TEST(HeadlessCore, NoSourceOfTheCoreIncludesAWidgetHeader)
{
    const QDir widgets(QStringLiteral(ORVEX_QT_WIDGETS_DIR));
    // The folder serves below as the list of widget header names. With a wrong path no name would
    // be found in it and the test would pass blindly.
    ASSERT_TRUE(widgets.exists(QStringLiteral("QWidget"))) << ORVEX_QT_WIDGETS_DIR;
    ASSERT_TRUE(widgets.exists(QStringLiteral("QComboBox")));
    // Capture 1 is the opening bracket or quote, capture 2 the header name. Multiline mode lets
    // the caret match at each line start, and an include behind comment slashes does not match.
    const QRegularExpression include(QStringLiteral(R"(^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"])"),
                                     QRegularExpression::MultilineOption);
    QStringList faults;
    int files = 0;
    QDirIterator it(QStringLiteral(ORVEX_SOURCE_DIR "/document"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
        ++files;
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            const QString header = match.captured(2);
            const bool system = match.captured(1) == QLatin1String("<");
            // An angle include counts when it starts with QtWidgets, as <QtWidgets/QLabel> does,
            // or when it is a bare name present in the widgets folder, as <QComboBox> is. A name
            // with another path in it is not looked up. A quoted include counts when it lies under
            // gui/.
            const bool widget = system ? header.startsWith(QLatin1String("QtWidgets")) ||
                                             (!header.contains(QLatin1Char('/')) && widgets.exists(header))
                                       : header.startsWith(QLatin1String("gui/"));
            if (widget)
                faults << QDir(QStringLiteral(ORVEX_SOURCE_DIR)).relativeFilePath(path) + QStringLiteral(": ") + header;
        }
    }
    // Guards against a wrong source folder, where zero scanned files would also give zero faults.
    EXPECT_GT(files, 100);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
}

// fillRect reads one sample in the channel's own type through the pointer, so a single byte per
// channel is enough for this 8-bit plane. rgba must be in the order of ids.
PixelPlane::ptr_t constantPlane(int width, int height, const uint8_t (&rgba)[4])
{
    PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, ChannelU8, ISize(width, height)));
    const int ids[4] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha};
    for (int c = 0; c < 4; ++c)
        plane->channelRW(ids[c])->fillRect(IRect(0, 0, width, height), &rgba[c]);
    return plane;
}

// Sets nothing but the opacity on the combiner, so the layer blends in the mode a new
// LayerCombiner starts with, which the test below expects to be Normal.
Layer::ptr_t constantLayer(int width, int height, const uint8_t (&rgba)[4], float opacity)
{
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetPlane(constantPlane(width, height, rgba));
    layer->SetChannels(0x201C);
    LayerCombiner::ptr_t combiner(new LayerCombiner());
    combiner->SetOpacity(opacity);
    layer->SetCombiner(combiner);
    return Layer::ptr_t(layer);
}

// Normal blend of an opaque layer at opacity a over an opaque one: lower + a * (upper - lower).
TEST(HeadlessCore, ADocumentCompositesWithoutWidgets)
{
    app();
    const uint8_t lower[4] = {200, 100, 40, 255}, upper[4] = {0, 250, 240, 255};
    for (float opacity : {0.0f, 0.25f, 0.5f, 1.0f}) {
        DocumentData::ptr_t doc(new DocumentData());
        doc->SetSize(40, 30);
        // The layer added second lies above the first, so b is the upper one in the formula.
        Layer::ptr_t a = constantLayer(40, 30, lower, 1.0f), b = constantLayer(40, 30, upper, opacity);
        ASSERT_NE(doc->AddLayer(a, 0, 0, 0), 0u);
        ASSERT_NE(doc->AddLayer(b, 0, 0, 0), 0u);
        PixelPlane out;
        ASSERT_TRUE(Document::Detail::CompositeDocument(*doc, out, nullptr));
        ASSERT_EQ(out.size(), ISize(40, 30));
        const int ids[4] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha};
        for (int c = 0; c < 4; ++c) {
            // Green at opacity 0.25 gives 100 + 0.25 * 150 = 137.5, which may be stored as 137 or
            // 138; the tolerance of one level below accepts either.
            const double expected = lower[c] + opacity * (upper[c] - lower[c]);
            std::vector<uint8_t> bytes(40 * 30);
            getData(*out.channel(ids[c]), IRect(0, 0, 40, 30), bytes.data(), 40);
            int wrong = 0;
            for (uint8_t v : bytes)
                wrong += std::abs(v - expected) > 1.0;
            EXPECT_EQ(wrong, 0) << "channel " << c << " at opacity " << opacity << ": " << int(bytes[0])
                                << " for " << expected;
        }
    }
}

// The last call a maker received, with a running count, so a test can tell both who was served and
// how often.
struct MakerCall
{
    Scriptable* owner = nullptr;
    Scriptable* object = nullptr;
    int calls = 0;
};
// Globals because the makers are registered as plain functions and have no object to keep their
// records in.
MakerCall g_rasterCalls, g_combinerCalls;

// The old count is read before the assignment replaces the record. Returning null keeps the test
// free of widgets.
BaseAutomationUI* recordRaster(Scriptable* owner, Scriptable* object, QWidget*)
{
    g_rasterCalls = {owner, object, g_rasterCalls.calls + 1};
    return nullptr;
}

BaseAutomationUI* recordCombiner(Scriptable* owner, Scriptable* object, QWidget*)
{
    g_combinerCalls = {owner, object, g_combinerCalls.calls + 1};
    return nullptr;
}

// Without the panel library nothing has a panel; a maker registered for a class serves it and its
// subclasses (a smart object is a raster layer), not its siblings or its bases.
TEST(HeadlessCore, PanelsComeOnlyFromRegisteredMakers)
{
    app();
    RasterLayer raster;
    SmartObjectLayer smart;
    ShapesLayer shapes;
    LayerCombiner combiner;
    // Has to run before the registrations below, since it checks the state in which no class has a
    // maker.
    for (Scriptable* s : std::initializer_list<Scriptable*>{&raster, &smart, &shapes, &combiner})
        EXPECT_EQ(s->CreatePropertiesUI(&raster, nullptr), nullptr) << s->metaObject()->className();
    EXPECT_EQ(FindPropertiesPanel(&RasterLayer::staticMetaObject), nullptr);

    RegisterPropertiesPanel(&RasterLayer::staticMetaObject, recordRaster);
    RegisterPropertiesPanel(&LayerCombiner::staticMetaObject, recordCombiner);
    EXPECT_EQ(FindPropertiesPanel(&SmartObjectLayer::staticMetaObject), &recordRaster);
    EXPECT_EQ(FindPropertiesPanel(&Layer::staticMetaObject), nullptr);
    EXPECT_EQ(FindPropertiesPanel(&ShapesLayer::staticMetaObject), nullptr);

    // The object whose method is called arrives as the owner and the first argument as the object,
    // so the two must not be swapped in a maker.
    smart.CreatePropertiesUI(&raster, nullptr);
    EXPECT_EQ(g_rasterCalls.calls, 1);
    EXPECT_EQ(g_rasterCalls.owner, &smart);
    EXPECT_EQ(g_rasterCalls.object, &raster);
    shapes.CreatePropertiesUI(&shapes, nullptr);
    EXPECT_EQ(g_rasterCalls.calls, 1) << "a shapes layer is no raster layer";
    combiner.CreatePropertiesUI(&smart, nullptr);
    EXPECT_EQ(g_combinerCalls.calls, 1);
    EXPECT_EQ(g_combinerCalls.owner, &combiner);
    EXPECT_EQ(g_combinerCalls.object, &smart);

    // A second registration replaces the first.
    RegisterPropertiesPanel(&RasterLayer::staticMetaObject, recordCombiner);
    // The raster count stays at 1 and the combiner count rises to 2, which shows that the old
    // maker is no longer called.
    raster.CreatePropertiesUI(nullptr, nullptr);
    EXPECT_EQ(g_rasterCalls.calls, 1);
    EXPECT_EQ(g_combinerCalls.calls, 2);
    // Registering null takes the entries away, so tests that run later in this process find no
    // makers left over.
    RegisterPropertiesPanel(&RasterLayer::staticMetaObject, nullptr);
    RegisterPropertiesPanel(&LayerCombiner::staticMetaObject, nullptr);
    EXPECT_EQ(FindPropertiesPanel(&SmartObjectLayer::staticMetaObject), nullptr);
}

} // namespace
