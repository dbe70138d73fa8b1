// Profile pick lists: the registry's profiles for a combo box, by colour model, with working and
// display entries and, when the user allows it, the files of the system colour folder.
#include "cmm/manager/ColorModels.h"
#include "cmm/manager/ColorSettings.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "foundation/Locations.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

namespace Orvex::DataStorage {

using CMM::cProfile;

namespace {
QString tr(const char *text) { return QCoreApplication::translate("Profiles", text); }

// Models 2 and 5 share one label. An unknown model gives an empty string, which workingText takes
// as the sign to show the bare description.
QString modelLabel(int model)
{
    switch (model) {
    case 1: return tr("Grayscale");
    case 2:
    case 5: return tr("RGB");
    case 3: return tr("CMYK");
    default: return QString();
    }
}

// A null profile is allowed and contributes an empty description, so a labelled model still gets
// its entry.
QString workingText(int model, const cProfile::ptr_t &p)
{
    const QString desc = p ? p->description() : QString();
    const QString label = modelLabel(model);
    return label.isEmpty() ? desc : tr("Working %1 - %2").arg(label, desc);
}

QString itemText(const QString &name, const cProfile::ptr_t &p)
{
    const int at = name.indexOf(QLatin1String("*SCREEN"));
    if (at >= 0) {
        // Only the one character after the seven of "*SCREEN" is read, and the shown number is one
        // higher: "*SCREEN1" becomes Display2. A missing character counts as 0, and a non-digit
        // gives -1, which is raised to 0, so both show Display1.
        const int digit = at + 7 < name.size() ? name.at(at + 7).digitValue() : 0;
        return tr("Display%1 - %2").arg(std::max(digit, 0) + 1).arg(p->description());
    }
    return p->description();
}

// Sort rank of the all-models list: model 4 first, then RGB, then CMYK, then the rest.
int groupOf(int model) { return model == 4 ? 0 : (model == 2 ? 1 : (model == 3 ? 2 : 3)); }

struct sItem {
    QString text, name, path;
    int model = 0;
};

// Separators between runs of another prefix (or, in the all-models list, another model).
class cListFiller
{
public:
    explicit cListFiller(std::vector<cManagerCMM_Profile::sPickEntry> &l) : list(l) {}
    void add(const QString &text, const QString &name, const QString &path, QChar prefix, int model)
    {
        // The flag belongs to the entry that opens a new run, so the first entry never has it.
        // Single-model lists pass -1 as the model throughout, which leaves the prefix alone to
        // decide.
        const bool separator = !list.empty() && (prefix != lastPrefix || model != lastModel);
        list.push_back({text, name, path, separator});
        lastPrefix = prefix;
        lastModel = model;
    }
    std::vector<cManagerCMM_Profile::sPickEntry> &list;
    QChar lastPrefix = QChar(0);
    int lastModel = -1;
};

// Files of the system colour folder not registered yet, of the model (0: any of 1..4).
std::vector<sItem> systemFolderItems(cManagerCMM_Profile &manager, int model)
{
    std::vector<sItem> items;
    for (const QString &path : Locations::expandAll(Locations::ColorProfiles, u"*.icm;*.icc")) {
        // Every matching file is loaded on each call, because colour space and description come
        // from its content; a file that fails to load is skipped.
        cProfile::ptr_t p(new cProfile);
        if (!p->loadFile(path))
            continue;
        const int m = CMM::ColorModelFromSignature(p->colorSpace());
        if (model ? m != model : (m < 1 || m > 4))
            continue;
        // The name is built from the description, not from the file name, and a file whose name
        // the manager already knows is dropped so that it is not listed twice. The path stays with
        // the item because pickedProfile needs it to register the file.
        const QString name = QLatin1Char('~') + p->description();
        if (manager.profile(name))
            continue;
        items.push_back({p->description(), name, path, m});
    }
    return items;
}
} // namespace

std::vector<cManagerCMM_Profile::sPickEntry> cManagerCMM_Profile::pickList(int model, bool withWorking,
                                                                          bool withDisplay)
{
    std::vector<sPickEntry> list;
    // Held until the return, since the registry and the working entries are walked below. The
    // mutex is recursive, so member functions called meanwhile may lock it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(mutex());
    const bool dynamic = SettingsGroupRO(colorSettingsGroup(QStringLiteral("Profiles")))
                             .value(QStringLiteral("DynamicProfiles"), false)
                             .toBool();
    cListFiller fill(list);
    // a working entry counts as having no prefix, so a separator always follows it
    const QChar workingPrefix(0);

    if (model != 0) {
        if (withWorking) {
            const QString name = workingProfile(model);
            fill.add(workingText(model, profile(name)), name, QString(), workingPrefix, -1);
        }
        // Entries keep the registry's order here; nothing is sorted. Names must not be empty, as
        // their first character is read as the prefix.
        for (const sProfileEntry &e : *m_registry) {
            if (!e.profile)
                continue;
            if (e.name.startsWith(QLatin1Char('~')) && !dynamic)
                continue;
            if (e.name.contains(QLatin1String("*SCREEN")) && !withDisplay)
                continue;
            if (CMM::ColorModelFromSignature(e.profile->colorSpace()) != model)
                continue;
            fill.add(itemText(e.name, e.profile), e.name, QString(), e.name.at(0), -1);
        }
        if (dynamic)
            for (const sItem &item : systemFolderItems(*this, model))
                fill.add(item.text, item.name, item.path, item.name.at(0), -1);
        return list;
    }

    // Working entries carry model -1 while the items after them carry 1 to 4, so a separator falls
    // between the two blocks. Display entries are left out of this list whatever withDisplay says.
    if (withWorking)
        for (const sWorking &w : m_working)
            fill.add(workingText(w.model, profile(w.name)), w.name, QString(), workingPrefix, -1);
    std::vector<sItem> items;
    for (const sProfileEntry &e : *m_registry) {
        if (!e.profile)
            continue;
        if ((e.name.startsWith(QLatin1Char('~')) && !dynamic) || e.name.contains(QLatin1String("*SCREEN")))
            continue;
        const int m = CMM::ColorModelFromSignature(e.profile->colorSpace());
        if (m < 1 || m > 4)
            continue;
        items.push_back({e.profile->description(), e.name, QString(), m});
    }
    if (dynamic)
        for (sItem &item : systemFolderItems(*this, 0))
            items.push_back(std::move(item));
    // Names begin with their prefix character, so sorting by name within a group also keeps equal
    // prefixes together, and each prefix run gets just one separator. Being stable, the sort
    // leaves registry entries ahead of folder files of the same name.
    std::stable_sort(items.begin(), items.end(), [](const sItem &a, const sItem &b) {
        const int ga = groupOf(a.model), gb = groupOf(b.model);
        return ga != gb ? ga < gb : a.name < b.name;
    });
    for (const sItem &item : items)
        fill.add(item.text, item.name, item.path, item.name.at(0), item.model);
    return list;
}

cProfile::ptr_t cManagerCMM_Profile::pickedProfile(const QString &name, const QString &path)
{
    if (name.isEmpty())
        return nullptr;
    // The registry is asked first, so a file registered since the list was made is not registered
    // again. Only an unknown '~' name with a path leads to registration, and the profile is then
    // looked up under the name registerFile returns.
    if (cProfile::ptr_t p = profile(name))
        return p;
    if (name.startsWith(QLatin1Char('~'))) {
        if (!path.isEmpty())
            return profile(registerFile(path, QLatin1Char('~'), 0));
    }
    return nullptr;
}

} // namespace Orvex::DataStorage
