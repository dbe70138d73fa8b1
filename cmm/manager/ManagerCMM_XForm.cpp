#include "cmm/manager/ManagerCMM_XForm.h"

#include "cmm/manager/ColorSettings.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/XFormContentLock.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <unordered_map>

namespace Orvex::DataStorage {

using CMM::cProfile;
using CMM::cXForm;

namespace {
constexpr int kCacheLimit = 25;
constexpr int kMaxAge = 600000;
constexpr int kDay = 86400000;

std::atomic<int (*)()> g_now{nullptr};

// Local time of day in ms. Asking for local time on every request costs microseconds (the time
// zone is looked up each time), so the zone's offset is refreshed once a minute. Callers hold
// the registry mutex.
int nowMs()
{
    if (int (*f)() = g_now.load(std::memory_order_acquire))
        return f();
    static qint64 offset = 0, computedAt = 0;
    static bool computed = false;
    const qint64 utc = QDateTime::currentMSecsSinceEpoch();
    if (!computed || utc < computedAt || utc - computedAt > 60000) {
        offset = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
        computedAt = utc;
        computed = true;
    }
    return int(((utc + offset) % kDay + kDay) % kDay);
}

bool sameEntry(const cManagerCMM_XForm::sXFormEntry &a, const cManagerCMM_XForm::sXFormEntry &b)
{
    return a.inputFormat == b.inputFormat && a.outputFormat == b.outputFormat && a.intent == b.intent
        && a.flags == b.flags && a.proofProfile == b.proofProfile && a.proofIntent == b.proofIntent
        && a.defaulted == b.defaulted && a.profiles == b.profiles;
}

cXForm::ptr_t build(const cManagerCMM_XForm::sXFormEntry &e, const std::vector<cProfile::ptr_t> &profiles,
                    const cProfile::ptr_t &proof)
{
    cXForm::ptr_t x;
    if (profiles.size() == 2) {
        x = CMM::CreateTransform(profiles.front().get(), quint32(e.inputFormat), profiles.back().get(),
                                 quint32(e.outputFormat), e.intent, quint32(e.flags), proof.get(), e.proofIntent);
    } else {
        std::vector<const cProfile *> list;
        for (const cProfile::ptr_t &p : profiles)
            list.push_back(p.get());
        x = cXForm::CreateFromList(list, quint32(e.inputFormat), quint32(e.outputFormat), e.intent,
                                   quint32(e.flags));
    }
    return x && x->isValid() ? x : nullptr;
}
// References to each profile that the entries themselves hold.
std::unordered_map<const cProfile *, int> cacheReferences(const std::list<cManagerCMM_XForm::sXFormEntry> &cache)
{
    std::unordered_map<const cProfile *, int> held;
    for (const cManagerCMM_XForm::sXFormEntry &e : cache) {
        for (const cProfile::ptr_t &p : e.profiles)
            if (p)
                ++held[p.get()];
        if (e.proofProfile)
            ++held[e.proofProfile.get()];
    }
    return held;
}

// Whether a caller can still make the entry's request: every profile of its key is held outside
// the cache (an empty profile can always be passed).
bool askable(const cManagerCMM_XForm::sXFormEntry &e, const std::unordered_map<const cProfile *, int> &held)
{
    const auto outside = [&held](const cProfile::ptr_t &p) { return !p || p->refCount() > held.at(p.get()); };
    return std::all_of(e.profiles.begin(), e.profiles.end(), outside) && outside(e.proofProfile);
}
} // namespace

cManagerCMM_XForm::cManagerCMM_XForm(QObject *parent) : QObject(parent), m_cache(new std::list<sXFormEntry>)
{
    m_defaults.intent = 0;
    m_defaults.flags = cXForm::BlackPointCompensation;
    m_defaults.proofIntent = 3;
}

cManagerCMM_XForm::~cManagerCMM_XForm() { delete m_cache; }

void cManagerCMM_XForm::setTimeSource(int (*now)()) { g_now.store(now, std::memory_order_release); }

int cManagerCMM_XForm::ageOf(int lastUse, int now)
{
    const int age = now - lastUse;
    return age < 0 ? age + kDay : age;
}

int cManagerCMM_XForm::entryCount() const
{
    std::lock_guard<std::recursive_mutex> lock(cManagerCMM_Profile::mutex());
    return int(m_cache->size());
}

cXForm::ptr_t cManagerCMM_XForm::getXForm(cProfile::ptr_t input, quint32 inputFormat, cProfile::ptr_t output,
                                          quint32 outputFormat, XFormOptions options)
{
    std::lock_guard<std::recursive_mutex> lock(cManagerCMM_Profile::mutex());
    sXFormEntry c;
    c.profiles = {std::move(input), std::move(output)};
    c.inputFormat = qint32(inputFormat);
    c.outputFormat = qint32(outputFormat);
    // An option left unset takes the manager's default; bit records that it did.
    auto orDefault = [&c](auto &value, const auto &fallback, bool unset, int bit) {
        if (unset) {
            value = fallback;
            c.defaulted |= bit;
        }
    };
    c.intent = options.intent;
    orDefault(c.intent, m_defaults.intent, c.intent == -1, 1);
    c.flags = options.flags;
    orDefault(c.flags, m_defaults.flags, c.flags == -1, 2);
    if (c.profiles.size() <= 2) {
        c.proofProfile = std::move(options.proofProfile);
        orDefault(c.proofProfile, m_defaults.proofProfile, !c.proofProfile, 4);
        c.proofIntent = options.proofIntent;
        orDefault(c.proofIntent, m_defaults.proofIntent, c.proofIntent == -1, 8);
    }
    for (sXFormEntry &e : *m_cache) {
        if (sameEntry(e, c)) {
            e.lastUse = nowMs();
            return e.xform;
        }
    }
    c.xform = build(c, c.profiles, c.proofProfile);
    if (int(m_cache->size()) > kCacheLimit)
        Cleanup();
    c.lastUse = nowMs();
    m_cache->push_back(c);
    return c.xform;
}

void cManagerCMM_XForm::Cleanup()
{
    std::lock_guard<std::recursive_mutex> lock(cManagerCMM_Profile::mutex());
    if (int(m_cache->size()) <= kCacheLimit || m_walking > 0)
        return;
    const int now = nowMs();
    const std::unordered_map<const cProfile *, int> held = cacheReferences(*m_cache);
    m_cache->remove_if([now, &held](const sXFormEntry &e) {
        if (ageOf(e.lastUse, now) <= kMaxAge)
            return false;
        // A failed request is kept so that asking again costs nothing; once one of its profiles
        // is held by the cache alone nobody can ask again (keys are objects), so it goes too.
        return e.xform ? e.xform->refCount() < 2 : !askable(e, held);
    });
}

void cManagerCMM_XForm::ProfileChanged(cProfile::ptr_t rNewProfile, cProfile::ptr_t rOldProfile)
{
    std::lock_guard<std::recursive_mutex> lock(cManagerCMM_Profile::mutex());
    struct Walk {
        int &depth;
        explicit Walk(int &d) : depth(++d) {}
        ~Walk() { --depth; }
    };
    {
        const Walk walk(m_walking);
        for (sXFormEntry &e : *m_cache)
            replaceProfile(e, rNewProfile, rOldProfile);
    }
    Cleanup();
}

void cManagerCMM_XForm::replaceProfile(sXFormEntry &e, const cProfile::ptr_t &rNewProfile,
                                       const cProfile::ptr_t &rOldProfile)
{
    const bool compatible = rNewProfile && rOldProfile && rNewProfile->deviceClass() == rOldProfile->deviceClass()
        && rNewProfile->colorSpace() == rOldProfile->colorSpace();
    std::vector<cProfile::ptr_t> profiles = e.profiles;
    cProfile::ptr_t proof = e.proofProfile;
    bool changed = !rNewProfile, rebuildable = bool(rNewProfile);
    // the old profile gives way to the new one, or to none when they differ in class or space
    const auto substitute = [&](cProfile::ptr_t &p) {
        if (!rNewProfile || p != rOldProfile)
            return;
        changed = true;
        rebuildable = rebuildable && compatible;
        p = compatible ? rNewProfile : nullptr;
    };
    for (cProfile::ptr_t &p : profiles)
        substitute(p);
    if (proof)
        substitute(proof);
    if (!changed)
        return;
    const cXForm::ptr_t old = e.xform;
    if (!rebuildable) {
        e.xform.reset();
    } else {
        e.profiles = profiles;
        if (profiles.size() == 2)
            e.proofProfile = proof;
        cXForm::ptr_t fresh = build(e, e.profiles, e.proofProfile);
        if (!fresh) {
            // holders keep the content they had; the entry is empty until the next change
            e.xform.reset();
        } else if (e.xform) {
            // Holders of the cached object follow the new content; the exchange waits for
            // conversions that are running through it.
            std::lock_guard<cXFormContentLock> exchange(xformContentLock());
            e.xform->Swap(*fresh);
            bumpXFormContentGeneration();
        } else {
            e.xform = fresh;
        }
    }
    emit XFormChanged(e.xform, old);
}

void cManagerCMM_XForm::loadSettings()
{
    std::lock_guard<std::recursive_mutex> lock(cManagerCMM_Profile::mutex());
    const SettingsGroupRO group(colorSettingsGroup(QStringLiteral("Profiles/XFrom")));
    if (group.contains(QStringLiteral("Intent"))) {
        const QString intent = group.value(QStringLiteral("Intent")).toString();
        static const char *const kIntents[] = {"icPerceptual", "icRelativeColorimetric", "icSaturation",
                                               "icAbsoluteColorimetric"};
        for (int i = 0; i < 4; ++i)
            if (intent == QLatin1String(kIntents[i]))
                m_defaults.intent = i;
        // "icMaxEnumIntent" names no intent a transform accepts: ignored rather than making
        // every defaulted request fail
    }
    quint32 flags = quint32(m_defaults.flags);
    if (group.contains(QStringLiteral("UseBBC"))) {
        if (group.value(QStringLiteral("UseBBC")).toBool())
            flags |= cXForm::BlackPointCompensation;
        else
            flags &= ~quint32(cXForm::BlackPointCompensation);
    }
    if (group.contains(QStringLiteral("PreserveBlack"))) {
        const int v = group.value(QStringLiteral("PreserveBlack")).toInt();
        flags &= ~quint32(cXForm::PreserveBlackInk | cXForm::PreserveBlackPlane);
        if (v == 8)
            flags |= cXForm::PreserveBlackInk;
        else if (v == 16)
            flags |= cXForm::PreserveBlackPlane;
    }
    if (group.contains(QStringLiteral("Precalc"))) {
        const int v = group.value(QStringLiteral("Precalc")).toInt();
        flags &= ~quint32(cXForm::NoPrecalc | cXForm::HighResPrecalc);
        if (v == 128)
            flags |= cXForm::NoPrecalc;
        else if (v == 256)
            flags |= cXForm::HighResPrecalc;
    }
    m_defaults.flags = qint32(flags);
}

} // namespace Orvex::DataStorage
