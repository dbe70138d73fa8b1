#pragma once
// The composed channel tables of levels or curves kept in the caller's PrecalcHolder between
// applies: rebuilt only when the parameters, the plane's colour channels or its sample type
// differ from those they were made for. One apply at a time uses a holder (no lock).

#include "filters/adjustments/detail/ComposedTables.h"
#include "foundation/RefCounted.h"

#include <cstdint>
#include <map>
#include <type_traits>
#include <vector>

namespace Orvex::Document::detail {

template <class Entry>
class CachedTables : public RefCounted<MultiThreadedLocks>
{
public:
    // Whether tables of T for these parameters and colour channels must be built anew.
    template <typename T>
    bool differsFrom(const std::map<int, Entry>& channels, unsigned colours) const
    {
        return !filled_ || type_ != typeOf<T>() || colours_ != colours || !channelMapsEqual(channels, params_);
    }

    // The tables of T, built with make() when they differ from what is kept.
    template <typename T, class Make>
    const std::map<int, std::vector<T>>& tables(const std::map<int, Entry>& channels, unsigned colours, Make make)
    {
        if (differsFrom<T>(channels, colours)) {
            u8_.clear();
            u16_.clear();
            f32_.clear();
            tablesOf<T>() = make();
            params_ = channels;
            colours_ = colours;
            type_ = typeOf<T>();
            filled_ = true;
        }
        return tablesOf<T>();
    }

private:
    template <typename T>
    static constexpr int typeOf()
    {
        return std::is_same_v<T, uint8_t> ? 1 : (std::is_same_v<T, uint16_t> ? 2 : 3);
    }
    template <typename T>
    std::map<int, std::vector<T>>& tablesOf()
    {
        if constexpr (std::is_same_v<T, uint8_t>)
            return u8_;
        else if constexpr (std::is_same_v<T, uint16_t>)
            return u16_;
        else
            return f32_;
    }

    bool filled_ = false;
    int type_ = 0;
    unsigned colours_ = 0;
    std::map<int, Entry> params_;
    std::map<int, std::vector<uint8_t>> u8_;
    std::map<int, std::vector<uint16_t>> u16_;
    std::map<int, std::vector<float>> f32_;
};

} // namespace Orvex::Document::detail
