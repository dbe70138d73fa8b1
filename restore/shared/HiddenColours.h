#pragma once

#include "foundation/RectT.h"
#include "storage/PixelFormat.h"

#include <cstdint>
#include <new>
#include <vector>

// The colours of a layer's fully transparent pixels show nowhere, yet the restoration engines
// rebuild colour alone (the transparency stays as it is) and take every known pixel as a source:
// a hole marked across the edge of an opaque shape would get, inside the shape, whatever colour
// the transparency hides (black on a fresh layer). Before a run the retouching filter gives those
// pixels the colour of the nearest pixel that shows, so that a source found there continues the
// shape's edge, and afterwards puts their own colours back: the run changes only what shows.
//
// cover() and the final putBack() run on the filter's worker thread; putBack() into the layer
// runs on the GUI thread while the worker waits in a live update. The plane must keep its layout
// meanwhile; its transparency must not change (the engines never write it).

namespace Orvex {
namespace DataStorage {

class PixelPlane;

class HiddenColours
{
public:
    // Covers the fully transparent pixels of rect (clipped to the plane) with the colour of the
    // nearest pixel of some opacity there (3-4 chamfer distance; the first met wins a tie).
    // Nothing happens, and the object stays inactive, for a plane without transparency or colour
    // or of mixed or unknown sample types, or when rect holds no such pixel or none that shows.
    // A plane of mixed types is never written by putBack either (its samples would not survive).
    // Memory too short for the copies leaves the plane as it was and the object inactive.
    void cover(PixelPlane& plane, const IRect& rect);
    bool active() const { return !m_rect.isEmpty(); }
    const IRect& rect() const { return m_rect; }

    // Puts the kept colours back into the pixels of rect that were covered, in this plane or in
    // another of the same layout (the layer the work plane is shown in).
    void putBack(PixelPlane& plane, const IRect& rect) const;
    void putBack(PixelPlane& plane) const { putBack(plane, m_rect); }
    void clear();

    // Covers on construction, puts back into the same plane and clears on every way out.
    class Scope
    {
    public:
        Scope(HiddenColours& colours, PixelPlane& plane, const IRect& rect) : m_colours(colours), m_plane(plane)
        {
            m_colours.cover(m_plane, rect);
        }
        ~Scope()
        {
            // A row's buffer that cannot be had leaves the rest covered: colours that show nowhere.
            try {
                m_colours.putBack(m_plane);
            } catch (const std::bad_alloc&) {
            }
            m_colours.clear();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        HiddenColours& m_colours;
        PixelPlane& m_plane;
    };

private:
    void coverOrThrow(PixelPlane& plane, const IRect& rect);

    IRect m_rect;
    PixelFormat m_format;            // the colours, then the transparency
    int m_colourBytes = 0;           // of a pixel, before its transparency
    std::vector<std::uint8_t> m_kept;   // the rectangle's pixels as they were, in m_format
    std::vector<std::uint8_t> m_hidden; // 1 for a covered pixel, row-major over m_rect
};

} // namespace DataStorage
} // namespace Orvex
