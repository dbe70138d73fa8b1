#pragma once
// cManagerCMM_Profile: the process-wide registry of colour profiles under short registered names
// whose first character tells their origin: "*" built-in and display profiles, "+" files of the
// user's profile folders, ":" files listed in "external.db", "-" profiles registered as objects,
// "~" files of the system colour folder. It holds the working profile of each colour model (from
// the settings) and owns the transform cache. Entries are only added or replaced; ProfileChanged
// announces that a name now stands for another profile object.
//
// Threads: one process-wide recursive mutex guards the registry and the transform cache; it is
// held by instance, profile, contains, registerProfile, the map update of registerFile and
// fillProfileCombo, and ProfileChanged is emitted under it (delivered directly to the cache).
// workingProfile, defaultProfileName and displayProfileName take no lock. Display profiles are
// registered on the GUI thread only. No widgets: gui/colour/ProfilePickLists fills the combo boxes.
#include "cmm/engine/Colorimetry.h"
#include "cmm/engine/Profile.h"
#include "cmm/manager/CmmMetaTypes.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <mutex>
#include <vector>

class QScreen;

namespace Orvex {
class ISettings;
}

namespace Orvex::DataStorage {

class cManagerCMM_XForm;

class cManagerCMM_Profile : public QObject
{
    Q_OBJECT
public:
    struct sProfileEntry {
        QString name;
        CMM::cProfile::ptr_t profile;
        QString path;
    };

    // Null after the manager's destruction at process exit.
    static cManagerCMM_Profile *instance();
    static std::recursive_mutex &mutex();

    CMM::cProfile::ptr_t profile(const QString &name);
    bool contains(const QString &name);
    void registerProfile(const QString &name, CMM::cProfile::ptr_t profile);
    // The registered name, or empty when nothing was registered. requiredModel 0 accepts any.
    QString registerFile(const QString &path, QChar prefix, int requiredModel);
    static QString prefixedName(const CMM::cProfile::ptr_t &profile, QChar prefix);

    QString workingProfile(int model) const;
    static QString defaultProfileName(int model);
    cManagerCMM_XForm *xformManager() const { return m_xforms; }
    void loadSettings();

    // Display profiles "*SCREEN<n>" (GUI thread).
    void registerDisplayProfiles();
    // The display profile of the screen (a widget's or window's); "*SCREEN0" for none.
    static QString displayProfileName(const QScreen *screen);

    // Profile pick lists: the entries of a combo box of one colour model (0 all models) with the
    // working entries and the display profiles as asked, a separator before each run of another
    // origin (or model); the path only for files not registered yet.
    struct sPickEntry {
        QString text, name, path;
        bool separatorBefore = false;
    };
    std::vector<sPickEntry> pickList(int model, bool withWorking, bool withDisplay);
    // The profile an entry names; a file of the system colour folder is registered on the way.
    CMM::cProfile::ptr_t pickedProfile(const QString &name, const QString &path);

    // Where a user-facing error goes (title, text); stderr without one. The application shows it
    // in a message box.
    using ErrorReporter = void (*)(const QString &title, const QString &text);
    static void setErrorReporter(ErrorReporter reporter);

    // Values kept for their consumers.
    int action(int model) const;
    int askFlags() const { return m_ask; }
    QString lastDir() const { return m_lastDir; }
    bool isModified() const { return m_modified; }
    // Registered names in key order (a snapshot).
    QStringList names();

public slots:
    void NotifyDisplayChanged();

signals:
    void ProfileChanged(Orvex::CMM::cProfile::ptr_t rNewProfile, Orvex::CMM::cProfile::ptr_t rOldProfile);

private:
    cManagerCMM_Profile();
    ~cManagerCMM_Profile() override;
    friend struct sManagerHolder;

    void initialise();
    int slotOf(int model) const;
    // Whether a built-in or display name ("*...") stands for the object.
    bool namesBuiltIn(const CMM::cProfile::ptr_t &profile) const;

    struct sWorking {
        qint32 model;
        QString name;
    };
    struct sAction {
        qint32 model;
        qint32 action;
    };

    QMap<QString, sProfileEntry> *m_registry;
    bool m_modified = false;
    QString m_lastDir;
    sWorking m_working[3];
    sAction m_actions[3];
    qint32 m_ask = 0;
    cManagerCMM_XForm *m_xforms = nullptr;
};

} // namespace Orvex::DataStorage
