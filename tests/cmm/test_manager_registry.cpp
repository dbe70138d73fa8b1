// The profile registry: names and prefixes, lookups, replacement signals, settings; the
// processing factory's choices over registered profiles.
#include "test_manager_env.h"
#include "UnusableProfiles.h"

#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ManagerCMM_XForm.h"
#include "cmm/manager/ProcessingFactory.h"
#include "cmm/manager/StaticProcessing.h"
#include "cmm/manager/ColorModels.h"
#include "cmm/manager/DefCMMProcessing.h"
#include "storage/PixelFormat.h"

#include <QStringList>
#include <typeinfo>

using namespace Orvex::CMM;
using namespace Orvex::DataStorage;

namespace {

// Prepares the settings and the profile folder the registry starts from.
// WorkingProfilesAndSettings checks what the manager made of these values, so a change here has to
// be matched there.
class RegistryEnvironment : public managertest::Environment
{
public:
    void configure(Orvex::SettingsMap &s) override
    {
        // profiles of the user's folder that no working slot may take
        write(QStringLiteral("/link.icc"), cmmtest::rgbDeviceLink("Test RGB Link"));
        write(QStringLiteral("/outonly.icc"), cmmtest::rgbOutputOnly("Test RGB Output Only"));
        write(QStringLiteral("/abstract.icc"), cmmtest::abstractLab("Test Abstract"));
        // The RGB key names a profile of the folder and is taken. The CMYK one names nothing
        // registered, so its slot stays at *CMYK, and the unknown action "Whatever" reads as 0.
        s.setValue(QStringLiteral("Profiles/Working/ColorSpace_RGB/Key"), QStringLiteral("+Test Adobe RGB"));
        s.setValue(QStringLiteral("Profiles/Working/ColorSpace_RGB/Action"), QStringLiteral("ConvertToWorking"));
        s.setValue(QStringLiteral("Profiles/Working/ColorSpace_CMYK/Key"), QStringLiteral("*NotRegistered"));
        s.setValue(QStringLiteral("Profiles/Working/ColorSpace_CMYK/Action"), QStringLiteral("Whatever"));
        s.setValue(QStringLiteral("Profiles/Working/Ask"), QStringLiteral("Missing|MismatchesInGroup"));
        s.setValue(QStringLiteral("Profiles/LastDir"), QStringLiteral("/some/folder"));
        // These four give intent 2 and the flags PreserveBlackPlane and HighResPrecalc; UseBBC set
        // to false leaves black point compensation out.
        s.setValue(QStringLiteral("Profiles/XFrom/Intent"), QStringLiteral("icSaturation"));
        s.setValue(QStringLiteral("Profiles/XFrom/UseBBC"), false);
        s.setValue(QStringLiteral("Profiles/XFrom/PreserveBlack"), 16);
        s.setValue(QStringLiteral("Profiles/XFrom/Precalc"), 256);
    }
    // ASSERT_TRUE returns from the function it stands in, which has to return void, so a failed
    // write is recorded as a failure but configure goes on to its next step.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(profiles + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
};
// The tests use this pointer to reach dir for their own files and settings to change a value
// before loadSettings reads it again. GoogleTest owns the object.
RegistryEnvironment *g_env = static_cast<RegistryEnvironment *>(
    ::testing::AddGlobalTestEnvironment(new RegistryEnvironment));

// Globals, since Qt takes a plain function as message handler and it can carry no state of its
// own.
QStringList g_messages;
QtMessageHandler g_previous = nullptr;
void capture(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    g_messages << msg;
    if (g_previous)
        g_previous(type, ctx, msg);
}
// Collects Qt messages while it lives and puts the earlier handler back at the end of the scope,
// also when an ASSERT leaves the test early. Only one may live at a time: a second would store
// capture as its own previous handler, and capture would call itself without end.
struct MessageCapture {
    MessageCapture()
    {
        g_messages.clear();
        g_previous = qInstallMessageHandler(capture);
    }
    ~MessageCapture() { qInstallMessageHandler(g_previous); }
};

// The registry is one object for the whole run, so names registered by a test are still there in
// the next. Tests therefore use names of their own or first set the state they need.
cManagerCMM_Profile &registry()
{
    cManagerCMM_Profile *m = cManagerCMM_Profile::instance();
    EXPECT_NE(m, nullptr);
    return *m;
}

// Records replacements as pairs of new and old profile. The connected lambda holds this, so the
// destructor has to disconnect it, or a later signal would write to a dead object.
struct ChangeLog {
    explicit ChangeLog(cManagerCMM_Profile &m)
    {
        c = QObject::connect(&m, &cManagerCMM_Profile::ProfileChanged,
                             [this](cProfile::ptr_t n, cProfile::ptr_t o) { seen.push_back({n, o}); });
    }
    ~ChangeLog() { QObject::disconnect(c); }
    std::vector<std::pair<cProfile::ptr_t, cProfile::ptr_t>> seen;
    QMetaObject::Connection c;
};

PixelFormat layout(unsigned mask, int type) { return PixelFormat(mask, type); }

} // namespace

TEST(ManagerRegistry, BuiltInsAndTheFivePrefixes)
{
    cManagerCMM_Profile &m = registry();
    for (const char *name : {"*XYZ", "*sRGB", "*CMYK", "*Lab", "*LabD65", "*Gray_1.8", "*Gray_2.2"})
        EXPECT_TRUE(m.profile(QLatin1String(name))) << name;
    EXPECT_EQ(m.profile(QStringLiteral("*Gray_1.8"))->description(), QStringLiteral("Gray Gamma 1.8"));
    EXPECT_EQ(m.profile(QStringLiteral("*Gray_2.2"))->description(), QStringLiteral("Gray Gamma 2.2"));
    EXPECT_EQ(m.profile(QStringLiteral("*sRGB"))->colorSpace(), sig("RGB "));
    EXPECT_EQ(m.profile(QStringLiteral("*CMYK"))->colorSpace(), sig("CMYK"));

    // "+": the user's profile folder; ":": the existing files listed in external.db
    const cProfile::ptr_t user = m.profile(QStringLiteral("+Test Adobe RGB"));
    ASSERT_TRUE(user);
    // This copy is loaded only to learn the file's description, which is the name the registry
    // gives the entry after the prefix.
    const cProfile::ptr_t p3(new cProfile);
    ASSERT_TRUE(p3->loadFile(managertest::testdata(QStringLiteral("compact-icc/DisplayP3-v4.icc"))));
    const QString external = QLatin1Char(':') + p3->description();
    ASSERT_TRUE(m.contains(external));
    // "-": registered as an object
    const cProfile::ptr_t virt = managertest::adobeRGB(QStringLiteral("Gray D50 virtual profile"));
    m.registerProfile(QStringLiteral("-Gray D50 virtual profile"), virt);
    EXPECT_EQ(m.profile(QStringLiteral("-Gray D50 virtual profile")), virt);
    // "~": a system-folder name finds the external entry of that description, or a built-in
    EXPECT_EQ(m.profile(QLatin1Char('~') + p3->description()), m.profile(external));
    EXPECT_EQ(m.profile(QStringLiteral("~sRGB IEC61966-2.1")), m.profile(QStringLiteral("*sRGB")));
    EXPECT_FALSE(m.profile(QStringLiteral("~No such description")));

    // names sort by code unit, so the prefixes come in the order * + - : ~
    m.registerProfile(QStringLiteral("~Picked"), virt);
    QString order;
    // Adds a prefix when it differs from the last one, so a prefix that came in two separate runs
    // would appear twice and fail the comparison. The code units rise: 2A, 2B, 2D, 3A, 7E.
    for (const QString &n : m.names())
        if (order.isEmpty() || order.back() != n.at(0))
            order += n.at(0);
    EXPECT_EQ(order, QStringLiteral("*+-:~"));
    EXPECT_EQ(cManagerCMM_Profile::prefixedName(user, QLatin1Char('+')), QStringLiteral("+Test Adobe RGB"));
}

TEST(ManagerRegistry, LookupsAndTheirMessages)
{
    cManagerCMM_Profile &m = registry();
    MessageCapture log;
    // An empty name is no error and logs nothing. The count of exactly 1 below also shows that
    // contains is silent and that a failed lookup logs once.
    EXPECT_FALSE(m.profile(QString()));
    EXPECT_TRUE(g_messages.isEmpty());
    EXPECT_FALSE(m.contains(QString()));
    EXPECT_FALSE(m.profile(QStringLiteral("+Nothing")));
    ASSERT_EQ(g_messages.size(), 1);
    EXPECT_EQ(g_messages[0], QStringLiteral("Profile:  \"+Nothing\" not found\n"));

    // without a GUI there are no screens: "*SCREEN0" is forced to sRGB with a warning
    g_messages.clear();
    m.registerDisplayProfiles();
    EXPECT_TRUE(g_messages.contains(QStringLiteral("Force Register *SCREEN0\n")));
    EXPECT_EQ(m.profile(QStringLiteral("*SCREEN0")), m.profile(QStringLiteral("*sRGB")));
    // A screen with no entry of its own falls back to the first screen's profile.
    EXPECT_EQ(m.profile(QStringLiteral("*SCREEN2")), m.profile(QStringLiteral("*SCREEN0")));
    EXPECT_EQ(cManagerCMM_Profile::displayProfileName(nullptr), QStringLiteral("*SCREEN0"));
}

TEST(ManagerRegistry, ReplacementSignals)
{
    cManagerCMM_Profile &m = registry();
    ChangeLog log(m);
    const cProfile::ptr_t a = managertest::adobeRGB(QStringLiteral("Replace A"));
    const cProfile::ptr_t b = managertest::adobeRGB(QStringLiteral("Replace B"));
    m.registerProfile(QStringLiteral("-Replace"), a);
    // Registering the object already held changes nothing and sends no signal; b is another
    // object, so it does, with the new profile first.
    m.registerProfile(QStringLiteral("-Replace"), a);
    EXPECT_TRUE(log.seen.empty());
    m.registerProfile(QStringLiteral("-Replace"), b);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].first, b);
    EXPECT_EQ(log.seen[0].second, a);

    // files: the same path twice gives one name and no signal; another file of that
    // description replaces the entry
    const QString first = g_env->dir.filePath(QStringLiteral("same-a.icc"));
    const QString second = g_env->dir.filePath(QStringLiteral("same-b.icc"));
    ASSERT_TRUE(managertest::saveProfile(managertest::adobeRGB(QStringLiteral("Same Text")), first));
    ASSERT_TRUE(managertest::saveProfile(managertest::adobeRGB(QStringLiteral("Same Text")), second));
    log.seen.clear();
    const QString name = m.registerFile(first, QLatin1Char('+'), 0);
    EXPECT_EQ(name, QStringLiteral("+Same Text"));
    const cProfile::ptr_t before = m.profile(name);
    EXPECT_EQ(m.registerFile(first, QLatin1Char('+'), 0), name);
    // The same pointer as before shows that the entry was left alone and not replaced by a fresh
    // load of the file.
    EXPECT_EQ(m.profile(name), before);
    EXPECT_TRUE(log.seen.empty());
    EXPECT_EQ(m.registerFile(second, QLatin1Char('+'), 0), name);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].second, before);
    EXPECT_NE(m.profile(name), before);
    EXPECT_TRUE(m.isModified());

    // a file of the wrong colour model or one that cannot be read registers nothing
    EXPECT_TRUE(m.registerFile(first, QLatin1Char('+'), 3).isEmpty());
    EXPECT_TRUE(m.registerFile(managertest::testdata(QStringLiteral("made/bad-truncated.icc")), QLatin1Char('+'), 0)
                    .isEmpty());
    EXPECT_TRUE(m.registerFile(QString(), QLatin1Char('+'), 0).isEmpty());
}

// A file of the wrong colour model is an error the user sees: it goes to the reporter the
// application sets (a message box there), once per refused file, and to stderr without one.
QStringList g_reportedErrors;

TEST(ManagerRegistry, WrongModelGoesToTheErrorReporter)
{
    cManagerCMM_Profile &m = registry();
    const QString path = g_env->dir.filePath(QStringLiteral("reported.icc"));
    ASSERT_TRUE(managertest::saveProfile(managertest::adobeRGB(QStringLiteral("Reported RGB")), path));
    g_reportedErrors.clear();
    // The lambda writes to a file-level list, so it needs no capture and stays valid however long
    // the reporter is set. The test still takes it off again, or refusals in later tests would
    // land in the list.
    cManagerCMM_Profile::setErrorReporter([](const QString &title, const QString &text) {
        g_reportedErrors << title + QStringLiteral(": ") + text;
    });
    EXPECT_TRUE(m.registerFile(path, QLatin1Char('+'), 3).isEmpty()) << "an RGB file where CMYK is asked";
    EXPECT_EQ(g_reportedErrors, QStringList{QStringLiteral("Import profile: Incompatible profile color space")});
    EXPECT_EQ(m.registerFile(path, QLatin1Char('+'), 2), QStringLiteral("+Reported RGB"));
    EXPECT_EQ(g_reportedErrors.size(), 1) << "a fitting file is no error";
    cManagerCMM_Profile::setErrorReporter(nullptr);
    EXPECT_TRUE(m.registerFile(path, QLatin1Char('+'), 1).isEmpty());
    EXPECT_EQ(g_reportedErrors.size(), 1) << "without a reporter the error goes to stderr only";
}

TEST(ManagerRegistry, WorkingProfilesAndSettings)
{
    cManagerCMM_Profile &m = registry();
    EXPECT_EQ(m.workingProfile(2), QStringLiteral("+Test Adobe RGB"));
    // Model 5, the indexed one, shares the RGB slot; 0 has no slot and gives an empty name.
    EXPECT_EQ(m.workingProfile(5), m.workingProfile(2));
    EXPECT_EQ(m.workingProfile(3), QStringLiteral("*CMYK")); // the setting names nothing registered
    EXPECT_EQ(m.workingProfile(1), QStringLiteral("*Gray_2.2"));
    EXPECT_EQ(m.workingProfile(4), QStringLiteral("*LabD65"));
    EXPECT_TRUE(m.workingProfile(0).isEmpty());
    EXPECT_EQ(m.action(2), 1);
    EXPECT_EQ(m.action(3), 0);
    EXPECT_EQ(m.askFlags(), 5);
    EXPECT_EQ(m.lastDir(), QStringLiteral("/some/folder"));
    EXPECT_EQ(cManagerCMM_Profile::defaultProfileName(5), QStringLiteral("*sRGB"));
    EXPECT_EQ(cManagerCMM_Profile::defaultProfileName(4), QStringLiteral("*LabD65"));

    const XFormOptions d = m.xformManager()->defaults();
    EXPECT_EQ(d.intent, 2);
    EXPECT_EQ(d.flags, qint32(cXForm::PreserveBlackPlane | cXForm::HighResPrecalc));
    EXPECT_EQ(d.proofIntent, 3);

    struct AskCase {
        const char *text;
        int flags;
    };
    // One unknown word makes the whole value 0 rather than dropping just that word. A single | at
    // the end is let through, while an empty part in front or a second | at the end also gives 0.
    for (const AskCase &c : {AskCase{"Missing|MismatchesInGroup", 5}, {"Missing|MismatchesInGroup|Bogus", 0},
                             {"Mismatches|", 2}, {"Mismatches||", 0}, {"", 0}, {"|Missing", 0}}) {
        g_env->settings.setValue(QStringLiteral("Profiles/Working/Ask"), QLatin1String(c.text));
        m.loadSettings();
        EXPECT_EQ(m.askFlags(), c.flags) << c.text;
    }
    // Written over a loaded intent of 2: the refused name leaves that value standing.
    g_env->settings.setValue(QStringLiteral("Profiles/XFrom/Intent"), QStringLiteral("icMaxEnumIntent"));
    m.loadSettings();
    EXPECT_EQ(m.xformManager()->defaults().intent, 2); // never a default no transform accepts
    // Now the other choices: perceptual is 0, UseBBC adds compensation, 128 gives NoPrecalc, and a
    // PreserveBlack of 3 adds no flag where 16 did.
    g_env->settings.setValue(QStringLiteral("Profiles/Working/ColorSpace_RGB/Key"), QStringLiteral("*sRGB"));
    g_env->settings.setValue(QStringLiteral("Profiles/XFrom/Intent"), QStringLiteral("icPerceptual"));
    g_env->settings.setValue(QStringLiteral("Profiles/XFrom/UseBBC"), true);
    g_env->settings.setValue(QStringLiteral("Profiles/XFrom/PreserveBlack"), 3);
    g_env->settings.setValue(QStringLiteral("Profiles/XFrom/Precalc"), 128);
    m.loadSettings();
    EXPECT_EQ(m.workingProfile(2), QStringLiteral("*sRGB"));
    EXPECT_EQ(m.xformManager()->defaults().intent, 0);
    EXPECT_EQ(m.xformManager()->defaults().flags, qint32(cXForm::BlackPointCompensation | cXForm::NoPrecalc));
    EXPECT_FALSE(m.isModified());
}

TEST(ManagerRegistry, ColorProcessingDecidesWhetherToConvert)
{
    cManagerCMM_Profile &m = registry();
    // Sets the working RGB profile here because the null-profile cases below depend on it,
    // whatever test ran before.
    g_env->settings.setValue(QStringLiteral("Profiles/Working/ColorSpace_RGB/Key"), QStringLiteral("*sRGB"));
    m.loadSettings();
    const cProfile::ptr_t srgb = m.profile(QStringLiteral("*sRGB"));
    const cProfile::ptr_t adobe = m.profile(QStringLiteral("+Test Adobe RGB"));
    const PixelFormat rgb8 = layout(0x1C, ChannelU8), rgb16 = layout(0x1C, ChannelU16), rgbf = layout(0x1C, ChannelF32);
    const PixelFormat grey16 = layout(0x2, ChannelU16), cmyka8 = layout(0x21E0, ChannelU8);
    const PixelFormat lab8 = layout(0xE00, ChannelU8);

    // The profiles decide, not the depth: going from 8 to 16 bits with one profile object needs no
    // colour conversion.
    EXPECT_FALSE(CreateColorProcessing(rgb8, srgb, rgb16, srgb));
    EXPECT_FALSE(CreateColorProcessing(rgb8, nullptr, rgb16, srgb)); // the working profile is that object
    EXPECT_FALSE(CreateColorProcessing(rgb8, nullptr, rgb16, nullptr));
    EXPECT_TRUE(CreateColorProcessing(grey16, nullptr, rgb8, nullptr)); // different models
    EXPECT_FALSE(CreateColorProcessing(layout(0x4000, ChannelU8), nullptr, rgb8, srgb)); // a mask only: no model
    // equal contents, distinct objects: converted
    EXPECT_TRUE(CreateColorProcessing(rgb8, srgb, rgb8, cProfile::createSRGB()));

    // Gives the class of the object made. typeid sees the real class only through a polymorphic
    // object, hence the dereference; a missing object gives void, so the comparison fails without
    // a null being dereferenced.
    auto type = [&](const PixelFormat &a, const cProfile::ptr_t &pa, const PixelFormat &b, const cProfile::ptr_t &pb)
        -> const std::type_info & {
        const cProcessing::ptr_t p = CreateColorProcessing(a, pa, b, pb);
        EXPECT_TRUE(p);
        if (!p)
            return typeid(void);
        const cProcessing &made = *p;
        return typeid(made);
    };
    // The template arguments are the codes of the source and target layouts. These 8- and 16-bit
    // pairs have a class of their own; float on either side, or a reversed channel order, goes to
    // cDefCMMProcessing.
    EXPECT_EQ(type(rgb8, srgb, rgb8, adobe), (typeid(tDefCMMProcessing<0x60019, 0x60019>)));
    EXPECT_EQ(type(grey16, nullptr, cmyka8, nullptr), (typeid(tDefCMMProcessing<0x5000A, 0x800A1>)));
    EXPECT_EQ(type(layout(0x601C, ChannelU8), srgb, lab8, nullptr), (typeid(tDefCMMProcessing<0x60019, 0x40019>)));
    EXPECT_EQ(type(rgb8, srgb, rgbf, adobe), typeid(cDefCMMProcessing));
    EXPECT_EQ(type(rgbf, srgb, rgb16, adobe), typeid(cDefCMMProcessing));
    PixelFormat bgr;
    // The order of the add calls is the channel order: 4, 3, 2 is RGB reversed and still gets a
    // conversion. The order 2, 4, 3 below is neither forward nor reversed and gets none.
    for (int id : {4, 3, 2})
        bgr.add(id, ChannelU8);
    EXPECT_EQ(type(bgr, srgb, rgb8, adobe), typeid(cDefCMMProcessing));

    // layouts without a code give no conversion (the mixed one with its message)
    PixelFormat mixed;
    mixed.add(2, ChannelU8);
    mixed.add(3, ChannelU16);
    mixed.add(4, ChannelU8);
    EXPECT_FALSE(CreateColorProcessing(mixed, srgb, rgb8, adobe));
    PixelFormat rbg;
    for (int id : {2, 4, 3})
        rbg.add(id, ChannelU8);
    EXPECT_FALSE(CreateColorProcessing(rbg, srgb, rgb8, adobe));
}

namespace {
// Sets one slot's "Key" after the slots were put back to their built-ins and returns the
// slot's working name (a refused key leaves the slot as it was).
QString workingAfterKey(cManagerCMM_Profile &m, const char *group, const char *key, int model)
{
    const QString prefix = QStringLiteral("Profiles/Working/");
    const char *const groups[] = {"ColorSpace_RGB", "ColorSpace_CMYK", "ColorSpace_Gray"};
    const char *const builtins[] = {"*sRGB", "*CMYK", "*Gray_2.2"};
    // Indexed shares a slot with RGB, so a key left there could decide the result in place of the
    // one under test.
    g_env->settings.remove(prefix + QStringLiteral("ColorSpace_Indexed"));
    for (int i = 0; i < 3; ++i)
        g_env->settings.setValue(prefix + QLatin1String(groups[i]) + QStringLiteral("/Key"), QLatin1String(builtins[i]));
    // The first load puts the slots back to known values, because a refused key leaves its slot as
    // it was. Without it, a refusal could show the profile of the call before instead of the
    // built-in.
    m.loadSettings();
    for (const char *g : groups)
        g_env->settings.remove(prefix + QLatin1String(g));
    g_env->settings.setValue(prefix + QLatin1String(group) + QStringLiteral("/Key"), QLatin1String(key));
    m.loadSettings();
    g_env->settings.remove(prefix + QLatin1String(group));
    return m.workingProfile(model);
}
} // namespace

TEST(ManagerRegistry, WorkingSlotsTakeOnlyProfilesOfTheirModel)
{
    cManagerCMM_Profile &m = registry();
    // A name registered with no profile behind it; a slot has to refuse it just as it refuses a
    // wrong model.
    m.registerProfile(QStringLiteral("-Test Nothing"), nullptr);
    // Makes sure the names exist: a key that named nothing would be refused as well, and the table
    // would then prove nothing about the kinds of profile.
    for (const char *name : {"+Test RGB Link", "+Test RGB Output Only", "+Test Abstract"})
        ASSERT_TRUE(m.contains(QLatin1String(name))) << name;
    // "+Test RGB Link" is a device link, "+Test RGB Output Only" has no way from RGB to the PCS
    struct Slot {
        const char *group;
        int model;
        const char *builtin;
        std::vector<const char *> taken, refused;
    };
    const Slot table[] = {
        {"ColorSpace_RGB", 2, "*sRGB", {"+Test Adobe RGB"},
         {"+Test RGB Link", "+Test RGB Output Only", "+Test Abstract", "*CMYK", "*Gray_1.8", "*Lab", "-Test Nothing"}},
        {"ColorSpace_Indexed", 5, "*sRGB", {"+Test Adobe RGB"}, {"*CMYK", "+Test RGB Link"}},
        {"ColorSpace_CMYK", 3, "*CMYK", {}, {"*sRGB", "*XYZ"}},
        {"ColorSpace_Gray", 1, "*Gray_2.2", {"*Gray_1.8"}, {"*sRGB", "*LabD65"}},
    };
    for (const Slot &slot : table) {
        for (const char *key : slot.taken)
            EXPECT_EQ(workingAfterKey(m, slot.group, key, slot.model), QLatin1String(key)) << slot.group;
        for (const char *key : slot.refused) {
            const QString working = workingAfterKey(m, slot.group, key, slot.model);
            EXPECT_EQ(working, QLatin1String(slot.builtin)) << slot.group << " " << key;
            // what a new document of the model gets: a profile of that model
            const cProfile::ptr_t p = m.profile(working);
            ASSERT_TRUE(p) << key;
            // An indexed document takes an RGB profile, so model 5 is compared as 2.
            EXPECT_EQ(ColorModelFromSignature(p->colorSpace()), slot.model == 5 ? 2 : slot.model) << key;
        }
    }
}
