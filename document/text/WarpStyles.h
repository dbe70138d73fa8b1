#pragma once
// The point maps of the text warp styles: where one point of a text box goes for a style, an
// orientation and a bend. Plain float arithmetic, arguments by value: the text warp evaluates these
// many times per path point.

#include <cstdint>

class QString;

namespace Orvex::Document {

enum WarpStyle : int32_t
{
    warpNone = 0,
    warpArc = 1,
    warpArcLower = 2,
    warpArcUpper = 3,
    warpArch = 4,
    warpBulge = 5,
    warpShellLower = 6,
    warpShellUpper = 7,
    warpFlag = 8,
    warpWave = 9,
    warpFish = 10,
    warpRise = 11,
    warpFisheye = 12,
    warpInflate = 13,
    warpSqueeze = 14,
    warpTwist = 15,
};
constexpr int32_t kWarpStyleCount = 16;

struct WarpPointF
{
    float x = 0.0f;
    float y = 0.0f;
};

// Centre and half sizes of the box the warp bends.
struct WarpBoxF
{
    float cx = 0.0f, cy = 0.0f, hw = 0.0f, hh = 0.0f;
};

// How the distortion layers are composed around a style under vertical orientation.
enum class WarpWalk
{
    Plain,     // vertical distortion by keystone
    Remapped,  // both distortions by remapping
    Shell,
};

// The stored key of a style ("warpArc", ...); an unknown key reads as warpNone.
const char* WarpStyleKey(int32_t style);
int32_t WarpStyleFromKey(const QString& key);
WarpWalk WarpStyleWalk(int32_t style);

// The style map alone; a bend of 0, a style outside 1..15 or a box without area give p.
WarpPointF MapWarpStyle(int32_t style, WarpBoxF box, bool horizontal, int32_t bend, WarpPointF p);

}  // namespace Orvex::Document
