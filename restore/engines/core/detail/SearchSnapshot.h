#pragma once

#include "restore/engines/core/detail/PatchSearch.h"

#include <algorithm>

#include <cstdint>
#include <vector>

// A copy of PentimoreCore's work buffers as a search reads them (known, forbidden, colour), so
// that searches run on other threads while the fill pastes into the buffers themselves. The
// owner brings it up to date, pixel by pixel, only while no search reads it. Searches with
// brightness levelling, which read the luminance, are not run on it. Plain value.

namespace Orvex {
namespace DataStorage {

class SearchSnapshot
{
public:
    bool isEmpty() const { return m_width <= 0; }
    // Copies the whole field.
    void take(const PatchField& field);
    // Copies pixel i (y * width + x) of the field again.
    void update(const PatchField& field, std::size_t i)
    {
        m_known[i] = field.known[i];
        m_forbidden[i] = field.forbidden[i];
        m_image[i * 3] = field.image[i * 3];
        m_image[i * 3 + 1] = field.image[i * 3 + 1];
        m_image[i * 3 + 2] = field.image[i * 3 + 2];
    }
    // The copy as a field of the same size.
    PatchField field() const;

private:
    int m_width = 0, m_height = 0;
    std::vector<std::uint8_t> m_known, m_forbidden, m_image;
    bool m_unseenTones = false;
};

} // namespace DataStorage
} // namespace Orvex
