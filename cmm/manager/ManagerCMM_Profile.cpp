/*
 * Keeps the process-wide registry of colour profiles by name, plus the working profiles and the
 * actions chosen for them. The first instance() call fills it in a fixed order: built-in profiles,
 * profile files, then settings, which may only name what is already registered; screens are added
 * once a GUI application exists. Replacing a registered profile emits ProfileChanged, which
 * reaches the transform cache directly. One recursive mutex guards the registry, because these
 * steps call one another while holding it.
 */
#include "cmm/manager/ManagerCMM_Profile.h"

#include "cmm/engine/CmmLog.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/ToneCurve.h"
#include "cmm/manager/ColorModels.h"
#include "cmm/manager/ColorSettings.h"
#include "cmm/manager/ManagerCMM_XForm.h"
#include "cmm/manager/ProcessingFactory.h"
#include "cmm/manager/ProfileRoles.h"
#include "foundation/Locations.h"
#include "foundation/SettingsXML.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace Orvex::CMM {
// Registration under these names lets the types travel in queued signals and QVariant; instance()
// does it once, before the manager exists.
void registerCmmMetaTypes()
{
    qRegisterMetaType<sCIELab>("Orvex::CMM::sCIELab");
    qRegisterMetaType<cProfile::ptr_t>("Orvex::CMM::cProfile::ptr_t");
    qRegisterMetaType<cXForm::ptr_t>("Orvex::CMM::cXForm::ptr_t");
}
} // namespace Orvex::CMM

namespace Orvex::DataStorage {

using CMM::cProfile;

namespace {
// All guarded by the registry mutex.
bool g_metaTypes = false;
// Raised before the work it stands for begins, so a nested instance() call during that work does
// not start it again.
bool g_initialised = false;
bool g_displaysRegistered = false;
bool g_destroyed = false;

// The curve has 256 entries and a single parameter, the gamma; white is 6504 K. If the curve
// cannot be built the result is null, and initialise() then registers the name with a null
// profile.
cProfile::ptr_t grayGamma(float gamma, const char *desc)
{
    CMM::sxyY white;
    CMM::WhitePointFromTemp(6504, white);
    CMM::sToneCurve curve;
    const float params[1] = {gamma};
    if (!CMM::buildParametricCurve(curve, 256, 1, params))
        return nullptr;
    cProfile::ptr_t p = cProfile::createGray(&white, &curve);
    if (p)
        p->setText(CMM::sig("desc"), QString::fromLatin1(desc));
    return p;
}

cProfile::ptr_t labProfile(bool d50)
{
    CMM::sxyY white;
    if (d50)
        white = CMM::XYZ2xyY(CMM::kD50);
    else
        CMM::WhitePointFromTemp(6504, white);
    return cProfile::createLab(&white);
}

std::atomic<cManagerCMM_Profile::ErrorReporter> g_errorReporter{nullptr};

void showIncompatible()
{
    const QString title = QCoreApplication::translate("Profiles", "Import profile");
    const QString text = QCoreApplication::translate("Profiles", "Incompatible profile color space");
    // Loaded once into a local, so the pointer tested is the pointer called even if another thread
    // changes the reporter in between.
    if (const cManagerCMM_Profile::ErrorReporter report = g_errorReporter.load())
        report(title, text);
    else
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
}
} // namespace

void cManagerCMM_Profile::setErrorReporter(ErrorReporter reporter) { g_errorReporter = reporter; }

// The destructor body runs before the manager member is destroyed, so from the start of that
// teardown instance() returns null instead of a dying object.
struct sManagerHolder {
    cManagerCMM_Profile manager;
    ~sManagerHolder() { g_destroyed = true; }
};

// Recursive because instance() holds it while the constructor, registerProfile and loadSettings
// lock it again on the same thread. It is first used before the holder is made.
std::recursive_mutex &cManagerCMM_Profile::mutex()
{
    static std::recursive_mutex m;
    return m;
}

cManagerCMM_Profile *cManagerCMM_Profile::instance()
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    if (!g_metaTypes) {
        g_metaTypes = true;
        CMM::registerCmmMetaTypes();
    }
    if (g_destroyed)
        return nullptr;
    static sManagerHolder holder;
    cManagerCMM_Profile *m = &holder.manager;
    if (!g_initialised) {
        g_initialised = true;
        m->initialise();
    }
    QCoreApplication *app = QCoreApplication::instance();
    // Screens can be listed only with a GUI application and are read on its thread. Until a call
    // meets both conditions the flag stays down, so a later call tries again.
    if (!g_displaysRegistered && qobject_cast<QGuiApplication *>(app) && QThread::currentThread() == app->thread()) {
        g_displaysRegistered = true;
        m->registerDisplayProfiles();
    }
    return m;
}

// Slots of both arrays are 0 for RGB, 1 for CMYK and 2 for Gray, the order slotOf() returns.
cManagerCMM_Profile::cManagerCMM_Profile()
    : m_registry(new QMap<QString, sProfileEntry>),
      m_working{{2, QStringLiteral("*sRGB")}, {3, QStringLiteral("*CMYK")}, {1, QStringLiteral("*Gray_2.2")}},
      m_actions{{2, 0}, {3, 0}, {1, 0}}
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    m_xforms = new cManagerCMM_XForm;
    // Direct: the cache follows a replacement before the registering call returns, whichever
    // thread made it (the cache takes the recursive mutex itself). A replaced object that still
    // stands for a built-in name (the "*sRGB" a screen without a profile of its own showed) is
    // not replaced: the cache would rewrite every transform of that working space.
    connect(
        this, &cManagerCMM_Profile::ProfileChanged, m_xforms,
        [this](cProfile::ptr_t rNewProfile, cProfile::ptr_t rOldProfile) {
            if (!namesBuiltIn(rOldProfile))
                m_xforms->ProfileChanged(std::move(rNewProfile), std::move(rOldProfile));
        },
        Qt::DirectConnection);
}

cManagerCMM_Profile::~cManagerCMM_Profile()
{
    delete m_xforms;
    delete m_registry;
}

void cManagerCMM_Profile::initialise()
{
    // Built-ins come first, as later steps and the screens rely on "*sRGB" and the other default
    // names being present.
    registerProfile(QStringLiteral("*XYZ"), cProfile::createXYZ());
    registerProfile(QStringLiteral("*sRGB"), cProfile::createSRGB());
    registerProfile(QStringLiteral("*CMYK"), cProfile::loadBuiltinCMYK());
    registerProfile(QStringLiteral("*Lab"), labProfile(true));
    registerProfile(QStringLiteral("*LabD65"), labProfile(false));
    registerProfile(QStringLiteral("*Gray_1.8"), grayGamma(1.8f, "Gray Gamma 1.8"));
    registerProfile(QStringLiteral("*Gray_2.2"), grayGamma(2.2f, "Gray Gamma 2.2"));

    for (const QString &path : Locations::expandAll(Locations::UserPresets, u"Profiles/*.icc"))
        registerFile(path, QLatin1Char('+'), 0);

    {
        SettingsXML external(Locations::locate(Locations::UserPresets, QStringLiteral("Profiles/external.db")), true);
        const SettingsGroupRO group(&external, QStringLiteral("profiles"));
        for (const QString &key : group.childKeys()) {
            // Entries whose file has gone are passed over here; registerFile would log each of
            // them as a critical error.
            const QString path = group.value(key).toString();
            if (!path.isEmpty() && QFileInfo(path).isFile())
                registerFile(path, QLatin1Char(':'), 0);
        }
    }
    // Must follow the registrations: it accepts a working profile only if its name is in the
    // registry. It also clears the modified flag that registerFile raised for the files above.
    loadSettings();
    installColorProcessingFactory();
}

// Indexed colour shares slot 0 with RGB, since its palette works with an RGB profile. Lab and
// unknown models have no slot and give -1, which callers must test before indexing.
int cManagerCMM_Profile::slotOf(int model) const
{
    switch (model) {
    case 1: return 2;
    case 2:
    case 5: return 0;
    case 3: return 1;
    default: return -1;
    }
}

cProfile::ptr_t cManagerCMM_Profile::profile(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(mutex());
    const auto it = m_registry->constFind(name);
    if (it != m_registry->constEnd())
        return it->profile;
    // Index 7 is the first digit after "*SCREEN". An unregistered "*SCREEN2" is looked up again as
    // "*SCREEN0", while "*SCREEN0" itself fails this test, which keeps the recursion to one step.
    if (name.startsWith(QLatin1Char('*')) && name.contains(QLatin1String("*SCREEN"))
        && (name.size() < 8 || name.at(7) != QLatin1Char('0')))
        return profile(QStringLiteral("*SCREEN0"));
    // A '~' name is matched by its text: "~Foo" first tries the key ":Foo", then the first '*' or
    // '-' entry, in key order, whose description is "Foo". Finding nothing gives null without a
    // log message.
    if (name.startsWith(QLatin1Char('~'))) {
        const QString external = QLatin1Char(':') + name.mid(1);
        const auto ext = m_registry->constFind(external);
        if (ext != m_registry->constEnd())
            return ext->profile;
        const QString text = name.mid(1);
        for (const sProfileEntry &e : *m_registry) {
            if (!e.profile || !(e.name.startsWith(QLatin1Char('*')) || e.name.startsWith(QLatin1Char('-'))))
                continue;
            if (e.profile->description() == text)
                return e.profile;
        }
        return nullptr;
    }
    qCCritical(CMM::logCategory) << "Profile: " << name << "not found\n";
    return nullptr;
}

// Compares object identity, not content, and looks at the names as they stand now. During
// ProfileChanged the replaced entry already holds the new profile, so a hit means another '*' name
// still uses the old one.
bool cManagerCMM_Profile::namesBuiltIn(const cProfile::ptr_t &profile) const
{
    if (!profile)
        return false;
    std::lock_guard<std::recursive_mutex> lock(mutex());
    for (auto it = m_registry->constBegin(); it != m_registry->constEnd(); ++it)
        if (it->profile == profile && it->name.startsWith(QLatin1Char('*')))
            return true;
    return false;
}

bool cManagerCMM_Profile::contains(const QString &name)
{
    if (name.isEmpty())
        return false;
    std::lock_guard<std::recursive_mutex> lock(mutex());
    return m_registry->contains(name);
}

QStringList cManagerCMM_Profile::names()
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    return m_registry->keys();
}

// A first registration and a repeat of the same object are silent; only a different object under a
// known name emits ProfileChanged. The path of an existing entry is left alone.
void cManagerCMM_Profile::registerProfile(const QString &name, cProfile::ptr_t profile)
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    auto it = m_registry->find(name);
    if (it == m_registry->end()) {
        m_registry->insert(name, sProfileEntry{name, std::move(profile), QString()});
        return;
    }
    if (it->profile == profile)
        return;
    cProfile::ptr_t old = it->profile;
    // The entry changes before the signal, because the connected handler calls namesBuiltIn() on
    // the old object and would otherwise find it under this very name.
    it->profile = profile;
    emit ProfileChanged(profile, old);
}

// Returns the registered name, or an empty string when the path is empty, the file does not load
// or its model differs from requiredModel; 0 accepts any model. The file is read before this
// method takes the lock.
QString cManagerCMM_Profile::registerFile(const QString &path, QChar prefix, int requiredModel)
{
    if (path.isEmpty())
        return QString();
    cProfile::ptr_t p(new cProfile);
    if (!p->loadFile(path)) {
        qCCritical(CMM::logCategory) << "Profile: " << path << "not found\n";
        return QString();
    }
    if (requiredModel != 0 && requiredModel != CMM::ColorModelFromSignature(p->colorSpace())) {
        showIncompatible();
        return QString();
    }
    // The name comes from the profile's description, not its file name, so two files with the same
    // description and prefix share one entry and the later one replaces the earlier.
    const QString name = prefixedName(p, prefix);
    const bool system = prefix == QLatin1Char('~');
    std::lock_guard<std::recursive_mutex> lock(mutex());
    auto it = m_registry->find(name);
    if (it == m_registry->end()) {
        m_registry->insert(name, sProfileEntry{name, p, path});
        if (!system)
            m_modified = true;
        return name;
    }
    // The same file again keeps the object already registered, so transforms built on it stay
    // valid and no signal is sent.
    if (it->path == path)
        return name;
    if (!system)
        m_modified = true;
    cProfile::ptr_t old = it->profile;
    it->profile = p;
    it->path = path;
    emit ProfileChanged(p, old);
    return name;
}

QString cManagerCMM_Profile::prefixedName(const cProfile::ptr_t &profile, QChar prefix)
{
    return QString(prefix) + (profile ? profile->description() : QString());
}

// Lab is fixed and cannot be set; models without a slot give an empty name.
QString cManagerCMM_Profile::workingProfile(int model) const
{
    if (model == 4)
        return QStringLiteral("*LabD65");
    const int s = slotOf(model);
    return s < 0 ? QString() : m_working[s].name;
}

QString cManagerCMM_Profile::defaultProfileName(int model)
{
    switch (model) {
    case 1: return QStringLiteral("*Gray_2.2");
    case 2:
    case 5: return QStringLiteral("*sRGB");
    case 3: return QStringLiteral("*CMYK");
    case 4: return QStringLiteral("*LabD65");
    default: return QString();
    }
}

// 0 keeps an embedded profile and 1 converts to the working one; models without a slot count as 0.
int cManagerCMM_Profile::action(int model) const
{
    const int s = slotOf(model);
    return s < 0 ? 0 : m_actions[s].action;
}

void cManagerCMM_Profile::loadSettings()
{
    std::lock_guard<std::recursive_mutex> lock(mutex());
    m_modified = false;
    m_xforms->loadSettings();
    const SettingsGroupRO profiles(colorSettingsGroup(QStringLiteral("Profiles")));
    const SettingsGroupRO working(profiles, QStringLiteral("Working"));
    // The position in this array is the model number, so "ColorSpace_CMYK" at index 3 is model 3.
    // Unknown, LAB and Count are recognised but then skipped, as they have no working slot.
    static const char *const kSpaces[] = {"ColorSpace_Unknown", "ColorSpace_Gray", "ColorSpace_RGB",
                                          "ColorSpace_CMYK",    "ColorSpace_LAB",  "ColorSpace_Indexed",
                                          "ColorSpace_Count"};
    for (const QString &child : working.childGroups()) {
        int model = -1;
        for (int m = 0; m < 7; ++m)
            if (child == QLatin1String(kSpaces[m]))
                model = m;
        if (model != 1 && model != 2 && model != 3 && model != 5)
            continue;
        const int s = slotOf(model);
        const SettingsGroupRO group(working, child);
        const QString key = group.value(QStringLiteral("Key"), defaultProfileName(model)).toString();
        // a name standing for no profile of the slot's model would give new documents and
        // unprofiled planes a profile their pixels cannot go through
        if (contains(key) && profileServesModel(profile(key).get(), model == 5 ? 2 : model))
            m_working[s].name = key;
        // Any other text, or none, leaves the slot's action as it was.
        const QString action = group.value(QStringLiteral("Action")).toString();
        if (action == QLatin1String("PreserveEmbedded"))
            m_actions[s].action = 0;
        else if (action == QLatin1String("ConvertToWorking"))
            m_actions[s].action = 1;
    }
    const QString ask = working.value(QStringLiteral("Ask")).toString();
    qint32 flags = 0;
    if (!ask.isEmpty()) {
        QStringList parts = ask.split(QLatin1Char('|'));
        // One trailing separator is tolerated: "Missing|" splits into "Missing" and an empty part,
        // which would otherwise count as unknown and clear the flags.
        if (parts.size() > 1 && parts.last().isEmpty())
            parts.removeLast();
        for (const QString &part : parts) {
            if (part == QLatin1String("Missing"))
                flags |= 1;
            else if (part == QLatin1String("Mismatches"))
                flags |= 2;
            else if (part == QLatin1String("MismatchesInGroup"))
                flags |= 4;
            else {
                // One unknown word voids the whole setting: "Missing|Mismatches" gives 1 | 2 = 3,
                // but "Missing|Other" gives 0.
                flags = 0;
                break;
            }
        }
    }
    m_ask = flags;
    m_lastDir = profiles.value(QStringLiteral("LastDir")).toString();
}

} // namespace Orvex::DataStorage
