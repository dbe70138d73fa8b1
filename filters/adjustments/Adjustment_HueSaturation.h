#pragma once
// Hue and saturation: shifts hue, saturation and lightness of the whole image (the master range)
// and of six soft-edged hue ranges, or in colorize mode paints the image in one hue and
// saturation keeping its lightness. RGB, CMYK and Lab planes of 8-bit, 16-bit and float samples
// are worked on (CMYK as the light of its inks, black left alone except by colorize; Lab by the
// direction and length of its chroma); grey and other channel sets are left unchanged.

#include "document/layers/Adjustment.h"

namespace Orvex::Document {

class Adjustment_HueSaturation : public Adjustment
{
    Q_OBJECT
    Q_CLASSINFO("AdjustmentName", "HueSaturation")
    Q_CLASSINFO("AdjustmentIcon", "adjustment/HueSaturation")

public:
    struct sRange
    {
        float hue = 0;        // radians, -pi..pi
        float saturation = 0; // -1..1
        float lightness = 0;  // -1..1
        float pH0 = 0, pH1 = 0, pH2 = 0, pH3 = 0; // edge angles, standard hue - pi
    };
    struct sParams
    {
        bool colorize = false;
        float hueColorize = 0;          // hundreds of degrees, 0..3.6
        float saturationColorize = 0.25f;
        float lightnessColorize = 0;
        sRange ranges[7];               // 0 the master, 1..6 reds .. magentas

        // Colorize flags equal, then the fields in use within 1e-6.
        static bool equals(const sParams& a, const sParams& b);
        bool operator==(const sParams& o) const { return equals(*this, o); }
        bool operator!=(const sParams& o) const { return !equals(*this, o); }
    };
    static void initParams(sParams& params);

    // The engine's cache object in a PrecalcHolder under "HueSaturation": the record it was last
    // filled from and 1025 entries of seven floats, the last three of each the master hue,
    // saturation and lightness (the first four are the panel previews' own).
    struct sPrecalcParams : RefCounted<MultiThreadedLocks>
    {
        sPrecalcParams() { initParams(params); }
        void fillMaster();
        // Takes the record and fills the table from it.
        void Update(const sParams& record)
        {
            params = record;
            fillMaster();
        }

        sParams params;
        float table[1025][7] = {};
    };

    // The cache object of a holder, made with the defaults and a table of zeros when missing.
    static RefPtr<sPrecalcParams> GetPrecalc(PrecalcHolder& holder);

    Adjustment_HueSaturation();
    Adjustment_HueSaturation(const Adjustment_HueSaturation& other);

    Adjustment_HueSaturation* Clone() const override;
    int GetAdjustmentType() const override { return 4; }
    void Apply(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
               const DataStorage::ChannelRegions& regions, int level, DataStorage::ProgressData* progress,
               PrecalcHolder& holder) const override;
    bool IsEqual(const Adjustment& other) const override;
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    // The array "Params" inside a group: the colorize keys in its own group, one element per range
    // that shifts anything.
    static void readParams(sParams& params, const SettingsGroupRO& group);
    static void writeParams(const sParams& params, SettingsGroupRW& group);
    void ResetParams() { initParams(params); }

    // The colour conversions of the kernels, on the 0..255 scale (hue in degrees, the rest in
    // per cent).
    static void rgbToHsv(int r, int g, int b, float& h, float& s, float& v);
    static void rgbToHsl(float r, float g, float b, float& h, float& s, float& l);
    static void hsvToRgb(float h, float s, float v, float& r, float& g, float& b);
    static void hslToRgb(float h, float s, float l, float& r, float& g, float& b);
    // The weight 0..1 of hue h (radians, 0..2 pi) in colour range 1..6.
    static float hueRangeWeight(const sParams& params, int range, float h);

    sParams params;
};

// The parameter record under the name the panel and its presets use.
using HueSaturationParams = Adjustment_HueSaturation::sParams;

} // namespace Orvex::Document
