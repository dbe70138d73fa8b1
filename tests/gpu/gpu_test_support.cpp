/*
 * Provides the process-wide setup and the helpers that GPU tests draw and compare with. A global
 * test environment, registered during static initialisation, creates the application and installs
 * the settings map before the first test runs. A test then resets the GPU state, draws through a
 * shown widget and passes the returned front buffer to the golden comparison. The settings map and
 * the captured message list are shared by the whole process, so tests that use them rely on the
 * reset and on the capture's lifetime.
 */
#include "gpu_test_support.h"

#include "gpu/base/GpuSettings.h"
#include "gpu/context/GraphicsSystem.h"
#include "gpu/soft/SoftAdapterConfig.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace GpuTest {

namespace {

// Googletest runs SetUp once before the tests and TearDown once after them, so the application
// outlives each test's widgets.
class GpuEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Has to come before the QApplication, which picks its platform plugin while it is
        // constructed. A platform already set in the environment is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps a reference to argc and the argv pointers for its whole life, so
        // these are static rather than locals.
        static int argc = 1;
        static char arg0[] = "gpu_test";
        static char* argv[] = {arg0, nullptr};
        app_ = new QApplication(argc, argv);
        Orvex::GPU::setGpuSettingsStore(&settings());
        // No box may block a test.
        Orvex::GPU::GPUCaps::setWarningBox([](const QString&, const QString&) {});
    }
    void TearDown() override
    {
        // Unhooks the map before the application goes, the reverse of the order in SetUp.
        Orvex::GPU::setGpuSettingsStore(nullptr);
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

// The comma expression makes the registration run as an initialiser, before main calls
// RUN_ALL_TESTS. Googletest takes ownership of the environment and deletes it.
const bool registered = (::testing::AddGlobalTestEnvironment(new GpuEnvironment), true);

QStringList* g_messages = nullptr;
QtMessageHandler g_previous = nullptr;

void captureHandler(QtMsgType, const QMessageLogContext& ctx, const QString& text)
{
    // Messages are stored as "[category] text" and are not passed on to the previous handler. A
    // null category becomes an empty one.
    if (g_messages)
        g_messages->append(QStringLiteral("[%1] %2").arg(QLatin1String(ctx.category ? ctx.category : ""), text));
}

}  // namespace

Orvex::SettingsMap& settings()
{
    static Orvex::SettingsMap map;
    return map;
}

void resetGpuState()
{
    Orvex::GPU::resetSoftAdapterConfig();
    Orvex::GPU::resetGraphicsSystem();
    Orvex::GPU::GPUCaps::resetAll();
    // Emptied in place, so the pointer given to the settings store stays valid.
    settings().clear();
}

// Returns only after the window is exposed or the wait has timed out; the result is dropped, so
// callers check the context or the drawn image.
ShownWidget::ShownWidget(int width, int height) : widget_(new Orvex::GPU::GPUWidget)
{
    widget_->resize(width, height);
    widget_->show();
    (void)QTest::qWaitForWindowExposed(widget_.get());
}

ShownWidget::~ShownWidget() = default;

Orvex::GPU::SoftRenderDevice* ShownWidget::device() const
{
    Orvex::GPU::D3D* c = context();
    // Null when there is no context yet or when the device is not the software one.
    return c ? dynamic_cast<Orvex::GPU::SoftRenderDevice*>(c->device()) : nullptr;
}

QImage ShownWidget::draw(const std::function<void(Orvex::GPU::GPUWidget&)>& paint, QRgb background)
{
    Orvex::GPU::GPUWidget& w = *widget_;
    // A failed MakeCurrent is still paired with DoneCurrent, and the caller gets a null image.
    if (!w.MakeCurrent()) {
        w.DoneCurrent();
        return QImage();
    }
    Orvex::GPU::D3D* ctx = w.currentContext();
    ctx->ApplyDefaultState(true);
    ctx->setResetFlags(0);
    ctx->BeginScene();
    const Orvex::GPU::D3DPRESENT_PARAMETERS& pp = ctx->presentParameters();
    Orvex::GPU::D3DVIEWPORT9 vp{0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
    Orvex::GPU::D3DMATRIX proj;
    // Maps pixels to clip space with y pointing down: x becomes 2x / width - 1 and y becomes 1 -
    // 2y / height. At width 64, x = 0, 32 and 64 give -1, 0 and 1.
    proj.m[0][0] = 2.0f / float(pp.BackBufferWidth);
    proj.m[1][1] = -2.0f / float(pp.BackBufferHeight);
    proj.m[3][0] = -1.0f;
    proj.m[3][1] = 1.0f;
    ctx->SetViewport(vp, proj);
    // Only the colour target is cleared; the depth and stencil arguments have no effect without
    // their flags.
    ctx->device()->clear(0, nullptr, Orvex::GPU::D3DCLEAR_TARGET, background, 1.0f, 0);
    paint(w);
    ctx->EndScene(true);
    w.DoneCurrent();
    return device()->frontBuffer().convertToFormat(QImage::Format_RGB32);
}

::testing::AssertionResult matchesGolden(const QImage& image, const QString& name)
{
    const QString goldenPath = QStringLiteral(ORVEX_SOURCE_DIR "/tests/gpu/golden/%1.png").arg(name);
    const QImage actual = image.convertToFormat(QImage::Format_RGB32);
    // In update mode nothing is compared: a successful write counts as a pass.
    if (qEnvironmentVariable("ORVEX_UPDATE_GOLDEN") == QLatin1String("1")) {
        QDir().mkpath(QFileInfo(goldenPath).path());
        if (!actual.save(goldenPath))
            return ::testing::AssertionFailure() << "cannot write " << goldenPath.toStdString();
        return ::testing::AssertionSuccess();
    }
    const QImage golden = QImage(goldenPath).convertToFormat(QImage::Format_RGB32);
    // Saves the actual image, and the diff if there is one, and returns the absolute folder for
    // the failure text.
    auto writeFailure = [&](const QImage& diff) {
        QDir().mkpath(QStringLiteral("golden-failures"));
        actual.save(QStringLiteral("golden-failures/%1.png").arg(name));
        if (!diff.isNull())
            diff.save(QStringLiteral("golden-failures/%1.diff.png").arg(name));
        return QDir(QStringLiteral("golden-failures")).absolutePath().toStdString();
    };
    if (golden.isNull())
        return ::testing::AssertionFailure() << "no golden " << goldenPath.toStdString() << "; actual written to "
                                             << writeFailure(QImage());
    // The sizes must agree first, because the loop below reads the golden at the actual image's
    // coordinates.
    if (golden.size() != actual.size())
        return ::testing::AssertionFailure() << "size " << actual.width() << "x" << actual.height() << " vs golden "
                                             << golden.width() << "x" << golden.height() << "; written to "
                                             << writeFailure(QImage());
    QImage diff(actual.size(), QImage::Format_RGB32);
    diff.fill(Qt::black);
    int count = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if ((actual.pixel(x, y) & 0xFFFFFF) != (golden.pixel(x, y) & 0xFFFFFF)) {
                // The scan goes row by row, so this keeps the topmost mismatch, leftmost in its
                // row.
                if (count++ == 0)
                    first = QPoint(x, y);
                diff.setPixel(x, y, 0xFFFF0000u);
            }
    if (count == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << count << " pixels differ from " << name.toStdString() << ", first at (" << first.x() << ", "
           << first.y() << "): 0x" << std::hex << (actual.pixel(first) & 0xFFFFFF) << " vs 0x"
           << (golden.pixel(first) & 0xFFFFFF) << std::dec << "; written to " << writeFailure(diff);
}

// The list and the previous handler are single globals, so only one capture may live at a time.
MessageCapture::MessageCapture()
{
    g_messages = new QStringList;
    g_previous = qInstallMessageHandler(captureHandler);
}

MessageCapture::~MessageCapture()
{
    // The handler is restored before the list is deleted, so no message is appended to a freed
    // list.
    qInstallMessageHandler(g_previous);
    delete g_messages;
    g_messages = nullptr;
}

const QStringList& MessageCapture::messages() const { return *g_messages; }

bool MessageCapture::contains(const QString& part) const { return count(part) > 0; }

// Counts messages, not occurrences, and the part may also match the category prefix.
int MessageCapture::count(const QString& part) const
{
    int n = 0;
    for (const QString& m : *g_messages)
        if (m.contains(part))
            ++n;
    return n;
}

} // namespace GpuTest
