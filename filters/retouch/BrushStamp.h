#pragma once
// BrushStamp: the coverage square that the stamp brushes (History Brush, Clone Stamp Tool, Morvane
// Brush) lay down at every stamp position. 16-bit coverage, 0 none to 65535 full, built from the
// pen's diameter, hardness, shape (ellipse or rectangle), aspect and angle. The retouching filter
// owns one by value and rebuilds it when a stamp-brush transaction starts with other pen settings;
// the pen rasteriser (restore/pens/PenStroke) reads it through toPenBrush.
//
// The square has side rnd(2·k·r) + 4 (k = √2 for a rotated rectangle, else 1), its centre at
// (side / 2, side / 2) in element units, element (i, j) sampled at (j + 0.5, i + 0.5). For radii
// above 32 only the top half is computed and the rest is its point reflection through the centre.
//
// Plain value type; not shared between threads (the filter rebuilds it on the GUI thread between
// jobs, the worker reads it during a job).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvex::Document::Filters {

struct PenBrush;

class BrushStamp
{
public:
    static constexpr int kNotBuilt = 0;
    static constexpr int kHard = 1;
    static constexpr int kSoft = 2;

    // Smooth rim: innerRadius is the fully covered core, outerRadius half the diameter.
    void makeSoft(float innerRadius, float outerRadius);
    // Binary stamp of the radius (inner = outer).
    void makeHard(float radius);
    // Stores the shape; with rebuild, builds the current type again with the stored radii.
    void configure(bool ellipse, float aspect, float angle, bool rebuild);

    // The mask in the pen rasteriser's form (mode, square, footprint).
    void toPenBrush(PenBrush& brush) const;

    uint16_t at(int col, int row) const { return buffer[std::size_t(row) * std::size_t(width) + std::size_t(col)]; }

    int type = kNotBuilt;
    bool ellipse = true;
    float aspect = 1.0f; // short to long half-axis; above 1 swaps the axes
    float angle = 0.0f;  // radians
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    int extentWidth = 0;
    int extentHeight = 0;
    int width = 0;
    int height = 0;
    std::vector<uint16_t> buffer;

private:
    struct Geometry;
    Geometry geometry(float r) const;
    void prepare(float r);
    void mirrorAndMeasure(float r);
};

} // namespace Orvex::Document::Filters
