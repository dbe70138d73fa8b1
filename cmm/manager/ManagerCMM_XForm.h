#pragma once
// cManagerCMM_XForm: the transform cache, owned by the profile registry. Requests (two profiles
// compared by identity, two pixel-format codes, options completed from the defaults read from
// the settings) are answered from the cache or built and cached; a failed build is remembered
// as an empty entry. When the registry replaces a profile, every entry that used it is rebuilt
// in place (the shared transform object gets the new content, so every holder follows) or
// emptied when the new profile has another class or colour space. More than 25 entries: entries
// unused for ten minutes and held by nobody else are dropped, and so are failed ones of that age
// once a profile of their key is held by the cache alone (nobody can ask for them again).
//
// Threads: every operation runs under the registry's recursive mutex, including the building of
// a transform; XFormChanged is emitted under it. Returned transforms may be used on any thread.
#include "cmm/engine/XForm.h"
#include "cmm/manager/CmmMetaTypes.h"
#include "cmm/manager/XFormOptions.h"

#include <QObject>
#include <list>
#include <vector>

namespace Orvex::DataStorage {

class cManagerCMM_XForm : public QObject
{
    Q_OBJECT
public:
    struct sXFormEntry {
        CMM::cXForm::ptr_t xform;
        std::vector<CMM::cProfile::ptr_t> profiles; // input first, output last
        qint32 inputFormat = 0, outputFormat = 0;
        qint32 intent = 0, flags = 0;
        CMM::cProfile::ptr_t proofProfile;
        qint32 proofIntent = 0;
        qint32 defaulted = 0; // bits: 0 intent, 1 flags, 2 proofing profile, 3 proofing intent
        qint32 lastUse = 0;   // time of day in ms
    };

    explicit cManagerCMM_XForm(QObject *parent = nullptr);
    ~cManagerCMM_XForm() override;

    // A valid transform, or empty when none can be built.
    CMM::cXForm::ptr_t getXForm(CMM::cProfile::ptr_t input, quint32 inputFormat, CMM::cProfile::ptr_t output,
                                quint32 outputFormat, XFormOptions options = XFormOptions());
    void loadSettings();

    XFormOptions defaults() const { return m_defaults; }
    int entryCount() const;
    // Test seam: the clock of last uses (time of day in ms); null restores the wall clock.
    static void setTimeSource(int (*now)());
    // Age in ms of a use at `lastUse` seen at `now`, across midnight.
    static int ageOf(int lastUse, int now);

public slots:
    void Cleanup();
    void ProfileChanged(Orvex::CMM::cProfile::ptr_t rNewProfile, Orvex::CMM::cProfile::ptr_t rOldProfile);

signals:
    void XFormChanged(Orvex::CMM::cXForm::ptr_t rNewXForm, Orvex::CMM::cXForm::ptr_t rOldXForm);

private:
    // One entry's part of a replacement: rebuilt, emptied or left, and announced.
    void replaceProfile(sXFormEntry &e, const CMM::cProfile::ptr_t &rNewProfile,
                        const CMM::cProfile::ptr_t &rOldProfile);

    std::list<sXFormEntry> *m_cache;
    XFormOptions m_defaults;
    // Replacements walking the cache: receivers of XFormChanged may ask for transforms, and the
    // clean-up those requests would run waits until no walk can lose its place.
    int m_walking = 0;
};

} // namespace Orvex::DataStorage
