// Fixed-pair converters into the view's texture layouts (8-bit B G R and B G R A).
#include "cmm/manager/ProcessingPairsImpl.h"

namespace Orvex::DataStorage::Detail {

namespace {
// A code's position here is also its index in the converter table expanded from this list. The
// length 12 is repeated in texturePair, for the index sequence and for the search, so the three
// must change together.
inline constexpr quint32 kNoAlpha[12] = {0x40018, 0x40019, 0x4001A, 0x50008, 0x50009, 0x5000A,
                                         0x60018, 0x60019, 0x6001A, 0x80020, 0x80021, 0x80022};
inline constexpr quint32 kWithAlpha[13] = {0x40098, 0x40099, 0x4009A, 0x50088, 0x50089, 0x5008A, 0x60098,
                                           0x60099, 0x6009A, 0x800A0, 0x800A1, 0x800A2, kTextureBGRA};

template <std::size_t... J>
constexpr std::array<MakeProcessing, sizeof...(J)> toBGR(std::index_sequence<J...>)
{
    return {{&makePair<kNoAlpha[J], kTextureBGR>...}};
}
template <std::size_t... J>
constexpr std::array<MakeProcessing, sizeof...(J)> toBGRA(std::index_sequence<J...>)
{
    return {{&makePair<kWithAlpha[J], kTextureBGRA>...}};
}
} // namespace

// Linear search for the first match; -1 tells the caller that the code is not in the list.
int indexOf(const quint32 *codes, std::size_t n, quint32 code)
{
    for (std::size_t i = 0; i < n; ++i)
        if (codes[i] == code)
            return int(i);
    return -1;
}

MakeProcessing texturePair(quint32 in, quint32 out)
{
    static constexpr auto bgr = toBGR(std::make_index_sequence<12>{});
    static constexpr auto bgra = toBGRA(std::make_index_sequence<13>{});
    // Input 0x60019 is found at index 7, and bgr[7] is makePair<0x60019, 0x60419>. kTextureBGR is
    // not in kNoAlpha, so as an input it gives null.
    if (out == kTextureBGR) {
        const int i = indexOf(kNoAlpha, 12, in);
        return i < 0 ? nullptr : bgr[std::size_t(i)];
    }
    if (out == kTextureBGRA) {
        const int i = indexOf(kWithAlpha, 13, in);
        return i < 0 ? nullptr : bgra[std::size_t(i)];
    }
    return nullptr;
}

} // namespace Orvex::DataStorage::Detail
