/*
 * Maps one point of a text box to its warped place for a given style, bend and orientation.
 * MapWarpStyle returns the point unchanged where no warp applies and sends the rest to
 * orientationFree or horizontalForm, which passes the arc styles on to arcForms. The helpers read
 * a Frame that makeFrame fills once per call, so no state is kept between points. Vertical text
 * reuses the horizontal forms with x and y exchanged, except for flag and wave, which have
 * vertical formulas, and the styles from fisheye on, which orientationFree handles both ways.
 */
#include "document/text/WarpStyles.h"

#include <QString>

#include <cmath>

namespace Orvex::Document {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kHalfPiF = static_cast<float>(kPi / 2);

// Indexed by style number, so the order must match the WarpStyle enum; an entry left out would
// leave a null pointer at the end.
const char* const kKeys[kWarpStyleCount] = {
    "warpNone",       "warpArc",        "warpArcLower", "warpArcUpper", "warpArch",  "warpBulge",
    "warpShellLower", "warpShellUpper", "warpFlag",     "warpWave",     "warpFish",  "warpRise",
    "warpFisheye",    "warpInflate",    "warpSqueeze",  "warpTwist"};

inline float clampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// sin(pi * a) with the product formed in double and rounded to float.
inline float sinPi(float a) { return std::sin(static_cast<float>(kPi * a)); }

// Everything a horizontal form needs, derived once per call.
struct Frame
{
    float cx, cy, hw, hh;
    // beta is the signed bend (50 gives 0.5) and h its size. g is half the angle the arc spans, sg
    // and cg are its sine and cosine. Inside the box u and v run from -1 to 1, s from 0 at the top
    // to 1 at the bottom, and t from 0 at the left to 1 at the right.
    float beta, h, g, sg, cg, u, v, s, t;
    float x, y;
    float xL() const { return cx - hw; }
    float xR() const { return cx + hw; }
    float yT() const { return cy - hh; }
    float yB() const { return cy + hh; }
};

Frame makeFrame(WarpBoxF b, int32_t bend, WarpPointF p)
{
    Frame f{};
    f.cx = b.cx, f.cy = b.cy, f.hw = b.hw, f.hh = b.hh;
    f.x = p.x, f.y = p.y;
    f.beta = static_cast<float>(bend) / 100.0f;
    f.h = std::fabs(f.beta);
    f.g = static_cast<float>(static_cast<double>(f.h) * kPi / 2);
    f.sg = std::cos(kHalfPiF - f.g);
    f.cg = std::sin(kHalfPiF - f.g);
    f.u = (p.x - b.cx) / b.hw;
    f.v = (p.y - b.cy) / b.hh;
    f.s = ((p.y - b.cy) + b.hh) / b.hh * 0.5f;
    f.t = ((p.x - b.cx) + b.hw) / b.hw * 0.5f;
    return f;
}

// The shells' positive bend: the bend angle eases off with F; at g' = 0 the arc is a straight
// line and the limit of the formula is the plain blend between the two edges.
WarpPointF shellPositive(const Frame& f, float F, float fixedEdge, float farEdge, float dir)
{
    // w is 0 at F = 1, so the far edge gets the full bend angle. It peaks at q = 1/3, where 6.75 *
    // 1/3 * 4/9 = 1; there, at F = 1/81, g2 drops to 0 and hw / sin2 would have no finite value,
    // hence the test below.
    const float q = std::pow(F, 0.25f);
    const float w = clampF(6.75f * q * (1.0f - q) * (1.0f - q), 0.0f, 1.0f);
    const float g2 = f.g * (1.0f - w);
    const float sin2 = std::cos(kHalfPiF - g2);
    if (!(std::fabs(sin2) > 1e-6f))
        return {f.x, (1.0f - F) * fixedEdge + F * farEdge};
    const float R2 = f.hw / sin2;
    const float rho = 2.0f * f.hh + R2;
    const float x = (1.0f - F) * f.x + F * (f.cx + rho * std::sin(f.u * g2));
    const float y = (1.0f - F) * fixedEdge + F * (fixedEdge + dir * (-R2 * std::cos(g2) + rho * std::cos(f.u * g2)));
    return {x, y};
}

// K grows from 0 at the fixed edge to 1 at the moving one and scales the arc shift. Q is 0 at both
// edges, so the extra sideways push acts only between them. sc must already be clamped to 0..1,
// since pow of a negative base with exponent 0.625 gives NaN.
WarpPointF shellNegative(const Frame& f, float R, float sc, float ySign)
{
    const float K = f.h * sc * sc * sc + (1.0f - f.h) * sc;
    const float m = static_cast<float>(std::pow(static_cast<double>(1.0f - sc), 0.625));
    const float Q = 2.0f * m * (1.0f - m) * (1.0f - m);
    const float sigma = f.x >= f.cx ? 1.0f : -1.0f;
    const float x = f.x + K * (f.cx + R * std::sin(f.u * f.g) - f.x) + sigma * f.hh * f.h * std::fabs(f.u) * Q;
    const float y = f.y + ySign * K * R * (f.cg - std::cos(f.u * f.g));
    return {x, y};
}

// The horizontal forms of the styles that bend along arcs (1 to 7).
WarpPointF arcForms(int32_t style, const Frame& f)
{
    // R is the radius of the circle through both chord ends: at u = 1, ax is cx + R * sg = cx + hw
    // and lift is 0. Bend 50 gives R of about 1.414 * hw and a middle lift of about 0.414 * hw. At
    // bend 0 sg vanishes, so MapWarpStyle has to return before this division.
    const float R = f.hw / f.sg;
    const float ug = f.u * f.g;
    const float ax = f.cx + R * std::sin(ug);
    const float lift = R * (std::cos(ug) - f.cg);  // how far the arc rises above its chord
    const bool up = f.beta > 0.0f;
    switch (style) {
    case warpArc:
        if (up) {
            // The bottom edge has rho = R and keeps its ends; higher points lie on larger
            // concentric circles, up to R + 2 * hh for the top edge. The other branch mirrors this
            // about the top edge.
            const float rho = (f.yB() - f.y) + R;
            return {f.cx + rho * std::sin(ug), f.yB() + R * f.cg - rho * std::cos(ug)};
        } else {
            const float rho = (f.y - f.yT()) + R;
            return {f.cx + rho * std::sin(ug), f.yT() - R * f.cg + rho * std::cos(ug)};
        }
    case warpArcLower: {
        const float ay = up ? f.yB() + lift : f.yB() - lift;
        return {(1.0f - f.s) * f.x + f.s * ax, (1.0f - f.s) * f.yT() + f.s * ay};
    }
    case warpArcUpper: {
        const float ay = up ? f.yT() - lift : f.yT() + lift;
        return {f.s * f.x + (1.0f - f.s) * ax, f.s * f.yB() + (1.0f - f.s) * ay};
    }
    case warpArch:
        return {ax, up ? f.y - lift : f.y + lift};
    case warpBulge:
        return {ax, up ? f.y + f.v * lift : f.y - f.v * lift};
    case warpShellLower: {
        const float sc = clampF(f.s, 0.0f, 1.0f);
        if (!up)
            return shellNegative(f, R, sc, 1.0f);
        const float F = f.beta * std::pow(sc, 1.25f) + (1.0f - f.beta) * sc;
        return shellPositive(f, F, f.yT(), f.yB(), 1.0f);
    }
    case warpShellUpper: {
        const float sc = clampF(1.0f - f.s, 0.0f, 1.0f);
        if (!up)
            return shellNegative(f, R, sc, -1.0f);
        const float F = f.beta * std::pow(sc, 1.25f) + (1.0f - f.beta) * sc;
        return shellPositive(f, F, f.yB(), f.yT(), -1.0f);
    }
    default:
        return {f.x, f.y};
    }
}

// Rises from o at tau = 0 to 1 at tau = 0.334, then falls to e at tau = 1. The pieces meet because
// (1 - 0.334) / 0.666 is 1. With e = 0.025, tau = 0.667 gives w = 0.5 and a level of 0.5125.
float waveLevel(float tau, float o, float e)
{
    if (tau <= 0.334f)
        return (1.0f - tau / 0.334f) * o + tau / 0.334f;
    const float w = (1.0f - tau) / 0.666f;
    return (1.0f - w) * e + w;
}

// The horizontal form of every style that has one, in its own (unswapped) frame.
WarpPointF horizontalForm(int32_t style, const Frame& f)
{
    if (style >= warpArc && style <= warpShellUpper)
        return arcForms(style, f);
    switch (style) {
    case warpFlag:
        return {f.x, f.y - sinPi(f.u + 1.0f) * f.hh * 1.2f * f.beta};
    case warpWave: {
        const float a = f.u + 1.0f;
        float tau = f.s;
        if (f.beta < 0.0f)
            tau = 1.0f - tau;
        if (a > 1.0f)
            tau = 1.0f - tau;
        const bool right = f.x >= f.cx;
        const bool lowFirst = f.beta > 0.0f ? right : !right;  // (o, e) = (0, 0.025)
        const float o = lowFirst ? 0.0f : 0.025f;
        const float e = lowFirst ? 0.025f : 0.0f;
        const double psi = waveLevel(tau, o, e);
        const float amp = static_cast<float>(std::sin(psi * kPi / 2));
        return {f.x, f.y + sinPi(a) * 0.475f * f.hh * f.beta * amp};
    }
    case warpFish: {
        // For a positive bend the sine is 1 at u = -0.5, where the edges move apart, and -1 at u =
        // 0.5, where they move together; s blends the points between.
        const float a = sinPi(f.u + 1.0f) * f.hh * 1.15f * f.beta;
        return {f.x, (f.yT() - a) * (1.0f - f.s) + (f.yB() + a) * f.s};
    }
    case warpRise:
        return {f.x, f.y + sinPi(f.u + 1.0f) * f.hh * 0.5f * f.beta
                         + (1.0f - (f.u + 1.0f) * 0.5f) * f.hh * 4.0f * f.beta};
    default:
        return {f.x, f.y};
    }
}

WarpPointF orientationFree(int32_t style, const Frame& f, bool horizontal)
{
    switch (style) {
    case warpFisheye: {
        const float m = 1.0f - std::fabs(f.u);
        const float m2 = m + (1.0f - m) * 0.025f;
        const float n = 1.0f - std::fabs(f.v);
        const float n2 = n + (1.0f - n) * 0.025f;
        return {f.x + std::sin(static_cast<float>(n2 * kPi / 2)) * f.beta * (f.x - f.cx) * m2,
                f.y + std::sin(static_cast<float>(m2 * kPi / 2)) * f.beta * (f.y - f.cy) * n2};
    }
    case warpInflate:
    case warpSqueeze: {
        float beta = f.beta;
        float xs = 1.0f;  // inflate pushes the sides out, squeeze pulls them in
        if (style == warpSqueeze) {
            xs = -1.0f;
            // Negating beta turns both shifts round, so under vertical text a positive squeeze
            // pushes the sides out and pulls top and bottom in.
            if (!horizontal)
                beta = -beta;
        }
        const float a = sinPi(f.s) * f.hw * 0.5f * beta;
        const float b = sinPi(f.t) * f.hh * 0.5f * beta;
        return {(f.x - xs * a) * (1.0f - f.t) + (f.x + xs * a) * f.t, (f.y - b) * (1.0f - f.s) + (f.y + b) * f.s};
    }
    case warpTwist: {
        // The angle is greatest at the centre, 45 degrees at bend 100, and 0 on the box edge, so
        // the outline stays put.
        const float phi = (1.0f - std::fabs(f.v)) * (f.beta * 0.5f) * (1.0f - std::fabs(f.u))
                          * static_cast<float>(kPi) * 0.5f;
        const float c = std::cos(phi), sn = std::sin(phi);
        const float dx = f.x - f.cx, dy = f.y - f.cy;
        return {f.cx + c * dx - sn * dy, f.cy + sn * dx + c * dy};
    }
    default:
        return {f.x, f.y};
    }
}

}  // namespace

const char* WarpStyleKey(int32_t style)
{
    return style >= 0 && style < kWarpStyleCount ? kKeys[style] : kKeys[0];
}

int32_t WarpStyleFromKey(const QString& key)
{
    for (int32_t i = 0; i < kWarpStyleCount; ++i)
        if (key == QLatin1String(kKeys[i]))
            return i;
    return warpNone;
}

WarpWalk WarpStyleWalk(int32_t style)
{
    switch (style) {
    case warpShellLower:
    case warpShellUpper:
        return WarpWalk::Shell;
    case warpWave:
    case warpFisheye:
    case warpSqueeze:
    case warpTwist:
        return WarpWalk::Remapped;
    default:
        return WarpWalk::Plain;
    }
}

WarpPointF MapWarpStyle(int32_t style, WarpBoxF box, bool horizontal, int32_t bend, WarpPointF p)
{
    if (bend == 0 || style < warpArc || style > warpTwist || !(box.hw > 0.0f) || !(box.hh > 0.0f))
        return p;
    if (style >= warpFisheye)
        return orientationFree(style, makeFrame(box, bend, p), horizontal);
    if (horizontal)
        return horizontalForm(style, makeFrame(box, bend, p));
    // Not the swapped horizontal form, because the amplitude here is 1.15 of the half size instead
    // of 1.2.
    if (style == warpFlag)
        return {p.x - sinPi((p.y - box.cy) / box.hh + 1.0f) * box.hw * 1.15f * (static_cast<float>(bend) / 100.0f), p.y};
    if (style == warpWave) {
        const Frame f = makeFrame(box, bend, p);
        const float a = f.v + 1.0f;
        float tau = f.t;
        if (f.beta < 0.0f)
            tau = 1.0f - tau;
        if (a > 1.0f)
            tau = 1.0f - tau;
        // The halves take o and e the other way round from the horizontal wave, so exchanging x
        // and y would not give this form.
        const bool lowFirst = f.beta > 0.0f ? !(f.y >= f.cy) : !(f.y < f.cy);  // (o, e) = (0, 0.025)
        const float o = lowFirst ? 0.0f : 0.025f;
        const float e = lowFirst ? 0.025f : 0.0f;
        const double psi = waveLevel(tau, o, e);
        const float amp = static_cast<float>(std::sin(psi * kPi / 2));
        return {p.x + sinPi(a) * 0.475f * f.hw * f.beta * amp, p.y};
    }
    // The other vertical forms are the horizontal ones with x and y exchanged.
    const WarpBoxF swapped{box.cy, box.cx, box.hh, box.hw};
    const WarpPointF r = horizontalForm(style, makeFrame(swapped, bend, WarpPointF{p.y, p.x}));
    return {r.y, r.x};
}

}  // namespace Orvex::Document
