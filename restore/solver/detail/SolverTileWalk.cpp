/*
 * Sorts a mask tile into fixed, free or mixed from its uniformity and single value, so that passes
 * can skip it or drop per-pixel tests.
 */
#include "restore/solver/detail/SolverTileWalk.h"

namespace Orvex {
namespace DataStorage {

MaskTileKind maskTileKind(Tile* maskTile)
{
    if (!maskTile)
        return MaskTileKind::Fixed;
    const int state = maskTile->checkUniform();
    if (state != Tile::Uniform && state != Tile::BecameUniform)
        return MaskTileKind::Mixed;
    uint8_t value = 0;
    maskTile->value(&value);
    return value ? MaskTileKind::Fixed : MaskTileKind::Free;
}

} // namespace DataStorage
} // namespace Orvex
