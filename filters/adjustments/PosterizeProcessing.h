#pragma once
// PosterizeProcessing<T>: the posterize tile kernel of one sample type (uint8_t, uint16_t or
// float). After the tile-walk state it holds the readers of the working plane's channels, the
// writers of the output plane's, the working plane's colour model and the number of levels; every
// bound channel's sample falls into one of `levels` equal input bands
// (Adjustment_Posterize::posterized). 8- and 16-bit samples go through a table of every value
// built once per apply; a uniform source tile that the part covers gives one value for the tile.
//
// Threads: a kernel is one thread's; the kernels of one apply share its table.

#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/detail/ChannelMap.h"
#include "filters/adjustments/detail/SampleRows.h"
#include "filters/adjustments/detail/TileKernel.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace Orvex::Document {

template <typename T>
class PosterizeProcessing : public detail::TileKernel
{
public:
    // The sample map of one apply.
    class Map
    {
    public:
        Map(int32_t levels, uint64_t samples)
            : levels_(levels), table_(makeTable(levels)), runs_(table_.empty() ? nullptr : table_.data(), samples)
        {
        }
        Map(const Map&) = delete;
        Map& operator=(const Map&) = delete;

        T operator()(T v) const
        {
            if constexpr (std::is_same_v<T, float>)
                return Adjustment_Posterize::posterized(v, levels_);
            else
                return table_[v];
        }
        // count samples of in into out (which may be in).
        void run(const T* in, T* out, int count) const
        {
            if constexpr (std::is_same_v<T, float>) {
                for (int i = 0; i < count; ++i)
                    out[i] = Adjustment_Posterize::posterized(in[i], levels_);
            } else {
                if (in != out)
                    std::memcpy(out, in, size_t(count) * sizeof(T));
                runs_.run(out, count);
            }
        }

    private:
        static std::vector<T> makeTable(int32_t levels)
        {
            if constexpr (std::is_same_v<T, float>) {
                return {};
            } else {
                return detail::sampleTable<T>([levels](T v) {
                    return detail::storeSample<T>(
                        Adjustment_Posterize::posterized(float(v) * (1.0f / detail::sampleTop<T>()), levels) *
                        detail::sampleTop<T>());
                });
            }
        }

        int32_t levels_;
        std::vector<T> table_;
        detail::RunTable<T> runs_;
    };

    PosterizeProcessing(int colorModel, int32_t levelCount, const Map& map)
        : model(colorModel), levels(levelCount), map_(&map)
    {
    }

    // The tile (tx, ty)'s part of the rectangle in every bound channel.
    void process(int tx, int ty, const IRect& part)
    {
        for (size_t i = 0; i < readers.size(); ++i) {
            const DataStorage::DataChannel* from = readers[i].cursor().channel();
            DataStorage::DataChannel* to = writers[i].cursor().channel();
            const int n = from->tileNumber(tx, ty);
            if (part == from->validTileRect(n) && from->isTileUniform(n)) {
                T v;
                from->tileValue(n, &v);
                v = (*map_)(v);
                to->fillTile(n, &v);
                continue;
            }
            readers[i].switchTo(tx, ty);
            writers[i].switchTo(tx, ty);
            const DataStorage::TileReader& in = readers[i];
            const DataStorage::TileWriter& out = writers[i];
            const int x = part.left & DataStorage::TileMask;
            if (part.width() == DataStorage::TileSide) {
                // Rows of a part as wide as the tile follow each other.
                map_->run(in.row<T>(part.top), out.row<T>(part.top), part.width() * part.height());
                continue;
            }
            for (int y = part.top; y < part.bottom; ++y)
                map_->run(in.row<T>(y) + x, out.row<T>(y) + x, part.width());
        }
    }

    const int model;
    const int32_t levels;

private:
    const Map* map_;
};

} // namespace Orvex::Document
