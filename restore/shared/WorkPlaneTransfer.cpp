/*
 * Carries pixels between a plane and an engine's 8-bit RGB buffer, whatever the plane's colour
 * model. open() must come first: it picks the grey, RGB or transformed path and the native format
 * that read() and writeMasked() then follow. Writing merges in the native format: the present
 * pixels are fetched, only masked ones are replaced, and the block is stored back, so unmasked
 * pixels never pass through the 8-bit buffer.
 */
#include "restore/shared/WorkPlaneTransfer.h"

#include "restore/shared/WorkBuffers.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"
#include "storage/SampleConversion.h"

#include <cstring>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr unsigned kRgbMask = 0x1c; // ids 2, 3, 4

// memcpy is used because the target is a plain byte row, which promises no alignment for wider
// samples.
inline void storeGreySample(std::uint8_t* e, ChannelType type, std::uint8_t b)
{
    switch (type) {
    case ChannelU8:
        *e = b;
        break;
    case ChannelU16: {
        const std::uint16_t v = std::uint16_t(b * 257);
        std::memcpy(e, &v, 2);
        break;
    }
    default: {
        const float v = float(b) / 255.0f;
        std::memcpy(e, &v, 4);
        break;
    }
    }
}

} // namespace

bool WorkPlaneTransfer::open(const PixelPlane& plane)
{
    // The state is cleared first, so after a failed open() the kind is None and both transfers do
    // nothing.
    m_kind = Kind::None;
    m_toRgb.reset();
    m_fromRgb.reset();
    // Grey is tested before colour, so a plane that has a grey channel takes this path whatever
    // else it holds.
    if (plane.hasChannel(ChannelIds::Gray)) {
        const ChannelType t = plane.channelType(ChannelIds::Gray);
        if (t != ChannelU8 && t != ChannelU16 && t != ChannelF32)
            return false;
        m_nativeFormat = plane.pixelFormat(channelBit(ChannelIds::Gray));
        m_kind = Kind::Grey;
        return true;
    }
    const unsigned colours = plane.channelMask(ChannelMasks::Color);
    if (colours == kRgbMask) {
        m_nativeFormat = plane.pixelFormat(kRgbMask);
        m_kind = Kind::Rgb;
        return true;
    }
    if (!colours)
        return false;
    const PixelFormat planeFormat = plane.pixelFormat(colours);
    const PixelFormat rgb = rgb8WorkFormat();
    m_toRgb = makeColorTransform(planeFormat, plane.profile(), rgb, ProfilePtr(), -1, -1, 128);
    m_fromRgb = makeColorTransform(rgb, ProfilePtr(), planeFormat, plane.profile(), -1, -1, 128);
    // Both directions are required, and their RGB ends must equal the work format exactly, since
    // the buffers are addressed as three bytes a pixel. If either fails, both are dropped.
    if (!m_toRgb || !m_fromRgb || m_toRgb->outputFormat() != rgb || m_fromRgb->inputFormat() != rgb) {
        m_toRgb.reset();
        m_fromRgb.reset();
        return false;
    }
    // Taken from the transform rather than from planeFormat, because process() writes its rows in
    // this layout and the merge copies whole pixels of it.
    m_nativeFormat = m_fromRgb->outputFormat();
    m_kind = Kind::Transformed;
    return true;
}

void WorkPlaneTransfer::read(const PixelPlane& plane, const IRect& rect, std::uint8_t* buffer) const
{
    if (rect.isEmpty() || !buffer)
        return;
    const int stride = rect.width() * 3;
    switch (m_kind) {
    case Kind::Grey:
        readGreyAsRgb8(plane, rect, buffer);
        break;
    case Kind::Rgb:
        tGetData(plane, rect, buffer, stride, rgb8WorkFormat());
        break;
    case Kind::Transformed:
        plane.getDataRect(rect, buffer, stride, *m_toRgb);
        break;
    case Kind::None:
        break;
    }
}

void WorkPlaneTransfer::writeMasked(PixelPlane& plane, const IRect& bufferRect, const std::uint8_t* buffer,
                                    const std::uint8_t* mask, const IRect& rect) const
{
    if (m_kind == Kind::None || !buffer || !mask)
        return;
    // Clipping to bufferRect as well keeps the reads from buffer and mask inside their memory.
    const IRect r = rect.intersected(plane.rect()).intersected(bufferRect);
    if (r.isEmpty())
        return;
    const int w = r.width();
    const int ps = m_nativeFormat.pixelSize();
    const std::size_t rowBytes = std::size_t(w) * ps;
    std::vector<std::uint8_t> current(rowBytes * r.height());
    std::vector<std::uint8_t> fresh(rowBytes);
    // Fetches the whole block, because the final store writes all of r, unmasked pixels included.
    tGetData(plane, r, current.data(), int(rowBytes), m_nativeFormat);

    bool any = false;
    for (int y = r.top; y < r.bottom; ++y) {
        // Counted in pixels, so it serves the one-byte mask directly and the buffer times 3. With
        // bufferRect at (64, 64), 128 wide, and r.left = 70, row 66 starts at 2 * 128 + 6 = 262,
        // buffer byte 786.
        const std::size_t bufferOffset = std::size_t(y - bufferRect.top) * bufferRect.width() + (r.left - bufferRect.left);
        const std::uint8_t* m = mask + bufferOffset;
        const std::uint8_t* rgb = buffer + bufferOffset * 3;
        bool rowHas = false;
        for (int i = 0; i < w && !rowHas; ++i)
            rowHas = m[i] != 0;
        // Rows without a marked pixel skip the conversion and keep their fetched samples.
        if (!rowHas)
            continue;
        any = true;
        // The row's new samples in the plane's layout, then only the masked pixels are taken.
        switch (m_kind) {
        case Kind::Grey: {
            const ChannelType t = m_nativeFormat.type(0);
            for (int i = 0; i < w; ++i)
                storeGreySample(fresh.data() + std::size_t(i) * ps, t, rgb[i * 3]);
            break;
        }
        case Kind::Rgb:
            for (int e = 0; e < m_nativeFormat.count(); ++e) {
                // slot is the channel's place in the work pixel and, with one-byte samples, also
                // its byte offset. The conversion then steps 3 bytes in the buffer and ps bytes in
                // the native row.
                const int slot = rgb8WorkFormat().slot(m_nativeFormat.id(e));
                if (slot < 0)
                    continue;
                convertSamplesStrided(fresh.data() + m_nativeFormat.offset(e), rgb + slot, m_nativeFormat.type(e),
                                      ChannelU8, w, 1, ps, 3, 0, 0);
            }
            break;
        case Kind::Transformed:
            // Converts the full row, marked or not; the mask is applied in the copy below.
            m_fromRgb->process(rgb, fresh.data(), w);
            break;
        case Kind::None:
            break;
        }
        std::uint8_t* dst = current.data() + std::size_t(y - r.top) * rowBytes;
        for (int i = 0; i < w; ++i)
            if (m[i])
                std::memcpy(dst + std::size_t(i) * ps, fresh.data() + std::size_t(i) * ps, ps);
    }
    // With an empty mask the plane is not written at all.
    if (any)
        tSetData(plane, r, current.data(), int(rowBytes), m_nativeFormat);
}

} // namespace DataStorage
} // namespace Orvex
