#pragma once

// The buffers behind a PatchField (all known, none forbidden, luminance 0 until set), for the
// tests of the General Processing engine's parts.

#include "restore/engines/core/detail/PatchSearch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace retouch_test {

struct FieldBuffers
{
    int w, h;
    std::vector<std::uint8_t> image, known, forbidden;
    std::vector<float> luminance;

    FieldBuffers(int width, int height)
        : w(width), h(height), image(std::size_t(w) * h * 3), known(std::size_t(w) * h, 1),
          forbidden(std::size_t(w) * h, 0), luminance(std::size_t(w) * h, 0.0f)
    {
    }

    Orvex::DataStorage::PatchField view() const
    {
        Orvex::DataStorage::PatchField f;
        f.width = w;
        f.height = h;
        f.known = known.data();
        f.forbidden = forbidden.data();
        f.image = image.data();
        f.luminance = luminance.data();
        return f;
    }
};

} // namespace retouch_test
