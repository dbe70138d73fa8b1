#pragma once
// EffectRecord: the settings layout of the records of the mask effects (shadows, glows, satin),
// written once: the subgroup, the colour's key and the record's own numbers and flags in stored
// order, between the shared head ("Disabled", the combiner) and the contour. The same table
// compares two records. Missing keys load as the record's defaults; a field may name a repair
// for the value read.

#include "cmm/manager/ColorExchange.h"
#include "filters/adjustments/detail/SettingsValues.h"
#include "filters/effects/EffectFrame.h"
#include "foundation/SettingsGroup.h"

#include <array>
#include <cstddef>

namespace Orvex::Document {

template <class Params>
struct EffectField
{
    const char* key;
    int Params::*number = nullptr;
    bool Params::*flag = nullptr;
    int (*repair)(int) = nullptr;
};

template <class Params>
constexpr EffectField<Params> numberField(const char* key, int Params::*member, int (*repair)(int) = nullptr)
{
    return {key, member, nullptr, repair};
}

template <class Params>
constexpr EffectField<Params> flagField(const char* key, bool Params::*member)
{
    return {key, nullptr, member, nullptr};
}

template <class Params, size_t N>
struct EffectRecord
{
    const char* group;
    const char* colourKey;
    std::array<EffectField<Params>, N> fields;

    void save(SettingsGroupRW& parent, bool disabled, const Params& p) const
    {
        SettingsGroupRW g(parent, QString::fromLatin1(group));
        saveEffectHead(g, disabled, p.combiner.get());
        DataStorage::ColorExchange::writeSettings(g, QString::fromLatin1(colourKey), p.colour);
        for (const EffectField<Params>& f : fields) {
            if (f.number)
                g.setValue(QString::fromLatin1(f.key), p.*f.number);
            else
                g.setValue(QString::fromLatin1(f.key), p.*f.flag);
        }
        p.contour.save(g);
    }

    // Fills p from the group; returns the stored "Disabled".
    bool load(const SettingsGroupRO& parent, Params& p) const
    {
        const SettingsGroupRO g(parent, QString::fromLatin1(group));
        const Params d;
        const bool disabled = g.value(QStringLiteral("Disabled"), false).toBool();
        p.combiner = loadEffectCombiner(g, *d.combiner);
        p.colour = DataStorage::ColorExchange::readSettings(g, QString::fromLatin1(colourKey), d.colour);
        for (const EffectField<Params>& f : fields) {
            const QString key = QString::fromLatin1(f.key);
            if (f.number) {
                const int v = detail::readStoredInt(g, key, d.*f.number);
                p.*f.number = f.repair ? f.repair(v) : v;
            } else {
                p.*f.flag = g.value(key, d.*f.flag).toBool();
            }
        }
        p.contour = d.contour;
        p.contour.load(g);
        return disabled;
    }

    bool same(const Params& a, const Params& b) const
    {
        if (!sameCombiner(a.combiner.get(), b.combiner.get()) || !a.colour.sameAs(b.colour, false) ||
            !(a.contour == b.contour))
            return false;
        for (const EffectField<Params>& f : fields)
            if (f.number ? a.*f.number != b.*f.number : a.*f.flag != b.*f.flag)
                return false;
        return true;
    }
};

template <class Params, class... Fields>
constexpr EffectRecord<Params, sizeof...(Fields)> effectRecord(const char* group, const char* colourKey,
                                                               Fields... fields)
{
    return {group, colourKey, {fields...}};
}

} // namespace Orvex::Document
