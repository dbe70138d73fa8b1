#pragma once
// cColorFormat: the 32-bit pixel-format code naming a pixel layout (sample type, colour and extra
// channel counts, channel order, colour space). Only the bit fields live here; the translations to
// and from the tiled storage's layouts are defined by the colour manager (orvex_colormanager),
// which knows the storage: the engine itself never calls them.
#include <QtGlobal>

namespace Orvex::DataStorage {
class PixelFormat;
}

namespace Orvex::CMM {

class cColorFormat
{
public:
    enum SampleType { Float = 0, Byte = 1, Word = 2 };
    enum Space { SpaceNone = 0, SpaceLab = 4, SpaceGray = 5, SpaceRGB = 6, SpaceCMYK = 8 };

    constexpr cColorFormat(quint32 code = 0) : m_code(code) {}
    constexpr quint32 code() const { return m_code; }
    constexpr int sampleType() const { return int(m_code & 7); }
    constexpr int colorChannels() const { return int((m_code >> 3) & 0xF); }
    constexpr int extraChannels() const { return int((m_code >> 7) & 7); }
    constexpr bool reverse() const { return m_code & (1u << 10); }
    constexpr bool swapFirst() const { return m_code & (1u << 11); }
    constexpr bool flavour() const { return m_code & (1u << 13); }
    constexpr int colorSpace() const { return int((m_code >> 16) & 0x1F); }
    constexpr int bytesPerSample() const { return sampleType() == Float ? 4 : sampleType(); }
    constexpr int bytesPerPixel() const { return bytesPerSample() * (colorChannels() + extraChannels()); }

    // The storage layout of a code (empty when unsupported) and the code of a layout (0 when none).
    static DataStorage::PixelFormat toChannelFormat(quint32 code);
    static quint32 fromChannelFormat(const DataStorage::PixelFormat &format);

    static constexpr quint32 make(int space, int colors, int extra, int sample, bool rev = false, bool swap = false)
    {
        return (quint32(space) << 16) | (quint32(colors & 0xF) << 3) | (quint32(extra & 7) << 7) | quint32(sample)
            | (rev ? 1u << 10 : 0u) | (swap ? 1u << 11 : 0u);
    }

private:
    quint32 m_code;
};

// Formats used inside the engine.
namespace Formats {
constexpr quint32 Lab16 = 0x4001A;
constexpr quint32 LabFloat = 0x40018;
constexpr quint32 CMYK16 = 0x80022;
// 16-bit, no colour space, n channels: the sampling format of inner transforms
constexpr quint32 plain16(int channels) { return quint32(channels & 0xF) * 8 + 2; }
}

} // namespace Orvex::CMM
