// Display profiles from the X root window's "_ICC_PROFILE" property under a private Xvfb server
// (the sRGB fallback when no X server can be started), and the profile pick lists.
#include "test_manager_env.h"
#include "LcmsOracle.h"
#include "UnusableProfiles.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/manager/ColorModels.h"
#include "cmm/manager/DisplayProfileSource.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ManagerCMM_XForm.h"
#include "cmm/manager/ProcessingFactory.h"
#include "gui/colour/ProfilePickLists.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <xcb/xcb.h>

using namespace Orvex::CMM;
using namespace Orvex::DataStorage;

namespace {

// Sets a property on the first screen's root window, or removes it when data is null. It opens a
// connection of its own, so it works before the QApplication exists and doesn't depend on Qt's
// platform plugin. False means that no X server could be reached through DISPLAY.
bool setRootProperty(const QByteArray &name, const QByteArray *data)
{
    int screen = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screen);
    if (!c || xcb_connection_has_error(c))
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The second argument 0 lets the server create the atom if no client has interned the name
    // yet. With 1, a fresh Xvfb could answer with no atom at all.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(name.size()), name.constData()), nullptr);
    // Null and empty differ here: null deletes the property, while an empty array would store one
    // of length zero.
    if (data)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, atom->atom, XCB_ATOM_CARDINAL, 8,
                            quint32(data->size()), data->constData());
    else
        xcb_delete_property(c, root, atom->atom);
    std::free(atom);
    xcb_flush(c);
    // The server handles one client's requests in order, so waiting for this reply proves that the
    // property change was carried out. Flushing alone only sends the request, and a caller reading
    // the property through another connection could still see the old value.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return true;
}

// Extends the shared environment with a system colour folder, an X server that holds a monitor
// profile and the QApplication. All of this has to be in place before a test first calls
// registry(), because the screens are registered then.
class DisplayEnvironment : public managertest::Environment
{
public:
    void SetUp() override
    {
        // The base class points XDG_DATA_DIRS at "system" in the temporary folder, which is why
        // the two profiles below are written to color/icc under it.
        managertest::Environment::SetUp();
        // the system colour folder: one new profile, one with the built-in sRGB's description
        const QString system = dir.filePath(QStringLiteral("system/color/icc"));
        ASSERT_TRUE(QDir().mkpath(system));
        ASSERT_TRUE(managertest::saveProfile(managertest::adobeRGB(QStringLiteral("System Wide")), system + "/wide.icc"));
        ASSERT_TRUE(managertest::saveProfile(cProfile::createSRGB(), system + "/srgb.icm"));

        monitor = managertest::testdata(QStringLiteral("compact-icc/DisplayP3-v4.icc"));
        // Must run before the QApplication is built: Qt reads DISPLAY and QT_QPA_PLATFORM in the
        // constructor, and later changes would have no effect.
        startX();
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // are static and not locals of SetUp.
        static int argc = 3;
        static char arg0[] = "test", arg1[] = "-platform", arg2[] = "xcb";
        static char *argv[] = {arg0, arg1, arg2, nullptr};
        // Without a server the argument count drops to 1, which hides "-platform xcb". The command
        // line outranks the environment, so leaving it in would defeat the "offscreen" choice that
        // startX() made.
        if (!xcb) {
            arg2[0] = 0;
            argc = 1;
        }
        app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        // The application goes before the server: Qt's xcb plugin ends the whole process when its
        // connection breaks. The base class comes last, when no application is left.
        delete app;
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(5000);
        }
        managertest::Environment::TearDown();
    }

    void startX()
    {
        // Xvfb picks a free display itself and writes its number to the given descriptor;
        // -noreset keeps the property when the setting client disconnects.
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("320x240x24"), QStringLiteral("-noreset"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray number;
        // The number may arrive in pieces, so reading goes on until the newline or until 10
        // seconds pass without output. If Xvfb can't be started, the number stays empty and the
        // fallback below applies.
        if (server.waitForStarted(3000))
            while (!number.contains('\n') && server.waitForReadyRead(10000))
                number += server.readAllStandardOutput();
        if (number.trimmed().isEmpty()) {
            server.kill();
            server.waitForFinished();
        } else {
            // Output of "7\n" becomes DISPLAY=":7". Both setRootProperty() and Qt then find the
            // server through this variable.
            qputenv("DISPLAY", ":" + number.trimmed());
            QFile f(monitor);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = f.readAll();
                // The flag is set only once the profile is really on the root window. If the file
                // can't be opened or the connection fails, the tests run offscreen even though a
                // server is up.
                xcb = setRootProperty("_ICC_PROFILE", &bytes);
            }
        }
        qputenv("QT_QPA_PLATFORM", xcb ? "xcb" : "offscreen");
    }

    QProcess server;
    QApplication *app = nullptr;
    // Tests that need a monitor profile check this and skip themselves when it is false.
    bool xcb = false;
    QString monitor;
};
// Registered during static initialisation, so that SetUp() runs before the first test. GoogleTest
// owns and deletes the object; this pointer is only for the tests to reach its members.
DisplayEnvironment *g_world =
    static_cast<DisplayEnvironment *>(::testing::AddGlobalTestEnvironment(new DisplayEnvironment));

// A function and not a global reference, so that the registry isn't built until a test runs and
// the environment is complete.
cManagerCMM_Profile &registry() { return *cManagerCMM_Profile::instance(); }

// Counts ProfileChanged signals for as long as it is in scope. The connection has no context
// object, so the slot runs directly within the emit and n is up to date when
// NotifyDisplayChanged() returns.
struct ChangeCount {
    ChangeCount()
    {
        c = QObject::connect(&registry(), &cManagerCMM_Profile::ProfileChanged,
                             [this](cProfile::ptr_t, cProfile::ptr_t) { ++n; });
    }
    // The lambda holds this object's address, and the registry outlives it. Without the
    // disconnect, the next signal would write to a dead stack frame.
    ~ChangeCount() { QObject::disconnect(c); }
    int n = 0;
    QMetaObject::Connection c;
};

// Returns an empty array if the file can't be opened, so callers assert that it isn't empty before
// they use it as a monitor profile.
QByteArray monitorProfileBytes()
{
    QFile f(g_world->monitor);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Screen 0's profile property set (or removed), and the registry told.
void showOnScreen0(cManagerCMM_Profile &m, const QByteArray *bytes)
{
    EXPECT_TRUE(setRootProperty("_ICC_PROFILE", bytes));
    m.NotifyDisplayChanged();
}

// QComboBox has no public query for separators. insertSeparator() marks its row with this text in
// the accessible description role, and Qt's own delegate recognises it the same way.
bool isSeparator(const QComboBox &c, int i)
{
    return c.itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

} // namespace

TEST(ManagerDisplay, ScreenProfilesFromTheRootWindow)
{
    cManagerCMM_Profile &m = registry(); // first call, on the GUI thread: screens are registered
    const cProfile::ptr_t screen = m.profile(QStringLiteral("*SCREEN0"));
    ASSERT_TRUE(screen);
    QWidget w;
    EXPECT_EQ(cManagerCMM_Profile::displayProfileName(w.screen()), QStringLiteral("*SCREEN0"));
    // There is only one screen, so a higher number resolves to the profile of screen 0.
    EXPECT_EQ(m.profile(QStringLiteral("*SCREEN3")), screen);
    if (!g_world->xcb) {
        EXPECT_EQ(screen, m.profile(QStringLiteral("*sRGB")));
        GTEST_SKIP() << "no X server: only the sRGB fallback was checked";
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    cProfile monitor;
    ASSERT_TRUE(monitor.loadFile(g_world->monitor));
    EXPECT_EQ(screen->description(), monitor.description());
    // Screens after the first carry their index as a suffix in the property name, while screen 0
    // uses the plain name.
    EXPECT_EQ(DisplayProfileSource::propertyName(2), QByteArray("_ICC_PROFILE_2"));

    // a display transform follows the monitor's new profile in place
    const cProcessing::ptr_t toScreen =
        CreateColorProcessing(PixelFormat(0x1C, ChannelU8), m.profile(QStringLiteral("*sRGB")),
                              PixelFormat(0x1C, ChannelU8), screen);
    ASSERT_TRUE(toScreen);
    // The address is kept only to check identity: after the monitor changes, the cache must hand
    // out this same object for the new profile.
    const cXForm *object = toScreen->xform().get();

    // a file profile is a new object at each reading: every notification replaces it
    {
        // The property's bytes stay the same throughout, yet both notifications count, as the
        // comparison is by object and not by content.
        ChangeCount changes;
        m.NotifyDisplayChanged();
        m.NotifyDisplayChanged();
        EXPECT_EQ(changes.n, 2);
    }
    EXPECT_NE(m.profile(QStringLiteral("*SCREEN0")), screen);
    EXPECT_EQ(m.xformManager()->getXForm(m.profile(QStringLiteral("*sRGB")), 0x60019,
                                         m.profile(QStringLiteral("*SCREEN0")), 0x60019).get(),
              object);

    // without the property the screen shows sRGB, and sRGB again changes nothing
    ASSERT_TRUE(setRootProperty("_ICC_PROFILE", nullptr));
    {
        // The first notification moves the screen from the monitor profile to sRGB and counts 1.
        // The second finds the same sRGB object again, so the count stays at 1.
        ChangeCount changes;
        m.NotifyDisplayChanged();
        EXPECT_EQ(changes.n, 1);
        EXPECT_EQ(m.profile(QStringLiteral("*SCREEN0")), m.profile(QStringLiteral("*sRGB")));
        m.NotifyDisplayChanged();
        EXPECT_EQ(changes.n, 1);
    }
    // damaged data counts as none
    const QByteArray junk("not a profile at all");
    ASSERT_TRUE(setRootProperty("_ICC_PROFILE", &junk));
    m.NotifyDisplayChanged();
    EXPECT_EQ(m.profile(QStringLiteral("*SCREEN0")), m.profile(QStringLiteral("*sRGB")));
}

TEST(ManagerDisplay, AMonitorProfileTheViewCannotConvertIntoShowsSRGB)
{
    cManagerCMM_Profile &m = registry();
    if (!g_world->xcb)
        GTEST_SKIP() << "no X server: no monitor profile can be set";
    const cProfile::ptr_t srgb = m.profile(QStringLiteral("*sRGB"));
    const QByteArray monitor = monitorProfileBytes();
    ASSERT_FALSE(monitor.isEmpty());
    showOnScreen0(m, &monitor);
    // If the screen already showed sRGB here, the transform below would be sRGB into sRGB from the
    // start and the loop would prove nothing.
    ASSERT_NE(m.profile(QStringLiteral("*SCREEN0")), srgb);
    // a display transform made now must keep working whatever the monitor gets next
    const cXForm::ptr_t toScreen =
        m.xformManager()->getXForm(srgb, 0x60019, m.profile(QStringLiteral("*SCREEN0")), 0x60019);
    ASSERT_TRUE(toScreen);

    struct Case {
        const char *label;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"CMYK output", cmmtest::readAll(QStringLiteral(":/profiles/cmyk.icc"))},
        {"RGB device link", cmmtest::rgbDeviceLink("Monitor Link")},
        {"RGB output without a device-to-PCS table", cmmtest::rgbOutputOnly("Monitor Output Only")},
        {"abstract Lab", cmmtest::abstractLab("Monitor Abstract")},
        {"grey", cmmtest::grayGamma22("Monitor Grey")},
        {"cut short within its tag data", monitor.left(300)}, // read, but without its curves
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.label;
        // Puts the good profile back first, so that each case is a real change from a usable
        // monitor profile to an unusable one and doesn't start from the sRGB left by the case
        // before.
        showOnScreen0(m, &monitor);
        showOnScreen0(m, &c.bytes);
        EXPECT_EQ(m.profile(QStringLiteral("*SCREEN0")), srgb) << c.label;
        // sRGB into sRGB: the cached transform was rebuilt in place and gives back its input
        EXPECT_TRUE(toScreen->isValid()) << c.label;
        // The allowed difference 0x101 is one 8-bit step on the 16-bit scale, 65535 / 255 = 257.
        // For 0x1234 anything from 0x1133 to 0x1335 passes.
        const quint16 in[3] = {0x1234, 0x8000, 0xF0F0};
        quint16 out[3] = {};
        // An invalid transform isn't evaluated. The output then stays zero, and since all inputs
        // are larger than 0x101, the channel checks fail as well.
        if (toScreen->isValid())
            evalPlain16(*toScreen, in, 3, out, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], in[i], 0x101) << c.label << " channel " << i;
    }
    // The registry is shared by all tests in the process, so the screen is put back to sRGB for
    // those that follow.
    ASSERT_TRUE(setRootProperty("_ICC_PROFILE", nullptr));
    m.NotifyDisplayChanged();
}

// A screen that showed the built-in sRGB gets a profile of its own: the "*sRGB" object it gives
// up still stands for the RGB working space, so transforms from and to it stay as they were.
TEST(ManagerDisplay, AScreenLeavingSRGBLeavesTheWorkingSpaceTransforms)
{
    cManagerCMM_Profile &m = registry();
    if (!g_world->xcb)
        GTEST_SKIP() << "no X server: no monitor profile can be set";
    const cProfile::ptr_t srgb = m.profile(QStringLiteral("*sRGB"));
    showOnScreen0(m, nullptr);
    // The starting point this test depends on: the screen and the working space share one profile
    // object. Only then does a new monitor profile make the screen give up an object that is still
    // in use elsewhere.
    ASSERT_EQ(m.profile(QStringLiteral("*SCREEN0")), srgb);

    struct Request {
        const char *label;
        cProfile::ptr_t in;
        quint32 inCode;
        cProfile::ptr_t out;
        quint32 outCode;
    };
    const cProfile::ptr_t cmyk = m.profile(QStringLiteral("*CMYK")), lab = m.profile(QStringLiteral("*LabD65"));
    const Request requests[] = {
        {"sRGB to CMYK", srgb, 0x6001A, cmyk, 0x80022},
        {"CMYK to sRGB", cmyk, 0x80022, srgb, 0x6001A},
        {"sRGB to Lab", srgb, 0x6001A, lab, 0x4001A},
    };
    // Four values serve all the requests; those with three input channels ignore the last one.
    const quint16 pixel[4] = {0x1234, 0x8000, 0xF0F0, 0x4000};
    std::vector<cXForm::ptr_t> held;
    // Fetched before the monitor changes, so that the loop below can tell whether the change
    // altered transforms already handed out.
    for (const Request &r : requests)
        held.push_back(m.xformManager()->getXForm(r.in, r.inCode, r.out, r.outCode));

    const QByteArray monitor = monitorProfileBytes();
    ASSERT_FALSE(monitor.isEmpty());
    showOnScreen0(m, &monitor);
    ASSERT_NE(m.profile(QStringLiteral("*SCREEN0")), srgb);

    for (size_t i = 0; i < held.size(); ++i) {
        const Request &r = requests[i];
        // the oracle: the same request built afresh, outside the cache
        const cXForm::ptr_t fresh = CreateTransform(r.in.get(), r.inCode, r.out.get(), r.outCode, 0,
                                                    cXForm::BlackPointCompensation, nullptr, 3);
        ASSERT_TRUE(fresh->isValid()) << r.label;
        // The counts come from the format codes: 0x6001A has 3 colour channels and 0x80022 has 4,
        // so "sRGB to CMYK" reads 3 values and compares 4.
        const int inN = cColorFormat(r.inCode).colorChannels(), outN = cColorFormat(r.outCode).colorChannels();
        quint16 want[4] = {}, kept[4] = {}, asked[4] = {};
        evalPlain16(*fresh, pixel, inN, want, outN);
        ASSERT_TRUE(held[i] && held[i]->isValid()) << r.label;
        evalPlain16(*held[i], pixel, inN, kept, outN);
        // Asked for again after the change: besides the held objects, the cache itself must still
        // answer with the sRGB transform and not with one for the monitor.
        const cXForm::ptr_t again = m.xformManager()->getXForm(r.in, r.inCode, r.out, r.outCode);
        ASSERT_TRUE(again) << r.label;
        evalPlain16(*again, pixel, inN, asked, outN);
        // Compared exactly, with no tolerance, because the same profiles and codes must give the
        // same numbers.
        EXPECT_EQ(std::vector<quint16>(kept, kept + outN), std::vector<quint16>(want, want + outN)) << r.label;
        EXPECT_EQ(std::vector<quint16>(asked, asked + outN), std::vector<quint16>(want, want + outN)) << r.label;
    }
    ASSERT_TRUE(setRootProperty("_ICC_PROFILE", nullptr));
    m.NotifyDisplayChanged();
}

TEST(ManagerPickLists, OneModelWithWorkingAndDisplayEntries)
{
    cManagerCMM_Profile &m = registry();
    QComboBox combo;
    Orvex::GUI::fillProfileCombo(m, &combo, 2, true, true);
    ASSERT_GT(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Working RGB - sRGB IEC61966-2.1"));
    EXPECT_EQ(combo.itemData(0).toString(), QStringLiteral("*sRGB"));
    EXPECT_TRUE(isSeparator(combo, 1));
    // Collects the first character of each group's names in list order. A group that came up twice
    // would add its character twice, giving for example "*+*:", and fail the final comparison.
    QString prefixes;
    bool display = false;
    for (int i = 2; i < combo.count(); ++i) {
        if (isSeparator(combo, i)) {
            EXPECT_FALSE(isSeparator(combo, i - 1));
            continue;
        }
        const QString name = combo.itemData(i).toString();
        // A change of first character starts a new group, and a separator must stand directly
        // before it. The first group is exempt, as its separator at row 1 was checked above.
        if (prefixes.isEmpty() || prefixes.back() != name.at(0)) {
            EXPECT_TRUE(prefixes.isEmpty() || isSeparator(combo, i - 1)) << name.toStdString();
            prefixes += name.at(0);
        }
        // Screen names count from 0 but the visible text counts from 1, so "*SCREEN0" is shown as
        // "Display1".
        if (name == QLatin1String("*SCREEN0")) {
            display = true;
            EXPECT_TRUE(combo.itemText(i).startsWith(QStringLiteral("Display1 - "))) << combo.itemText(i).toStdString();
        }
        EXPECT_FALSE(name.startsWith(QLatin1Char('~')));
        EXPECT_EQ(ColorModelFromSignature(m.profile(name)->colorSpace()), 2) << name.toStdString();
    }
    EXPECT_TRUE(display);
    EXPECT_EQ(prefixes, QStringLiteral("*+:"));

    QComboBox indexed;
    // A separator would count as a row, so a count of 1 also shows that none follows the only
    // entry.
    Orvex::GUI::fillProfileCombo(m, &indexed, 5, true, false);
    EXPECT_EQ(indexed.count(), 1);
}

TEST(ManagerPickLists, AllModelsGroupedByModel)
{
    cManagerCMM_Profile &m = registry();
    QComboBox combo;
    Orvex::GUI::fillProfileCombo(m, &combo, 0, true, true);
    EXPECT_TRUE(combo.itemText(0).startsWith(QStringLiteral("Working RGB - ")));
    EXPECT_TRUE(combo.itemText(1).startsWith(QStringLiteral("Working CMYK - ")));
    EXPECT_TRUE(combo.itemText(2).startsWith(QStringLiteral("Working Grayscale - ")));
    // Maps a colour model to its place in the list: Lab (4) first, then RGB (2), CMYK (3) and grey
    // (1). Places may only rise, so an RGB entry after a CMYK one gives 1 after 2 and fails.
    const int group[5] = {-1, 3, 1, 2, 0};
    int last = -1;
    for (int i = 3; i < combo.count(); ++i) {
        if (isSeparator(combo, i))
            continue;
        const QString name = combo.itemData(i).toString();
        // Screens are left out when all models are listed, though the same two flags gave a
        // display entry for RGB alone.
        EXPECT_FALSE(name.contains(QLatin1String("*SCREEN")));
        const int g = group[ColorModelFromSignature(m.profile(name)->colorSpace())];
        EXPECT_GE(g, last) << name.toStdString();
        last = g;
    }
    EXPECT_EQ(last, 3);
}

TEST(ManagerPickLists, SystemFolderOnlyWhenAllowed)
{
    cManagerCMM_Profile &m = registry();
    QComboBox combo;
    // Gives the row whose item data is this name, or -1. It searches the combo as it is at the
    // time of the call, so rows found before a refill must be looked up again.
    auto find = [&](const QString &name) {
        for (int i = 0; i < combo.count(); ++i)
            if (combo.itemData(i).toString() == name)
                return i;
        return -1;
    };
    Orvex::GUI::fillProfileCombo(m, &combo, 2, false, false);
    EXPECT_EQ(find(QStringLiteral("~System Wide")), -1);

    // The setting is read at each fill, so it takes effect without rebuilding the registry.
    g_world->settings.setValue(QStringLiteral("Profiles/DynamicProfiles"), true);
    Orvex::GUI::fillProfileCombo(m, &combo, 2, false, false);
    const int at = find(QStringLiteral("~System Wide"));
    ASSERT_GE(at, 0);
    // An entry not yet registered carries its file path in this extra role, which is what lets
    // comboProfile() load it later.
    EXPECT_TRUE(combo.itemData(at, Qt::UserRole + 1).toString().endsWith(QStringLiteral("/wide.icc")));
    EXPECT_EQ(find(QStringLiteral("~sRGB IEC61966-2.1")), -1); // the built-in has that description
    // Listing a file must not register it; that happens only when it is picked.
    EXPECT_FALSE(m.contains(QStringLiteral("~System Wide")));

    // picking registers the file under "~"; the next list shows it as registered
    combo.setCurrentIndex(at);
    const cProfile::ptr_t picked = Orvex::GUI::comboProfile(m, &combo);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->description(), QStringLiteral("System Wide"));
    EXPECT_EQ(m.profile(QStringLiteral("~System Wide")), picked);
    Orvex::GUI::fillProfileCombo(m, &combo, 2, false, false);
    const int again = find(QStringLiteral("~System Wide"));
    ASSERT_GE(again, 0);
    EXPECT_TRUE(combo.itemData(again, Qt::UserRole + 1).toString().isEmpty());
    combo.setCurrentIndex(again);
    // The same object comes back, so the second pick uses the registered profile and doesn't read
    // the file again.
    EXPECT_EQ(Orvex::GUI::comboProfile(m, &combo), picked);
    g_world->settings.setValue(QStringLiteral("Profiles/DynamicProfiles"), false);

    // With no current row there is nothing to look up, and the result is a null pointer.
    QComboBox empty;
    EXPECT_FALSE(Orvex::GUI::comboProfile(m, &empty));
}
