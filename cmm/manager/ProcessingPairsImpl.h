/*
 * Turns pairs of format codes into tables of function pointers at compile time. makePair wraps the
 * construction of one converter, integerRow and floatRow expand it over an output list, and
 * buildPairRows gathers the rows of one input colour space. Calling buildPairRows instantiates 80
 * converters (4 × 16 integer and 2 × 8 float).
 */
#pragma once
// Instantiation helpers of the pair tables; included only by the ProcessingPairs*.cpp files.
#include "cmm/manager/ProcessingPairs.h"
#include "cmm/manager/StaticProcessing.h"

#include <array>
#include <utility>

namespace Orvex::DataStorage::Detail {

template <quint32 In, quint32 Out>
CMM::cProcessing *makePair(const CMM::cXForm::ptr_t &xform)
{
    // Ownership passes to the caller; the tables hold only the function, not the object.
    return new tDefCMMProcessing<In, Out>(xform);
}

template <quint32 In, std::size_t... J>
constexpr std::array<MakeProcessing, sizeof...(J)> integerRow(std::index_sequence<J...>)
{
    return {{&makePair<In, kIntegerCodes[J]>...}};
}

template <quint32 In, std::size_t... J>
constexpr std::array<MakeProcessing, sizeof...(J)> floatRow(std::index_sequence<J...>)
{
    return {{&makePair<In, kFloatCodes[J]>...}};
}

// Group g: 0 Lab, 1 Gray, 2 RGB, 3 CMYK.
template <int G>
sPairRows buildPairRows()
{
    // Static storage is required because sPairRows carries bare pointers into these arrays. G = 2
    // takes kIntegerCodes[8..11] (0x60019 to 0x6009A) and kFloatCodes[4..5].
    static constexpr auto i0 = integerRow<kIntegerCodes[4 * G + 0]>(std::make_index_sequence<16>{});
    static constexpr auto i1 = integerRow<kIntegerCodes[4 * G + 1]>(std::make_index_sequence<16>{});
    static constexpr auto i2 = integerRow<kIntegerCodes[4 * G + 2]>(std::make_index_sequence<16>{});
    static constexpr auto i3 = integerRow<kIntegerCodes[4 * G + 3]>(std::make_index_sequence<16>{});
    static constexpr auto f0 = floatRow<kFloatCodes[2 * G + 0]>(std::make_index_sequence<8>{});
    static constexpr auto f1 = floatRow<kFloatCodes[2 * G + 1]>(std::make_index_sequence<8>{});
    return {{i0.data(), i1.data(), i2.data(), i3.data()}, {f0.data(), f1.data()}};
}

} // namespace Orvex::DataStorage::Detail
