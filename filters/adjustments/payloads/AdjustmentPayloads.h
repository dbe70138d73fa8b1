#pragma once
// The stored layouts of the adjustments in the native format: one read and one write function per
// adjustment class, each pair in its own <Name>Payload.cpp, listed in AdjustmentRegistry.cpp.
// A read function takes the block as written (older, shorter forms included) and keeps every
// value within what the adjustment's panel gives; a write function returns the bytes written.

#include "document/layers/Adjustment.h"
#include "formats/native/OrvexFileStruct.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Orvex::Document::Payloads {

using FileFormat::BaseReadWrite;
using FileFormat::BlockFileStruct;

// A stored value within what the panels give (a damaged file must not reach the kernels' integer
// arithmetic with a giant or a NaN); anything else becomes the fallback.
template <class F>
F within(F v, F low, F high, F fallback)
{
    return std::isfinite(v) ? std::min(high, std::max(low, v)) : fallback;
}

void readBrightnessContrast(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeBrightnessContrast(BaseReadWrite& stream, const Adjustment& adjustment);

void readHueSaturation(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeHueSaturation(BaseReadWrite& stream, const Adjustment& adjustment);

void readBlackAndWhite(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeBlackAndWhite(BaseReadWrite& stream, const Adjustment& adjustment);

void readLevels(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeLevels(BaseReadWrite& stream, const Adjustment& adjustment);

void readInvert(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeInvert(BaseReadWrite& stream, const Adjustment& adjustment);

void readThreshold(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeThreshold(BaseReadWrite& stream, const Adjustment& adjustment);

void readPosterize(BlockFileStruct& block, Adjustment& adjustment);
qint64 writePosterize(BaseReadWrite& stream, const Adjustment& adjustment);

void readExposure(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeExposure(BaseReadWrite& stream, const Adjustment& adjustment);

void readCurves(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeCurves(BaseReadWrite& stream, const Adjustment& adjustment);

void readLUT3D(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeLUT3D(BaseReadWrite& stream, const Adjustment& adjustment);

void readVibranceSaturation(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeVibranceSaturation(BaseReadWrite& stream, const Adjustment& adjustment);

void readPhotoFilter(BlockFileStruct& block, Adjustment& adjustment);
qint64 writePhotoFilter(BaseReadWrite& stream, const Adjustment& adjustment);

void readColorBalance(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeColorBalance(BaseReadWrite& stream, const Adjustment& adjustment);

void readGradientMapNoise(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeGradientMapNoise(BaseReadWrite& stream, const Adjustment& adjustment);

void readGradientMapSolid(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeGradientMapSolid(BaseReadWrite& stream, const Adjustment& adjustment);

void readSelectiveColor(BlockFileStruct& block, Adjustment& adjustment);
qint64 writeSelectiveColor(BaseReadWrite& stream, const Adjustment& adjustment);

// The PSD "hue2" block of a hue/saturation adjustment: key and data.
std::pair<QByteArray, QByteArray> psdHueSaturation(const Adjustment& adjustment, const std::vector<int>& channels);
// The PSD "levl" and "curv" blocks of levels and curves, indexed by the document's colour
// channel ids (file order); an empty key for an adjustment of another class.
std::pair<QByteArray, QByteArray> psdLevels(const Adjustment& adjustment, const std::vector<int>& channels);
std::pair<QByteArray, QByteArray> psdCurves(const Adjustment& adjustment, const std::vector<int>& channels);
// The PSD blocks of the plain-value adjustments: "post", "thrs", "expA", "CgEd", "vibA", "blnc",
// "selc" and "blwh".
std::pair<QByteArray, QByteArray> psdPosterize(const Adjustment& adjustment, const std::vector<int>& channels);
std::pair<QByteArray, QByteArray> psdThreshold(const Adjustment& adjustment, const std::vector<int>& channels);
std::pair<QByteArray, QByteArray> psdExposure(const Adjustment& adjustment, const std::vector<int>& channels);
std::pair<QByteArray, QByteArray> psdBrightnessContrast(const Adjustment& adjustment, const std::vector<int>& channels);
std::pair<QByteArray, QByteArray> psdVibrance(const Adjustment& adjustment, const std::vector<int>& channels);
std::pair<QByteArray, QByteArray> psdColorBalance(const Adjustment& adjustment, const std::vector<int>& channels);
std::pair<QByteArray, QByteArray> psdSelectiveColor(const Adjustment& adjustment, const std::vector<int>& channels);
std::pair<QByteArray, QByteArray> psdBlackAndWhite(const Adjustment& adjustment, const std::vector<int>& channels);
// The photo filter's "phfl" block, written and read (version 2; null when it cannot be read).
std::pair<QByteArray, QByteArray> psdPhotoFilter(const Adjustment& adjustment, const std::vector<int>& channels);
Adjustment::ptr_t readPsdPhotoFilter(const QByteArray& block);
// The gradient maps' "grdm" block (solid and noise), written and read (null when it cannot be read).
std::pair<QByteArray, QByteArray> psdGradientMap(const Adjustment& adjustment, const std::vector<int>& channels);
Adjustment::ptr_t readPsdGradientMap(const QByteArray& block);

} // namespace Orvex::Document::Payloads
