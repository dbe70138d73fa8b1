#pragma once
// EffectContour: the tone curve with which an effect shapes the falloff of its mask (input: the
// mask value, 0 outside and 1 inside the shape; output: the strength). A value type; the effects
// copy it into every rendering. The twelve built-in curves are presets 0..11; a name holding "="
// counts by the text after it. Stored in the child group "Contour" of an effect's settings group:
// "Name", "Antialias", "Noise" and "Points" ("x/y/smooth" with x and y in hundredths).

#include <QString>

#include <memory>
#include <vector>

class QComboBox;

namespace Orvex {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Orvex

namespace Orvex::Document {

struct EffectContour
{
    struct Point
    {
        float x = 0, y = 0;
    };

    QString name = QStringLiteral("Linear");
    std::vector<Point> points{{0.0f, 0.0f}, {1.0f, 1.0f}};
    std::vector<unsigned char> smooth{1, 1};  // one per point; 0 marks a corner
    bool antialias = false;
    int noise = 0;  // percent

    bool operator==(const EffectContour& other) const;
    bool operator!=(const EffectContour& other) const { return !(*this == other); }
    bool isLinear() const;
    bool hasCorners() const;
    // Name, points and flags of preset index (an index outside 0..11 loads "Linear").
    void loadPreset(int index);
    // Name, points and flags of other; antialias and noise stay.
    void assignCurve(const EffectContour& other);
    void save(SettingsGroupRW& group) const;
    void load(const SettingsGroupRO& group);
};

// Fewer than two points, or (0, 0) ... (1, 1) with every inner point on the diagonal (the smooth
// flags not considered).
bool IsLinearContour(const EffectContour& contour);
// Whether an inner point is a corner; false for fewer than three points.
bool HasCornerPoint(const EffectContour& contour);

// The untranslated preset name, "Custom" for an index outside 0..11.
QString contourPresetName(int index);
// The text after the first "=" when the name holds "=" followed by text, else the name.
QString contourBaseName(const QString& name);
// The preset whose name is the base name, -1 for none.
int contourPresetIndex(const QString& name);
// "Custom" (data -1), a separator, then the presets (data 0..11), texts in "EffectsContour".
void fillContourCombo(QComboBox& combo);
// The same helpers under the names the effect panels use.
inline void fillContourList(QComboBox& combo)
{
    fillContourCombo(combo);
}
inline QString contourDisplayName(const EffectContour& contour)
{
    return contourBaseName(contour.name);
}
inline void setContourPreset(int index, EffectContour& contour)
{
    contour.loadPreset(index);
}

// The 256-entry table of a contour (entry i for the input i / 255). Outer effects keep the start
// of the table low so that the far outside of the shape stays empty.
std::vector<float> buildContourTable(const EffectContour& contour, bool outer);
// Whether the contour's table is the identity (nothing to apply).
bool isIdentityCurve(const EffectContour& contour);

// A contour's lookup table with whether the curve it was built from is the identity line.
struct ContourTable
{
    std::vector<float> values;
    bool identity = true;
    bool isIdentity() const { return identity; }
};
ContourTable contourTable(const EffectContour& contour, bool outer);

} // namespace Orvex::Document
