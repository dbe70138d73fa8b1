// libFuzzer target of the LUT editor's polar grid state: any bytes as the stored state, and as a
// .cube file whose preset block carries one. A state is refused with its code or read whole: a
// grid of the allowed size with finite offsets that writes back to the same grid and builds a
// table of finite colours; never an access outside the data, a throw or a loop.
#include "filters/adjustments/lut/LutFiles.h"
#include "filters/adjustments/lutedit/LutGridState.h"
#include "filters/adjustments/lutedit/PolarColorModel.h"
#include "filters/adjustments/lutedit/PolarGrid.h"

#include "../../formats/fuzz/FuzzInput.h"

#include <QBuffer>

#include <cmath>
#include <cstdint>
#include <cstdlib>

using namespace Orvex::Document;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void readState(const QByteArray& state)
{
    int model = 0;
    OffsetGrid grid;
    const int code = parseGridState(state, model, grid);
    check(code >= 0 && code <= 9);
    if (code != 0)
        return;
    check(model >= 1 && model <= 7 && PolarColorModel::name(model) != nullptr);
    check(grid.sectors >= 4 && grid.sectors <= 32 && grid.circles >= 4 && grid.circles <= 12);
    check(grid.offsets.size() == size_t(grid.sectors) * size_t(grid.circles));
    for (const GridPoint& p : grid.offsets)
        check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));

    int again = 0;
    OffsetGrid back;
    check(parseGridState(makeGridState(model, grid), again, back) == 0 && again == model && back == grid);

    static const PolarColorModel converter;
    std::vector<float> table(3 * 4 * 4 * 4);
    PolarGrid::makeLutByOffsets(converter, model, grid, table, 4);
    for (const float v : table)
        check(std::isfinite(v));
    for (const float at : {0.0f, 0.5f, -0.99f, 1.0f})
    {
        float x = 0, y = 0;
        PolarGrid::displacedPoint(grid, at, at / 2, x, y);
        check(std::isfinite(x) && std::isfinite(y));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = quietFuzzInput(data, size);
    readState(bytes);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    LutParams params;
    QString error;
    if (readLUTCube(in, params, &error))
        readState(params.presetData);
    return 0;
}
