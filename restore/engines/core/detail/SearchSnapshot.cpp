/*
 * Holds one copy of a field's known, forbidden and colour buffers that take() fills and field()
 * lends back as bare pointers, valid while this snapshot lives and is not taken again.
 */
#include "restore/engines/core/detail/SearchSnapshot.h"

namespace Orvex {
namespace DataStorage {

void SearchSnapshot::take(const PatchField& f)
{
    // A negative side counts as zero, so no pixel is copied.
    const std::size_t n = std::size_t(std::max(0, f.width)) * std::size_t(std::max(0, f.height));
    m_width = f.width;
    m_height = f.height;
    m_unseenTones = f.unseenTones;
    m_known.assign(f.known, f.known + n);
    m_forbidden.assign(f.forbidden, f.forbidden + n);
    m_image.assign(f.image, f.image + n * 3);
}

PatchField SearchSnapshot::field() const
{
    PatchField f;
    f.width = m_width;
    f.height = m_height;
    f.known = m_known.data();
    f.forbidden = m_forbidden.data();
    f.image = m_image.data();
    f.unseenTones = m_unseenTones;
    return f;
}

} // namespace DataStorage
} // namespace Orvex
