#pragma once
// Presets: the named parameter sets of one adjustment panel class, shared by every open panel of
// that class. The built-in presets come from "<name>.presets" in the installed "Presets" folder
// (keys get a leading "."), the user's from the file of that name in the user's presets folder.
// The files are XML settings documents: group "<name>Preset", array "presets", each element a
// "Name" and the parameters (under "PresetData" in the list's own files, beside "Name" in
// exchange files written by exportTo).
//
// A preset equal to the defaults never enters the list. "Default" and "Custom" are the
// selector's words and never keys. Files are read only when they are at most kMaxFileBytes long
// and their root element is "Orvex"; anything else holds nothing for a list. The user file is
// rewritten through "<file>.tmp", which replaces it only when complete, and never when the
// loaded user file was there but refused: the presets in it were not read.
//
// GUI thread; a recursive mutex guards the map and the file writes.

#include "foundation/RefCounted.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

namespace Orvex {
class ISettings;
class SettingsGroupRO;
class SettingsGroupRW;
class SettingsXML;
} // namespace Orvex

namespace Orvex::Document {

class Presets : public QObject
{
    Q_OBJECT

public:
    struct Preset : public RefCounted<MultiThreadedLocks>
    {
        using ptr_t = RefPtr<Preset>;
        ~Preset() override = default;
        virtual void save(SettingsGroupRW& group) const = 0;
        virtual void load(const SettingsGroupRO& group) = 0;
        virtual bool isDefault() const = 0;
        virtual bool isEqual(const Preset* other) const = 0;
    };
    using Map = std::map<QString, Preset::ptr_t>;

    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

    explicit Presets(const char* name);
    ~Presets() override;

    virtual Preset::ptr_t createPreset() const = 0;

    const QString& name() const { return name_; }
    QString groupName() const { return QStringLiteral("%1Preset").arg(name_); }

    QString filePath(bool builtin) const;
    QString userFilePath() const;
    // Another user file (tests, hosts with their own folders); empty keeps the located one.
    void setUserFilePath(const QString& path) { userPath_ = path; }
    void setBuiltinFilePath(const QString& path) { builtinPath_ = path; }

    void loadFile(bool builtin);
    void loadFrom(ISettings& store, bool builtin);
    void saveFile();
    void SaveIfChanged();
    void saveIfModified() { SaveIfChanged(); }
    void exportTo(ISettings& store, const QStringList& names);
    bool listNames(ISettings& store, QStringList& names);
    void importFrom(ISettings& store, const QStringList& names, bool replace, bool deleteAll);
    void remove(const QString& key);
    QString FindPresetName(const Preset* preset);
    // "Default", the first stored key whose preset is equal, else "Custom".
    QString matchingName(const Preset* preset) { return FindPresetName(preset); }
    QString newCustomName();
    void store(const QString& key, const Preset::ptr_t& preset);

    // Lookups of the panels: the preset of a key or null; the map in key order.
    Preset::ptr_t find(const QString& key) const;
    const Map& presets() const { return presets_; }
    bool isModified() const { return modified_; }
    // The user file was there when loaded but could not be read, and still is: saves leave it.
    bool userFileUnread() const;

    // An XML store of a presets file, or null when the file is missing, longer than
    // kMaxFileBytes, unreadable or rooted in anything but "Orvex".
    static std::unique_ptr<SettingsXML> openFile(const QString& path);

signals:
    void changed(QString key, int action);

private:
    // base and the first number from suffix on (1 at least) that makes no key; suffix is left
    // at that number.
    QString freeName(const QString& base, int& suffix) const;

    QString name_;
    QString userPath_, builtinPath_;
    QString unreadUserFile_;
    Map presets_;
    bool modified_ = false;
    int customCounter = 1;
    mutable QRecursiveMutex mutex_;
};

// The list of one panel kind's presets.
template <class PresetT>
class PresetsOf : public Presets
{
public:
    using Presets::Presets;
    Preset::ptr_t createPreset() const override { return Preset::ptr_t(new PresetT()); }
};

// The one list of a panel kind: made on first use and loaded (built-in file, then the user's),
// destroyed at process exit (saving a modified list), after which it is null.
template <class ListT>
Presets* presetsInstance(const char* name)
{
    struct Holder
    {
        ListT* list;
        explicit Holder(const char* n) : list(new ListT(n))
        {
            list->loadFile(true);
            list->loadFile(false);
        }
        ~Holder()
        {
            delete list;
            list = nullptr;
        }
    };
    static Holder holder(name);
    return holder.list;
}

// The presets list class of one panel kind, Presets_<panel class>, with its one instance under
// the kind's key.
#define ORVEX_PANEL_PRESETS(Panel, key)                                                            \
    class Presets_##Panel final : public PresetsOf<Panel::sPreset>                                 \
    {                                                                                              \
    public:                                                                                        \
        using PresetsOf::PresetsOf;                                                                \
        static Presets* instance() { return presetsInstance<Presets_##Panel>(key); }              \
    };

} // namespace Orvex::Document
