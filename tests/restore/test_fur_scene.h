#pragma once

// Fur drawn strand by strand: dense fine strands (1-2 px wide, 10-40 px long) laid along a smooth
// direction field whose direction turns across the picture (a parting where strands point
// down-left on one side and down-right on the other, or a whorl), over tones that change slowly,
// slightly blurred. The field is known exactly, so a fill's strands can be measured against it:
// the structure tensor's direction in 8 px cells of the hole, its error from the field's, and the
// seams where it jumps between neighbouring cells although the field does not.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fur_test {

constexpr double kPi = 3.14159265358979323846;

enum class Field
{
    Parting, // strands down-left on the left, down-right on the right, vertical between
    Whorl,   // strands spiralling about a point
};

struct FurCase
{
    const char* name;
    Field field;
    double turnX, turnY;   // the parting's middle, or the whorl's centre
    double holeX, holeY;   // the hole's centre
    double holeRx, holeRy; // its half axes
    unsigned seed;
};

struct FurScene
{
    static constexpr int kW = 700, kH = 600;
    FurCase c;
    std::vector<std::uint8_t> rgb; // kW x kH, three bytes a pixel

    explicit FurScene(const FurCase& fc) : c(fc) { paint(); }

    bool inHole(int x, int y) const
    {
        const double u = (x - c.holeX) / c.holeRx, v = (y - c.holeY) / c.holeRy;
        return u * u + v * v < 1.0;
    }

    // The strands' unit direction at (x, y).
    void direction(double x, double y, double& dx, double& dy) const
    {
        if (c.field == Field::Parting) {
            // Turns through vertical over about 120 px either side of the middle.
            const double a = 0.8 * std::tanh((x - c.turnX) / 110.0) + 0.1 * std::sin(y / 90.0);
            dx = std::sin(a);
            dy = std::cos(a);
            return;
        }
        const double rx = x - c.turnX, ry = y - c.turnY, r = std::max(1.0, std::hypot(rx, ry));
        // The tangent turned 35 degrees inwards: strands spiral into the centre.
        const double tx = -ry / r, ty = rx / r, k = 0.61;
        dx = std::cos(k) * tx - std::sin(k) * rx / r;
        dy = std::cos(k) * ty - std::sin(k) * ry / r;
    }
    // The strands' orientation (radians, modulo pi).
    double orientation(double x, double y) const
    {
        double dx = 0, dy = 0;
        direction(x, y, dx, dy);
        return std::atan2(dy, dx);
    }

private:
    struct Lcg
    {
        std::uint32_t s;
        double next()
        {
            s = s * 1664525u + 1013904223u;
            return double(s >> 8) / double(1u << 24);
        }
    };
    static double ground(double x, double y)
    {
        return 118 + 28 * std::sin(x / 160.0 + 0.4) + 18 * std::cos(y / 130.0 - 0.3);
    }
    void strand(std::vector<float>& tone, Lcg& r) const
    {
        const double x0 = r.next() * (kW + 40) - 20, y0 = r.next() * (kH + 40) - 20;
        const double length = 10 + 30 * r.next(), width = 1 + r.next();
        const double contrast = (r.next() < 0.5 ? -1 : 1) * (22 + 38 * r.next());
        // Traced along the field from its root; the tip thins out.
        double x = x0, y = y0;
        for (double t = 0; t < length; t += 0.5) {
            double dx = 0, dy = 0;
            direction(x, y, dx, dy);
            const double half = 0.5 * width * (1.0 - 0.6 * t / length);
            const int u0 = int(std::floor(x - half - 1)), u1 = int(std::ceil(x + half + 1));
            const int v0 = int(std::floor(y - half - 1)), v1 = int(std::ceil(y + half + 1));
            for (int v = std::max(0, v0); v <= std::min(kH - 1, v1); ++v)
                for (int u = std::max(0, u0); u <= std::min(kW - 1, u1); ++u) {
                    const double cover = std::clamp(half + 0.5 - std::hypot(u - x, v - y), 0.0, 1.0) * 0.5;
                    float& p = tone[std::size_t(v) * kW + u];
                    const double want = ground(u, v) + contrast;
                    p = float(p + (want - p) * cover);
                }
            x += 0.5 * dx;
            y += 0.5 * dy;
        }
    }
    void paint()
    {
        std::vector<float> tone(std::size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                tone[std::size_t(y) * kW + x] = float(ground(x, y));
        Lcg r{c.seed};
        for (int i = 0; i < 26000; ++i)
            strand(tone, r);
        // A slight blur, 1 2 1 both ways.
        std::vector<float> a(tone.size());
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto at = [&](int u) { return tone[std::size_t(y) * kW + std::clamp(u, 0, kW - 1)]; };
                a[std::size_t(y) * kW + x] = 0.25f * (at(x - 1) + 2 * at(x) + at(x + 1));
            }
        rgb.assign(std::size_t(kW) * kH * 3, 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto at = [&](int v) { return a[std::size_t(std::clamp(v, 0, kH - 1)) * kW + x]; };
                const double g = 0.25 * (at(y - 1) + 2 * at(y) + at(y + 1));
                const double s[3] = {g + 12, 0.88 * g + 4, 0.7 * g};
                for (int k = 0; k < 3; ++k)
                    rgb[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(std::lround(std::clamp(s[k], 0.0, 255.0)));
            }
    }
};

// The strands' direction in the hole's 8 px cells, measured on a picture without knowing how it
// was made: the structure tensor of the tone's central differences over the cell and 4 px about
// it, against the field's direction at the cell's centre.
struct StrandReading
{
    static constexpr int kCell = 8;
    // Neighbouring cells whose directions differ by more than this are a seam where the field's
    // own differ by less than kFieldTurn.
    static constexpr double kSeam = 30.0 * kPi / 180.0, kFieldTurn = 10.0 * kPi / 180.0;
    double meanError = 0;  // degrees
    double wrongShare = 0; // cells more than 30 degrees off the field
    int seams = 0;         // neighbouring pairs of cells with a seam between them
    int cells = 0;
    double seamToneStep = 0; // mean tone step across seams beyond the truth's, levels
};

// Angle difference modulo pi, in [0, pi/2].
inline double orientationGap(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), kPi);
    return std::min(d, kPi - d);
}

inline StrandReading readStrands(const FurScene& s, const std::vector<std::uint8_t>& rgb)
{
    const int w = FurScene::kW, h = FurScene::kH, C = StrandReading::kCell;
    const auto tone = [&](int x, int y) {
        const std::size_t i = (std::size_t(y) * w + x) * 3;
        return (double(rgb[i]) + rgb[i + 1] + rgb[i + 2]) / 3;
    };
    const auto truthTone = [&](int x, int y) {
        const std::size_t i = (std::size_t(y) * w + x) * 3;
        return (double(s.rgb[i]) + s.rgb[i + 1] + s.rgb[i + 2]) / 3;
    };
    const int cw = w / C, ch = h / C;
    std::vector<double> angle(std::size_t(cw) * ch, 0), mean(angle.size(), 0), truthMean(angle.size(), 0);
    std::vector<std::uint8_t> inside(angle.size(), 0);
    StrandReading r;
    double errorSum = 0;
    int wrong = 0;
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            // The tensor's differences reach 5 px past the cell: a cell that close to the
            // picture's edge is not read.
            bool all = cx * C >= 5 && cy * C >= 5 && cx * C + C + 5 <= w && cy * C + C + 5 <= h;
            for (int y = cy * C; y < cy * C + C && all; ++y)
                for (int x = cx * C; x < cx * C + C && all; ++x)
                    all = s.inHole(x, y);
            if (!all)
                continue;
            double xx = 0, yy = 0, xy = 0, m = 0, tm = 0;
            for (int y = cy * C - 4; y < cy * C + C + 4; ++y)
                for (int x = cx * C - 4; x < cx * C + C + 4; ++x) {
                    const double gx = tone(x + 1, y) - tone(x - 1, y), gy = tone(x, y + 1) - tone(x, y - 1);
                    xx += gx * gx;
                    yy += gy * gy;
                    xy += gx * gy;
                }
            for (int y = cy * C; y < cy * C + C; ++y)
                for (int x = cx * C; x < cx * C + C; ++x) {
                    m += tone(x, y);
                    tm += truthTone(x, y);
                }
            // The strands run across the gradient.
            const std::size_t i = std::size_t(cy) * cw + cx;
            angle[i] = 0.5 * std::atan2(2 * xy, xx - yy) + kPi / 2;
            mean[i] = m / (C * C);
            truthMean[i] = tm / (C * C);
            inside[i] = 1;
            const double e = orientationGap(angle[i], s.orientation(cx * C + C / 2.0, cy * C + C / 2.0));
            errorSum += e;
            wrong += e > kPi / 6;
            ++r.cells;
        }
    double stepSum = 0;
    for (int cy = 0; cy < ch; ++cy)
        for (int cx = 0; cx < cw; ++cx) {
            const std::size_t i = std::size_t(cy) * cw + cx;
            if (!inside[i])
                continue;
            for (const std::size_t j : {i + 1, i + std::size_t(cw)}) {
                if ((j == i + 1 && cx + 1 >= cw) || j >= inside.size() || !inside[j])
                    continue;
                const int jx = int(j % cw), jy = int(j / cw);
                const double field = orientationGap(s.orientation(cx * C + C / 2.0, cy * C + C / 2.0),
                                                    s.orientation(jx * C + C / 2.0, jy * C + C / 2.0));
                if (field < StrandReading::kFieldTurn && orientationGap(angle[i], angle[j]) > StrandReading::kSeam) {
                    ++r.seams;
                    stepSum += std::max(0.0, std::fabs(mean[i] - mean[j]) - std::fabs(truthMean[i] - truthMean[j]));
                }
            }
        }
    if (r.cells) {
        r.meanError = errorSum / r.cells * 180 / kPi;
        r.wrongShare = double(wrong) / r.cells;
    }
    if (r.seams)
        r.seamToneStep = stepSum / r.seams;
    return r;
}

} // namespace fur_test
