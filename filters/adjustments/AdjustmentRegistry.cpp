// The registration list of the adjustment library: every adjustment class whose values the native
// format stores, with its stored layout.
//
// Adding an adjustment:
//  1. Adjustment_<Name>.h and .cpp in this folder: the class, derived from Adjustment, with its
//     "AdjustmentName" and "AdjustmentIcon" class infos, its adjustment type and its Apply (rows of
//     samples for per-pixel work: detail/SampleRows.h; a kernel family of its own goes into a
//     subfolder, as vignette/ does).
//  2. payloads/<Name>Payload.cpp: read<Name> and write<Name>, declared in
//     payloads/AdjustmentPayloads.h.
//  3. One row in kAdjustments below. The format stores an adjustment only when it also knows the
//     stored code of its type (AdjustmentCode, formats/native/OrvexPayloads.cpp); a save reports
//     one without a row or a code lost.
//  4. Its tests in tests/filters/.
//  5. If PSD files hold it: its block function, registered with RegisterPsdAdjustment below.
// Adding a layer effect: filters/effects/README.md.
#include "filters/adjustments/AdjustmentRegistry.h"

#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_Invert.h"
#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"
#include "formats/native/OrvexPayloads.h"
#include "formats/psd/detail/PsdAdjustmentBlocks.h"
#include "formats/psd/detail/PsdFileStruct.h"

#include <mutex>

namespace Orvex::Document {

namespace {

using namespace Payloads;

struct Row
{
    Adjustment* (*create)();
    void (*read)(BlockFileStruct& block, Adjustment& adjustment);
    qint64 (*write)(BaseReadWrite& stream, const Adjustment& adjustment);
};

template <class A>
Adjustment* make()
{
    return new A();
}

const Row kAdjustments[] = {
    {make<Adjustment_BrightnessContrast>, readBrightnessContrast, writeBrightnessContrast},
    {make<Adjustment_HueSaturation>, readHueSaturation, writeHueSaturation},
    {make<Adjustment_BlackAndWhite>, readBlackAndWhite, writeBlackAndWhite},
    {make<Adjustment_Levels>, readLevels, writeLevels},
    {make<Adjustment_Curves>, readCurves, writeCurves},
    {make<Adjustment_Invert>, readInvert, writeInvert},
    {make<Adjustment_Threshold>, readThreshold, writeThreshold},
    {make<Adjustment_Posterize>, readPosterize, writePosterize},
    {make<Adjustment_Exposure>, readExposure, writeExposure},
    {make<Adjustment_VibranceSaturation>, readVibranceSaturation, writeVibranceSaturation},
    {make<Adjustment_SelectiveColor>, readSelectiveColor, writeSelectiveColor},
    {make<Adjustment_LUT3D>, readLUT3D, writeLUT3D},
    {make<Adjustment_PhotoFilter>, readPhotoFilter, writePhotoFilter},
    {make<Adjustment_ColorBalance>, readColorBalance, writeColorBalance},
    {make<Adjustment_GradientMapSolid>, readGradientMapSolid, writeGradientMapSolid},
    {make<Adjustment_GradientMapNoise>, readGradientMapNoise, writeGradientMapNoise},
};

} // namespace

void RegisterAdjustmentPayloads()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Row& row : kAdjustments) {
            FileFormat::OrvexAdjustmentPayload payload;
            payload.create = row.create;
            payload.read = row.read;
            payload.write = row.write;
            const Adjustment::ptr_t sample(row.create());
            FileFormat::RegisterOrvexAdjustment(sample->GetAdjustmentType(), payload);
        }
        // The adjustment blocks PSD files hold beside the native ones.
        FileFormat::RegisterPsdAdjustment(0, psdLevels);
        FileFormat::RegisterPsdAdjustment(1, psdCurves);
        FileFormat::RegisterPsdAdjustment(4, psdHueSaturation);
        FileFormat::RegisterPsdAdjustment(2, psdBrightnessContrast);
        FileFormat::RegisterPsdAdjustment(3, psdVibrance);
        FileFormat::RegisterPsdAdjustment(5, psdColorBalance);
        FileFormat::RegisterPsdAdjustment(13, psdSelectiveColor);
        FileFormat::RegisterPsdAdjustment(7, psdThreshold);
        FileFormat::RegisterPsdAdjustment(8, psdPosterize);
        FileFormat::RegisterPsdAdjustment(9, psdBlackAndWhite);
        FileFormat::RegisterPsdAdjustment(10, psdPhotoFilter);
        FileFormat::RegisterPsdAdjustmentReader(FileFormat::PsdKey("phfl"), readPsdPhotoFilter);
        FileFormat::RegisterPsdAdjustment(11, psdGradientMap);
        FileFormat::RegisterPsdAdjustment(12, psdGradientMap);
        FileFormat::RegisterPsdAdjustmentReader(FileFormat::PsdKey("grdm"), readPsdGradientMap);
        FileFormat::RegisterPsdAdjustment(15, psdExposure);
    });
}

} // namespace Orvex::Document
