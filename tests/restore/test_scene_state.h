#pragma once

// A work plane, its stroke map and the filter members pointing at them, with copies of the
// starting state to compare with. Not copyable: the filter points into the object itself.

#include "restore/shared/RestoreContext.h"
#include "restore/shared/WorkBuffers.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace retouch_test {

using MarkFn = std::function<std::uint8_t(int x, int y)>;

struct SceneState
{
    Orvex::DataStorage::PixelPlane plane;
    Orvex::DataStorage::DataChannel strokes;
    Orvex::Document::Filters::RestoreContext filter;
    Orvex::DataStorage::PixelFormat native;
    std::vector<std::uint8_t> originalPixels;
    std::vector<std::uint8_t> originalStrokes;

    SceneState(int w, int h, unsigned ids, Orvex::DataStorage::ChannelType type)
        : plane(ids, type, Orvex::ISize(w, h)), strokes(Orvex::ISize(w, h), Orvex::DataStorage::ChannelU8)
    {
        native = plane.pixelFormat(Orvex::DataStorage::ChannelMasks::AllIds);
        filter.snapshot = &plane;
        filter.strokeMap = &strokes;
    }
    SceneState(const SceneState&) = delete;
    SceneState& operator=(const SceneState&) = delete;

    // Sets the plane's colour channels from 8-bit RGB rows, width pixels a row.
    void setRgb(const std::vector<std::uint8_t>& rgb)
    {
        Orvex::DataStorage::tSetData(plane, plane.rect(), rgb.data(), 0, Orvex::DataStorage::rgb8WorkFormat());
    }

    // Paints the stroke map and keeps a copy of it.
    void setMarks(const MarkFn& mark)
    {
        std::vector<std::uint8_t> marks(std::size_t(w()) * h());
        for (int y = 0; y < h(); ++y)
            for (int x = 0; x < w(); ++x)
                marks[std::size_t(y) * w() + x] = mark(x, y);
        Orvex::DataStorage::setData(strokes, strokes.rect(), marks.data(), unsigned(w()));
        originalStrokes = strokeValues();
    }

    int w() const { return plane.width(); }
    int h() const { return plane.height(); }
    std::size_t index(int x, int y) const { return std::size_t(y) * w() + x; }

    std::vector<std::uint8_t> pixels() const
    {
        std::vector<std::uint8_t> v(std::size_t(w()) * h() * native.pixelSize());
        Orvex::DataStorage::tGetData(plane, plane.rect(), v.data(), 0, native);
        return v;
    }
    std::vector<std::uint8_t> rgb() const
    {
        std::vector<std::uint8_t> v(std::size_t(w()) * h() * 3);
        if (plane.hasChannel(Orvex::DataStorage::ChannelIds::Gray))
            Orvex::DataStorage::readGreyAsRgb8(plane, plane.rect(), v.data());
        else
            Orvex::DataStorage::tGetData(plane, plane.rect(), v.data(), 0, Orvex::DataStorage::rgb8WorkFormat());
        return v;
    }
    std::vector<std::uint8_t> strokeValues() const
    {
        std::vector<std::uint8_t> v(std::size_t(w()) * h());
        Orvex::DataStorage::getData(strokes, strokes.rect(), v.data(), unsigned(w()));
        return v;
    }
    // Whether pixel i holds its starting samples in every channel, alpha included.
    bool pixelUnchanged(const std::vector<std::uint8_t>& now, std::size_t i) const
    {
        const int ps = native.pixelSize();
        return std::memcmp(&now[i * ps], &originalPixels[i * ps], ps) == 0;
    }
    bool unchanged() const { return pixels() == originalPixels && strokeValues() == originalStrokes; }
};

} // namespace retouch_test
