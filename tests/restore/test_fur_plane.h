#pragma once

// A drawn fur scene (test_fur_scene.h) in a work plane: the hole painted magenta and marked for a
// local run, the truth kept beside it to measure the fill against.

#include "restore/shared/RetouchValues.h"
#include "test_fur_scene.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace fur_test {

inline void PrintTo(const FurCase& c, std::ostream* os) { *os << c.name; }

struct FurPlane : retouch_test::SceneState
{
    FurScene scene;
    explicit FurPlane(const FurCase& c)
        : SceneState(FurScene::kW, FurScene::kH, 0x1cu, Orvex::DataStorage::ChannelU8), scene(c)
    {
        using namespace Orvex::Document::Filters;
        std::vector<std::uint8_t> painted = scene.rgb;
        for (int y = 0; y < FurScene::kH; ++y)
            for (int x = 0; x < FurScene::kW; ++x)
                if (scene.inHole(x, y))
                    for (int k = 0; k < 3; ++k)
                        painted[(std::size_t(y) * FurScene::kW + x) * 3 + k] = k == 1 ? 0 : 255;
        Orvex::DataStorage::tSetData(plane, plane.rect(), painted.data(), 0,
                                     Orvex::DataStorage::rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([this](int x, int y) -> std::uint8_t { return scene.inHole(x, y) ? kStrokeLocalRun : 0; });
    }
};

// Partings across the hole's middle.
inline const FurCase kPartings[] = {{"Parting", Field::Parting, 350, 300, 350, 300, 110, 95, 7},
                                    {"PartingTallHole", Field::Parting, 350, 300, 335, 310, 80, 140, 11},
                                    {"PartingWideHole", Field::Parting, 350, 300, 360, 290, 150, 130, 3}};

inline auto partingFurCases() { return ::testing::ValuesIn(kPartings); }

// Partings and whorls beside the hole: the field turns across it.
inline auto turningFurCases()
{
    return ::testing::Values(kPartings[0], kPartings[1], kPartings[2],
                             FurCase{"WhorlAboveRight", Field::Whorl, 480, 200, 330, 350, 100, 80, 17},
                             FurCase{"WhorlAboveLeft", Field::Whorl, 230, 240, 420, 330, 90, 90, 13});
}

// Whorls centred in the hole: the rim's directions wind once round it.
inline auto whorlFurCases()
{
    return ::testing::Values(FurCase{"Whorl", Field::Whorl, 360, 280, 380, 300, 100, 100, 5},
                             FurCase{"WhorlWideHole", Field::Whorl, 330, 310, 345, 300, 120, 100, 21},
                             FurCase{"WhorlTallHole", Field::Whorl, 400, 260, 390, 280, 85, 95, 23});
}

// Whorls centred just outside the hole, 6-12 px beyond its edge: the rim's pixels wind about it.
inline auto rimWhorlFurCases()
{
    return ::testing::Values(FurCase{"WhorlBelowTheRim", Field::Whorl, 380, 406, 380, 300, 100, 100, 15},
                             FurCase{"WhorlAboveLeftOfTheRim", Field::Whorl, 305, 225, 380, 300, 100, 100, 23},
                             FurCase{"WhorlFurtherOut", Field::Whorl, 300.8, 220.8, 380, 300, 100, 100, 25});
}

} // namespace fur_test
