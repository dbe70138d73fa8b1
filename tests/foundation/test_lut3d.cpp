/*
 * Exercises a lookup table with interpolation over a cube, comparing its trilinear and tetrahedral
 * lookups with values worked out independently. Helpers fill a table with either an affine
 * function, which interpolation must reproduce, or random values, which expose a wrong corner or
 * weight. The tests share one storage order: the first axis varies slowest and the channels of a
 * node lie side by side. Random generators have fixed seeds, so a failure can be repeated.
 */
#include "foundation/Lut3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

using Orvex::Lut3D;
using Orvex::LutGeometry;

namespace {

// Node value for channel c of a linear table: an affine function of the node coordinates.
float linearValue(int c, float x, float y, float z)
{
    // Each row holds a constant followed by the factors for x, y and z.
    static const float coef[3][4] = {{0.1f, 0.7f, -0.2f, 0.4f}, {0.5f, 0.0f, 0.3f, -0.6f}, {-0.3f, 0.2f, 0.9f, 0.1f}};
    return coef[c][0] + coef[c][1] * x + coef[c][2] * y + coef[c][3] * z;
}

// Node i sits at coordinate i / (n - 1), so n must be at least 2; with n = 5, node 1 lies at 0.25.
Lut3D linearTable(int n)
{
    Lut3D lut(n, 3, 3);
    for (int i0 = 0; i0 < n; ++i0)
        for (int i1 = 0; i1 < n; ++i1)
            for (int i2 = 0; i2 < n; ++i2)
                for (int c = 0; c < 3; ++c)
                    lut.values()[((i0 * n + i1) * n + i2) * 3 + c] =
                        linearValue(c, float(i0) / (n - 1), float(i1) / (n - 1), float(i2) / (n - 1));
    return lut;
}

// Returns a reference, so tests can also write a node. With n = 3 and three channels, node (2, 2,
// 0) channel 1 is element ((2 * 3 + 2) * 3 + 0) * 3 + 1 = 73 of 81. Indices are not checked here.
float& node(Lut3D& lut, int i0, int i1, int i2, int c)
{
    const int n = lut.geometry().size;
    return lut.values()[((i0 * n + i1) * n + i2) * lut.geometry().channels + c];
}

// Every table value uniform in [0, 1).
void fillUniform(Lut3D& lut, std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (float& v : lut.values())
        v = u(rng);
}

} // namespace

TEST(Lut3D, GeometryAndStorage)
{
    Lut3D lut(17, 3, 3);
    EXPECT_EQ(lut.axes(), 3);
    EXPECT_EQ(lut.geometry().size, 17);
    EXPECT_EQ(lut.geometry().channels, 3);
    // Strides count floats and start with the fastest axis, the last coordinate: 3 channels, then
    // 17 * 3 = 51, then 17 * 51 = 867. The entry past the third axis stays zero.
    EXPECT_EQ(lut.geometry().stride[0], 3);
    EXPECT_EQ(lut.geometry().stride[1], 51);
    EXPECT_EQ(lut.geometry().stride[2], 867);
    EXPECT_EQ(lut.geometry().stride[3], 0);
    ASSERT_EQ(lut.values().size(), 17u * 17 * 17 * 3);
    for (float v : lut.values())
        ASSERT_EQ(v, 0.0f);

    // Swapping must exchange geometry and values together; the small table has 2 * 2 * 2 * 4 = 32
    // values.
    Lut3D other(2, 3, 4);
    lut.swap(other);
    EXPECT_EQ(lut.geometry().size, 2);
    EXPECT_EQ(lut.geometry().channels, 4);
    EXPECT_EQ(lut.values().size(), 32u);
    EXPECT_EQ(other.geometry().stride[2], 867);

    LutGeometry g;
    g.init(5, 3, 3);
    EXPECT_EQ(g.stride[2], 75);
    g.clear();
    EXPECT_EQ(g.size, 0);
    EXPECT_EQ(g.stride[0], 0);

    EXPECT_THROW(Lut3D(100000, 3, 3), std::length_error);
    // Nine axes of four nodes would need just 786432 floats, so this must be rejected for its axis
    // count rather than its size.
    EXPECT_THROW(Lut3D(4, 9, 3), std::length_error);
    EXPECT_THROW(Lut3D(-2, 3, 3), std::length_error);
}

// On a table whose node values are affine in the coordinates, both lookups reproduce the
// affine function exactly (up to float rounding) anywhere in the cube.
TEST(Lut3D, LinearTableMatchesHandFormula)
{
    // Two nodes give a single cell, while 5 and 17 also exercise the choice of cell.
    for (int n : {2, 5, 17}) {
        const Lut3D lut = linearTable(n);
        std::mt19937 rng(n);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        for (int i = 0; i < 2000; ++i) {
            const float in[3] = {u(rng), u(rng), u(rng)};
            float tri[3], tet[3];
            lut.trilinear(in, tri);
            lut.tetrahedral(in, tet);
            for (int c = 0; c < 3; ++c) {
                const float want = linearValue(c, in[0], in[1], in[2]);
                ASSERT_NEAR(tri[c], want, 2e-6f) << "n " << n << " channel " << c;
                ASSERT_NEAR(tet[c], want, 2e-6f) << "n " << n << " channel " << c;
            }
        }
    }
}

TEST(Lut3D, TrilinearMatchesWeightedCornersOnRandomTable)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const int n = 4;
    Lut3D lut(n, 3, 1);
    fillUniform(lut, rng);
    for (int i = 0; i < 1000; ++i) {
        const float in[3] = {u(rng), u(rng), u(rng)};
        double s[3];
        int lo[3];
        for (int k = 0; k < 3; ++k) {
            s[k] = (n - 1) * double(in[k]);
            // Capping the lower node at n - 2 keeps its upper neighbour inside the table. With n =
            // 4, an input of 1 gives s = 3, so lo = 2 and the remaining fraction is 1; an input of
            // 0.5 gives s = 1.5, lo = 1 and fraction 0.5.
            lo[k] = std::min(int(s[k]), n - 2);
            s[k] -= lo[k];
        }
        double want = 0;
        for (int c = 0; c < 8; ++c) {
            // The bits of c pick the corner, highest bit for the first axis. For c = 6 the corner
            // is (1, 1, 0) and its weight is s0 * s1 * (1 - s2); the eight weights add up to 1.
            const int b0 = (c >> 2) & 1, b1 = (c >> 1) & 1, b2 = c & 1;
            const double w = (b0 ? s[0] : 1 - s[0]) * (b1 ? s[1] : 1 - s[1]) * (b2 ? s[2] : 1 - s[2]);
            want += w * node(lut, lo[0] + b0, lo[1] + b1, lo[2] + b2, 0);
        }
        float got;
        lut.trilinear(in, &got);
        ASSERT_NEAR(got, want, 1e-5);
    }
}

TEST(Lut3D, NodesCornersAndOutOfRange)
{
    std::mt19937 rng(4);
    const int n = 3;
    Lut3D lut(n, 3, 3);
    fillUniform(lut, rng);
    for (int i0 = 0; i0 < n; ++i0)
        for (int i1 = 0; i1 < n; ++i1)
            for (int i2 = 0; i2 < n; ++i2) {
                // Three nodes put the grid at 0, 0.5 and 1, which floats hold exactly, so the
                // lookups must return the stored values without any tolerance.
                const float in[3] = {i0 * 0.5f, i1 * 0.5f, i2 * 0.5f};
                float tri[3], tet[3];
                lut.trilinear(in, tri);
                lut.tetrahedral(in, tet);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(tri[c], node(lut, i0, i1, i2, c));
                    EXPECT_EQ(tet[c], node(lut, i0, i1, i2, c));
                }
            }
    // The first component lies past the cube and must clamp to its face, giving the last node.
    const float over[3] = {1.5f, 1.0f, 1.0f};
    float out[3];
    lut.trilinear(over, out);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(out[c], node(lut, 2, 2, 2, c));
    lut.tetrahedral(over, out);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(out[c], node(lut, 2, 2, 2, c));

    // Negative and NaN components never read outside the table.
    const float bad[3] = {-4.0f, std::nanf(""), 0.25f};
    // The second call overwrites out, so the check below applies to the tetrahedral result; the
    // trilinear call merely has to return.
    lut.trilinear(bad, out);
    lut.tetrahedral(bad, out);
    EXPECT_EQ(out[0], node(lut, 0, 0, 0, 0));  // NaN fraction: the first corner
    // Scaled by n - 1 = 2, these exceed the range of int, so they have to be clamped before any
    // conversion to a node index.
    const float huge[3] = {3e9f, 1e30f, 0.0f};
    lut.trilinear(huge, out);
    EXPECT_EQ(out[1], node(lut, 2, 2, 0, 1));
}

TEST(Lut3D, TwoNodeMidpointAndInPlace)
{
    Lut3D lut(2, 3, 2);
    std::mt19937 rng(8);
    fillUniform(lut, rng);
    // At the cell centre trilinear weighs all eight corners by 1/8. Tetrahedral sees three equal
    // fractions, so the two middle corners of its path get weight zero and the ends of the main
    // diagonal get 1/2 each.
    const float mid[3] = {0.5f, 0.5f, 0.5f};
    float tri[2], tet[2];
    lut.trilinear(mid, tri);
    lut.tetrahedral(mid, tet);
    for (int c = 0; c < 2; ++c) {
        float mean = 0;
        for (int k = 0; k < 8; ++k)
            mean += node(lut, k >> 2, (k >> 1) & 1, k & 1, c);
        EXPECT_NEAR(tri[c], mean / 8, 1e-6f);
        EXPECT_NEAR(tet[c], (node(lut, 0, 0, 0, c) + node(lut, 1, 1, 1, c)) / 2, 1e-6f);
    }

    // Output may alias the input (a three-channel table).
    Lut3D rgb = Lut3D(2, 3, 3);
    fillUniform(rgb, rng);
    // Three channels make input and output the same length. Writing a result before all inputs are
    // read would change the later channels, hence the exact comparison with a separate-buffer run.
    float io[3] = {0.3f, 0.6f, 0.9f};
    const float copy[3] = {0.3f, 0.6f, 0.9f};
    float expected[3];
    rgb.tetrahedral(copy, expected);
    rgb.tetrahedral(io, io);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(io[c], expected[c]);
}

TEST(Lut3D, TetrahedralChoosesSimplexByFractionOrder)
{
    // Values that reveal the simplex: only the corner V(110) is non-zero, so the result is
    // non-zero only for the simplices through it (rows t0>=t1>=t2 and t1>=t0>=t2).
    Lut3D lut(2, 3, 1);
    node(lut, 1, 1, 0, 0) = 1.0f;
    struct Case
    {
        // With two nodes per axis the input is itself the fraction inside the single cell. A
        // simplex path steps along the axes from largest to smallest fraction, so (0.6, 0.4, 0.1)
        // visits 000, 100, 110, 111 and gives 110 the weight 0.4 - 0.1 = 0.3.
        float t[3];
        float expected;
    } cases[] = {
        {{0.3f, 0.3f, 0.3f}, 0.0f},   // first row: (t1 - t2) * 1 = 0
        {{0.6f, 0.4f, 0.1f}, 0.3f},   // t0>=t1>=t2: d1 = 1 - 0, d2 = 0 - 1 -> t1 - t2
        {{0.4f, 0.6f, 0.1f}, 0.3f},   // t1>=t0>=t2: d0 = 1, d2 = -1 -> t0 - t2
        {{0.6f, 0.1f, 0.4f}, 0.0f},   // t0>=t2>=t1: V(110) unused
        {{0.1f, 0.2f, 0.6f}, 0.0f},
    };
    for (const Case& c : cases) {
        float out;
        lut.tetrahedral(c.t, &out);
        EXPECT_NEAR(out, c.expected, 1e-6f) << c.t[0] << " " << c.t[1] << " " << c.t[2];
    }
}
