/*
 * Registers a googletest environment during static initialisation, which creates the application
 * and points the styles at an in-memory map before the first test, then undoes both after the
 * last. The helpers rely on that application to install styles, record Qt messages through
 * file-level pointers and search images.
 */
#include "gui_test_support.h"

#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/StyleSettings.h"

#include <gtest/gtest.h>

#include <QMutex>

namespace GuiTest {

namespace {

class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A platform already chosen is kept; the variable must be set before QApplication is
        // constructed, which reads it.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps referring to argc and argv, so they must outlive this call.
        static int argc = 1;
        static char arg0[] = "gui_test";
        static char* argv[] = {arg0, nullptr};
        app_ = new QApplication(argc, argv);
        Orvex::Style::setStyleSettingsStore(&settings());
    }
    void TearDown() override
    {
        Orvex::Style::setStyleSettingsStore(nullptr);
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

// The comma expression runs the registration for its effect; googletest then owns the environment.
const bool registered = (::testing::AddGlobalTestEnvironment(new GuiEnvironment), true);

QStringList* g_messages = nullptr;
QtMessageHandler g_previous = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& text)
{
    if (g_messages)
        g_messages->append(text);
    Q_UNUSED(type);
    Q_UNUSED(ctx);
}

} // namespace

Orvex::SettingsMap& settings()
{
    static Orvex::SettingsMap map;
    return map;
}

QStyle* installStyle(const QString& name, double scale)
{
    QStyle* style = Orvex::Style::createStyle(name);
    // The application takes ownership of the style, so callers must not delete it.
    QApplication::setStyle(style);
    if (auto* orvex = qobject_cast<Orvex::Style::OrvexStyle*>(style))
        orvex->setScale(scale);
    return style;
}

MessageCapture::MessageCapture()
{
    // The list must exist before the handler is installed. Both pointers are global, so captures
    // must not overlap.
    g_messages = new QStringList;
    g_previous = qInstallMessageHandler(captureHandler);
}

MessageCapture::~MessageCapture()
{
    // The old handler returns before the list is freed, so no later message reaches a deleted
    // list.
    qInstallMessageHandler(g_previous);
    delete g_messages;
    g_messages = nullptr;
}

const QStringList& MessageCapture::messages() const { return *g_messages; }

bool MessageCapture::contains(const QString& part) const
{
    for (const QString& m : *g_messages) {
        if (m.contains(part))
            return true;
    }
    return false;
}

QPoint firstDifferent(const QImage& image, QRgb background)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                return QPoint(x, y);
    return QPoint(-1, -1);
}

} // namespace GuiTest
