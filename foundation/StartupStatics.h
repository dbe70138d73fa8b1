#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <set>
#include <vector>

// Constant tables and computed values that the rest of the system takes for granted.
//
// Each table is built on first use (function-local statics, so no initialisation-order
// dependence between files) and is immutable afterwards: any thread may read it. What each
// table means belongs to its reader.

namespace Orvex {

// 4 (sqrt 2 - 1) / 3: the control-point distance of a quarter circle of radius 1 (SVG).
constexpr double kBezierCircleConstant = 0.5522847498307932;

// The widget styles' metrics from the base values 32 and 16: 32, 2*32+2, 3*32+4, 16+10.
constexpr std::array<int, 4> kInterfaceMetrics = {32, 2 * 32 + 2, 3 * 32 + 4, 16 + 10};

// The hue/saturation LUT editor's colour spaces: 1 "HSL" ... 7 "HCY".
const std::map<int, QString>& hueColorSpaceNames();
// The element path of an OpenDocument image, outermost first.
const QStringList& odiImageElementPath();
// SVG attributes holding colours, and those holding lengths.
const std::set<QString>& svgColorAttributes();
const std::set<QString>& svgLengthAttributes();

// The colour widgets' light grey (180, 180, 180, 255).
const QColor& lightGreyColor();

// The application object's interface-language setting.
constexpr const char kLangNoKey[] = "LangNo";
// The parameter widgets' font family.
constexpr const char kParameterFontFamily[] = "Roboto";

// Channel ids of the neural-network engine's planes: red, green, blue and the reverse.
constexpr std::array<int, 3> kNnRgbChannelIds = {2, 3, 4};
constexpr std::array<int, 3> kNnBgrChannelIds = {4, 3, 2};

// One default rule of the application's logger: a category prefix, a level (the logger's level
// numbers) and whether the rule is used.
struct sDefaultLogRule
{
    QByteArray category;
    int level = 0;
    bool enabled = true;
};

// The rules the logger reads before all others: "" at level 2 (critical only for every
// category) and "qt" at level 1 (warnings). Change it only before the logger starts.
std::vector<sDefaultLogRule>& defaultLogRules();

// Whether the process runs without an interactive user (a system service), computed once;
// the crash handling then shows its boxes where a user can see them.
bool isNonInteractiveSession();

} // namespace Orvex
