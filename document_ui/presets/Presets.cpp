#include "document_ui/presets/Presets.h"

#include "foundation/Locations.h"
#include "foundation/LogCategories.h"
#include "foundation/SettingsArray.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsXML.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

namespace Orvex::Document {

namespace {

const QString kArray = QStringLiteral("presets");
const QString kName = QStringLiteral("Name");
const QString kData = QStringLiteral("PresetData");

bool isBuiltinKey(const QString& key)
{
    return key.startsWith(QLatin1Char('.'));
}

// The first element name of the document, without reading further.
QString rootElement(QFile& file)
{
    QXmlStreamReader reader(&file);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name().toString();
    }
    return {};
}

// The positions (number - 1) of the elements that are there, up to the stored "size", ascending
// and each once: an element numbered near a hostile size made a loop over every number below
// it (2000 million steps), though only the elements there hold a name.
std::vector<int> elementPositions(const SettingsArrayRO& array)
{
    std::vector<int> positions;
    for (const QString& group : array.childGroups()) {
        bool ok = false;
        const int n = group.toInt(&ok);
        if (ok && n >= 1 && n <= array.size())
            positions.push_back(n - 1);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

// The parameters of one element: under "PresetData" in the files the list itself writes (user
// and built-in files), beside the name in exchange files. Either may be imported.
void loadElement(Presets::Preset& preset, const SettingsArrayRO& element)
{
    const SettingsGroupRO data(element, kData);
    if (data.exists())
        preset.load(data);
    else
        preset.load(element);
}

} // namespace

Presets::Presets(const char* name) : name_(QString::fromLatin1(name)) {}

Presets::~Presets()
{
    QMutexLocker lock(&mutex_);
    if (modified_)
        saveFile();
}

QString Presets::filePath(bool builtin) const
{
    if (!builtin)
        return userFilePath();
    if (!builtinPath_.isEmpty())
        return builtinPath_;
    return Locations::locate(Locations::OrvexPresets, name_ + QStringLiteral(".presets"));
}

QString Presets::userFilePath() const
{
    if (!userPath_.isEmpty())
        return userPath_;
    return Locations::locate(Locations::UserPresets, name_ + QStringLiteral(".presets"));
}

std::unique_ptr<SettingsXML> Presets::openFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > kMaxFileBytes)
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || rootElement(file) != QLatin1String("Orvex"))
        return nullptr;
    file.close();
    auto store = std::make_unique<SettingsXML>(path, true);
    if (store->status() != 0)
        return nullptr;
    return store;
}

void Presets::loadFile(bool builtin)
{
    const QString path = filePath(builtin);
    std::unique_ptr<SettingsXML> store = openFile(path);
    if (!builtin) {
        // A user file that is there but was not read (too long, damaged, not ours) still holds
        // the user's presets as far as we know; saving the list over it would lose them.
        const QFileInfo info(path);
        unreadUserFile_ = !store && info.exists() && info.size() > 0 ? path : QString();
    }
    if (store)
        loadFrom(*store, builtin);
}

bool Presets::userFileUnread() const
{
    const QString path = userFilePath();
    return !unreadUserFile_.isEmpty() && path == unreadUserFile_ && QFileInfo::exists(path);
}

void Presets::loadFrom(ISettings& store, bool builtin)
{
    if (store.status() != 0)
        return;
    QMutexLocker lock(&mutex_);
    const SettingsGroupRO group(&store, groupName());
    SettingsArrayRO array(group, kArray);
    for (const int i : elementPositions(array)) {
        array.setIndex(i);
        QString key = array.value(kName).toString();
        if (key.isEmpty())
            continue;
        if (builtin)
            key.prepend(QLatin1Char('.'));
        Preset::ptr_t preset = createPreset();
        loadElement(*preset, array);
        if (preset->isDefault() || presets_.count(key))
            continue;
        presets_.emplace(key, preset);
    }
}

void Presets::saveFile()
{
    if (userFileUnread()) {
        // Kept modified: once the user moves the file away, a later save writes the list.
        QMutexLocker lock(&mutex_);
        modified_ = true;
        qCWarning(kernelLogCategory, "Presets::saveFile(%s): the file could not be read, so it is left as it was",
                  qUtf8Printable(userFilePath()));
        return;
    }
    SettingsXML store(userFilePath(), false);
    {
        QMutexLocker lock(&mutex_);
        SettingsGroupRW group(&store, groupName());
        for (const QString& key : group.allKeys())
            group.remove(key);
        if (!presets_.empty()) {
            SettingsArrayRW array(group, kArray, -1);
            int element = 0;
            for (const auto& [key, preset] : presets_) {
                if (isBuiltinKey(key))
                    continue;
                array.setIndex(element++);
                if (preset->isDefault())
                    continue;
                array.setValue(kName, key);
                SettingsGroupRW data(array, kData);
                preset->save(data);
            }
        } else {
            group.setValue(kArray + QStringLiteral("/size"), 0);
        }
        modified_ = false;
    }
    // A list of built-in presets alone still writes its (empty) array.
    if (!store.contains(groupName() + QStringLiteral("/presets/size")))
        store.setValue(groupName() + QStringLiteral("/presets/size"), 0);
    store.sync();
    // A save that failed leaves the list modified, so that the next save (at the latest the one at
    // exit) tries again instead of dropping the user's presets.
    if (store.status() != 0) {
        QMutexLocker lock(&mutex_);
        modified_ = true;
    }
}

void Presets::SaveIfChanged()
{
    QMutexLocker lock(&mutex_);
    if (modified_)
        saveFile();
}

void Presets::exportTo(ISettings& store, const QStringList& names)
{
    if (!store.isWritable())
        return;
    QMutexLocker lock(&mutex_);
    SettingsGroupRW group(&store, groupName());
    for (const QString& key : group.allKeys())
        group.remove(key);
    if (presets_.empty())
        return;
    SettingsArrayRW array(group, kArray, -1);
    int element = 0;
    for (const QString& name : names) {
        const auto it = presets_.find(name);
        if (it == presets_.end())
            continue;
        array.setIndex(element++);
        array.setValue(kName, name);
        it->second->save(array);
    }
}

bool Presets::listNames(ISettings& store, QStringList& names)
{
    if (store.status() != 0)
        return false;
    const SettingsGroupRO group(&store, groupName());
    SettingsArrayRO array(group, kArray);
    for (const int i : elementPositions(array)) {
        array.setIndex(i);
        const QString name = array.value(kName).toString();
        if (!name.isEmpty())
            names.append(name);
    }
    return array.size() > 0;
}

void Presets::importFrom(ISettings& store, const QStringList& names, bool replace, bool deleteAll)
{
    if (store.status() != 0)
        return;
    QMutexLocker lock(&mutex_);
    if (deleteAll) {
        for (auto it = presets_.begin(); it != presets_.end();)
            it = isBuiltinKey(it->first) ? std::next(it) : presets_.erase(it);
    }
    const SettingsGroupRO group(&store, groupName());
    SettingsArrayRO array(group, kArray);
    const std::vector<int> positions = elementPositions(array);
    const QSet<QString> wanted(names.begin(), names.end());
    // The first free suffix found for each name: keys are only added while renaming (replacing
    // is the other branch), so the suffixes below it stay taken and the next search starts there
    // (a file of thousands of one name searched from 1 each time, in time of their square).
    QHash<QString, int> freeSuffix;
    for (const int i : positions) {
        array.setIndex(i);
        QString name = array.value(kName).toString();
        if (name.isEmpty() || !wanted.contains(name))
            continue;
        const auto existing = presets_.find(name);
        if (existing != presets_.end()) {
            if (replace) {
                loadElement(*existing->second, array);
                if (existing->second->isDefault())
                    presets_.erase(existing);
                continue;
            }
            name = freeName(name, freeSuffix[name]);
        }
        Preset::ptr_t preset = createPreset();
        loadElement(*preset, array);
        if (!preset->isDefault())
            presets_.emplace(name, preset);
    }
    modified_ = true;
    emit changed(QString(), 0);
}

QString Presets::freeName(const QString& base, int& suffix) const
{
    suffix = std::max(suffix, 1);
    QString name;
    // one pass: a "%2" inside the name is text, not a place for the number
    while (presets_.count(name = QStringLiteral("%1%2").arg(base, QString::number(suffix))))
        ++suffix;
    return name;
}

void Presets::remove(const QString& key)
{
    bool erased = false;
    {
        QMutexLocker lock(&mutex_);
        erased = presets_.erase(key) > 0;
        if (erased)
            modified_ = true;
    }
    if (erased)
        emit changed(key, 2);
}

QString Presets::FindPresetName(const Preset* preset)
{
    if (preset->isDefault())
        return QStringLiteral("Default");
    QMutexLocker lock(&mutex_);
    for (const auto& [key, stored] : presets_) {
        if (stored->isEqual(preset))
            return key;
    }
    return QStringLiteral("Custom");
}

QString Presets::newCustomName()
{
    const QString custom = QCoreApplication::translate("DocumentFilters", "Custom");
    QString name;
    do {
        name = QStringLiteral("%1_%2").arg(custom).arg(customCounter++);
    } while (presets_.count(name));
    return name;
}

void Presets::store(const QString& key, const Preset::ptr_t& preset)
{
    QMutexLocker lock(&mutex_);
    presets_[key] = preset;
    modified_ = true;
}

Presets::Preset::ptr_t Presets::find(const QString& key) const
{
    const auto it = presets_.find(key);
    return it == presets_.end() ? Preset::ptr_t() : it->second;
}

} // namespace Orvex::Document
