// The capability record and the video-card check: every failing branch with its translated text,
// the warning of a card without line texturing (once per process), driver version texts and the
// error report's format.
#include "gpu_test_support.h"

#include "gpu/context/GPUCaps.h"
#include "gpu/context/GraphicsSystem.h"
#include "gpu/soft/SoftAdapterConfig.h"

#include <QApplication>

#include <functional>

using namespace Orvex::GPU;

namespace {

// Captures warning boxes instead of showing them. The handler holds this object's address, so a
// recorder must stay in place and alive while it is installed; titles and texts grow in step, one
// entry each per box.
struct BoxRecorder
{
    QStringList titles, texts;
    BoxRecorder()
    {
        GPUCaps::setWarningBox([this](const QString& title, const QString& text) {
            titles << title;
            texts << text;
        });
    }
    ~BoxRecorder()
    {
        // An empty handler replaces the recording one, so a later warning cannot write into
        // destroyed lists. The handler that was set before the recorder is not put back.
        GPUCaps::setWarningBox([](const QString&, const QString&) {});
    }
};

}  // namespace

TEST(GPUCaps, CapableCardPassesAndRecordsItsLimits)
{
    // The card check keeps its answer between widgets, so the state is reset first and the adapter
    // configured before the first check.
    GpuTest::resetGpuState();
    // The two limits differ on purpose: the record has to report the smaller one, 2048, as its
    // single texture size.
    softAdapterConfig().maxTextureWidth = 4096;
    softAdapterConfig().maxTextureHeight = 2048;
    // Each 32-bit half of the driver version packs two 16-bit fields, the leading one in the upper
    // bits: 26 and 20 here, 100 and 7870 below, read back as 26.20.100.7870.
    softAdapterConfig().driverVersionHigh = (26u << 16) | 20u;
    softAdapterConfig().driverVersionLow = (100u << 16) | 7870u;
    GpuTest::settings().setValue(QStringLiteral("WorkSpace/Viewport/brushError"), 0.25);
    BoxRecorder boxes;
    QWidget w;
    EXPECT_TRUE(GPUCaps::CheckVideoCard(&w));
    GPUCaps::ptr_t caps = GPUCaps::ForWidget(&w);
    EXPECT_EQ(caps->state(), 1);
    EXPECT_EQ(caps->maxTextureSize(), 2048);
    EXPECT_EQ(caps->maxSimultaneousTextures(), 8);
    EXPECT_EQ(caps->driverVersion(), QStringLiteral("26.20.100.7870"));
    EXPECT_EQ(caps->description(), QStringLiteral("Orvex software rasteriser"));
    EXPECT_FLOAT_EQ(caps->rasterOffset(), 0.25f);
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(caps->supportsFormat(k)) << k;
    EXPECT_TRUE(boxes.texts.isEmpty());
    // One object for every screen and every widget.
    EXPECT_EQ(GPUCaps::ForScreen(-1).get(), caps.get());
}

// The third field is filled to two digits and the fourth to four, with zeros appended rather than
// put in front: 1 becomes 10 and 5 becomes 5000. Longer fields such as 100, and the first two
// fields, stay as they are.
TEST(GPUCaps, DriverVersionsPadTheirLastFieldsOnTheRight)
{
    struct Case
    {
        uint32_t a, b, c, d;
        const char* text;
    };
    const Case cases[] = {{26, 20, 100, 7870, "26.20.100.7870"}, {8, 15, 1, 5, "8.15.10.5000"}, {1, 0, 12, 1200, "1.0.12.1200"}};
    for (const Case& c : cases)
        EXPECT_EQ(GPUCaps::driverVersionText((c.a << 16) | c.b, (c.c << 16) | c.d), QLatin1String(c.text));
}

// Missing line texturing alone is not a failure: both widgets pass and the state is still 1, yet
// two checks give a single box.
TEST(GPUCaps, MissingLineTexturingWarnsOnceAndPasses)
{
    GpuTest::resetGpuState();
    softAdapterConfig().lineCaps = 0;
    BoxRecorder boxes;
    QWidget w1, w2;
    EXPECT_TRUE(GPUCaps::CheckVideoCard(&w1));
    EXPECT_TRUE(GPUCaps::CheckVideoCard(&w2));
    // Asserted rather than expected, because the lines below index the first entry.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.titles[0], QStringLiteral("Pentimore AI"));
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("does not support line texture-mapping features")));
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral(" Orvex software rasteriser ( orvexsoft.so : 1.0.00.1000 ) ")));
    EXPECT_EQ(GPUCaps::ForWidget(&w1)->state(), 1);
}

TEST(GPUCaps, EveryFailingBranchLeavesItsExplanation)
{
    struct Case
    {
        const char* name;
        std::function<void(sSoftAdapterConfig&)> setUp;
        // Applied to the freshly reset configuration, so a case states only what differs from a
        // capable card.
        QStringList userLines;  // all in the last error text
        QString logLine;        // in the critical log
    };
    const QString card = QStringLiteral(" Orvex software rasteriser ( orvexsoft.so : 1.0.00.1000 ) ");
    const std::vector<Case> cases = {
        {"small textures and one stage",
         [](sSoftAdapterConfig& c) {
             // Two faults at once: both lines are expected in the text, which shows that the check
             // goes on collecting after the first problem.
             c.maxTextureWidth = c.maxTextureHeight = 64;
             c.maxSimultaneousTextures = 1;
         },
         {QStringLiteral("Videocard <%1> not supported required caps:\n").arg(card),
          QStringLiteral(" Too small texture size: 64x64\n"), QStringLiteral(" Not enough blend stages: 1\n")},
         QStringLiteral("Too small texture size: 64x64")},
        {"no 32-bit textures",
         [](sSoftAdapterConfig& c) { c.textureFormats = {D3DFMT_L8, D3DFMT_A8}; },
         {QStringLiteral(" Not supported texture format: 32BGRA\n")},
         QStringLiteral("Not supported texture format: 32BGRA")},
        {"line texturing among other problems",
         [](sSoftAdapterConfig& c) {
             // With another fault present, the missing line texturing is listed in the error text;
             // on its own it only raises the warning box.
             c.lineCaps = 0;
             c.maxSimultaneousTextures = 1;
         },
         {QStringLiteral(" Not enough blend stages: 1\n"), QStringLiteral(" Line texture-mapping is not supported\n")},
         QStringLiteral("Line texture-mapping is not supported")},
        {"no graphics system",
         [](sSoftAdapterConfig& c) { c.systemAvailable = false; },
         {QStringLiteral("No graphic 3d accelerator has been found.\n"), QStringLiteral("Orvex.log")},
         QStringLiteral("DirectX not found in system!!!")},
        {"no adapter identity",
         [](sSoftAdapterConfig& c) { c.adapterIdentifierResult = D3DERR_NOTAVAILABLE; },
         {QStringLiteral("No graphic 3d accelerator has been found.\n")},
         QStringLiteral("Failed D3D::GetAdapterIdentifier( 0 )\nDX_ERROR[ 0x8876086A D3DERR_NOTAVAILABLE ]")},
        {"standard VGA driver without capabilities",
         [](sSoftAdapterConfig& c) {
             // Both settings belong to this case: the driver name is paired with a failing
             // capabilities call, and the text expected then mentions Safe Mode.
             c.driver = "VGA.DLL";
             c.deviceCapsResult = D3DERR_INVALIDCALL;
         },
         {QStringLiteral("Can't initialize hardware accelerator:\n"), QStringLiteral("booted into Safe Mode")},
         QStringLiteral("Failed D3D::GetDeviceCaps( 0 )")},
    };
    for (const Case& c : cases) {
        GpuTest::resetGpuState();
        c.setUp(softAdapterConfig());
        // Must exist before the check runs, since the log lines are written during it.
        GpuTest::MessageCapture capture;
        QWidget w;
        EXPECT_FALSE(GPUCaps::CheckVideoCard(&w)) << c.name;
        GPUCaps::ptr_t caps = GPUCaps::ForWidget(&w);
        EXPECT_EQ(caps->state(), -1) << c.name;
        for (const QString& line : c.userLines)
            EXPECT_TRUE(caps->LastError().contains(line)) << c.name << ": " << caps->LastError().toStdString();
        EXPECT_TRUE(capture.contains(c.logLine)) << c.name << ": " << capture.messages().join('|').toStdString();
        EXPECT_TRUE(capture.contains(QStringLiteral("[lib.dv]"))) << c.name;
        // The check ran once: a second widget gets the same answer without asking again.
        EXPECT_FALSE(GPUCaps::CheckVideoCard(&w)) << c.name;
    }
}

// The message is logged even before Init, but LastError stays empty until then. A nonzero code
// adds a bracket with its hex value and name; code 0 adds none, as the second report shows.
TEST(GPUCaps, ReportErrorAddsTheCardOnceInitialised)
{
    GpuTest::resetGpuState();
    QWidget w;
    GPUCaps::ptr_t caps = GPUCaps::ForWidget(&w);
    GpuTest::MessageCapture capture;
    caps->ReportError(D3DERR_DEVICELOST, QStringLiteral("before"));
    EXPECT_TRUE(capture.contains(QStringLiteral("ERROR: before[ 0x88760868 D3DERR_DEVICELOST ]\n")));
    EXPECT_TRUE(caps->LastError().isEmpty()) << "only an initialised record keeps the text";
    ASSERT_TRUE(caps->Init(0));
    caps->ReportError(0, QStringLiteral("after"));
    EXPECT_EQ(caps->LastError(), QStringLiteral("ERROR: after\nVideocard: Orvex software rasteriser ( orvexsoft.so : "
                                                "1.0.00.1000 )\nDeviceName: 'soft0'\n"));
}

TEST(GPUCaps, WidgetWithoutDevicePaintsTheReasonAndNeverPaintsGPU)
{
    GpuTest::resetGpuState();
    // Textures of 64x64 are too small to pass the check, so the widget is left without a context.
    softAdapterConfig().maxTextureWidth = softAdapterConfig().maxTextureHeight = 64;
    GPUWidget w;
    int paints = 0;
    QObject::connect(&w, &GPUWidget::PaintGPU, [&] { ++paints; });
    w.resize(300, 120);
    w.show();
    EXPECT_FALSE(w.IsGPUValid());
    EXPECT_EQ(w.context(), nullptr);
    // A fixed 32-bit format makes the exact colour comparisons below independent of the format the
    // grab returns.
    const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int blue = 0, white = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y) & 0xFFFFFF;
            // The comparison binds tighter than the addition, so each matching pixel adds 1. Only
            // pure blue and pure white count; blended edge pixels of the text fall in neither.
            blue += p == 0x0000FF;
            white += p == 0xFFFFFF;
        }
    // Measured against the grabbed image's own size, which can exceed 300x120 on a scaled display.
    EXPECT_GT(blue, shot.width() * shot.height() / 2);
    EXPECT_GT(white, 20) << "the error text is drawn";
    // An explicit frame request must not emit PaintGPU either, so the count covers both showing
    // and rendering.
    w.RenderFrame();
    EXPECT_EQ(paints, 0);
    // A blank cursor stays visible as an arrow while the view cannot draw its own.
    w.SetBlankCursor();
    EXPECT_EQ(w.cursor().shape(), Qt::ArrowCursor);
}
