#include "app/BatchRetouchThread.h"

#include "algorithms/resampling/Resample.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "storage/ChannelRegions.h"

namespace Orvex {

using namespace DataStorage;

BatchRetouchThread::BatchRetouchThread() : filter(new Document::Filters::Pentimore())
{
    filter->showErrors = false;
}

BatchRetouchThread::~BatchRetouchThread()
{
    // The base destructor waits for the run; the corrections and the filter go after it.
    wait();
    vignette = brightnessContrast = hueSaturation = blackAndWhite = Document::Adjustment::ptr_t();
}

bool BatchRetouchThread::applyCorrection(const Document::Adjustment& adjustment, PixelPlane& plane,
                                         Document::PrecalcHolder& cache, ProgressData* progress)
{
    uint32_t channels = plane.channelMask(0xFFFFFFFEu);
    int type = plane.channelType(0);
    ProfilePtr profile = plane.profile();
    adjustment.RequestFormat(channels, type, profile);
    const IRect whole(plane.size());
    auto regionsOf = [&whole](unsigned mask) {
        ChannelRegions regions;
        if (mask & 0x1FFEu)
            regions.add(mask & 0x1FFEu, whole);
        for (int id = 13; id <= 17; ++id)
            if (mask & (1u << id))
                regions.add(1u << id, whole);
        return regions;
    };
    const bool sameFormat = channels == plane.channelMask(0xFFFFFFFEu) && type == plane.channelType(0) &&
                            plane.matchesProfile(profile);
    // The conversion to the requested format and back needs the colour manager's factory, which
    // the manager installs when it starts; without it the copies would move nothing and the
    // correction would silently leave the plane as it was.
    if (!sameFormat)
        cManagerCMM_Profile::instance();
    // A copy shares the tiles until they are written.
    PixelPlane work = sameFormat ? plane : PixelPlane(channels, ChannelType(type), plane.size(), profile);
    if (!sameFormat)
        work.copyRect(plane, whole, IPoint(0, 0));
    adjustment.Apply(work, work, regionsOf(channels), 0, progress, cache);
    if (progress && progress->IsCanceled())
        return false;
    if (sameFormat)
        plane = std::move(work);
    else
        plane.copyRect(work, whole, IPoint(0, 0));
    return true;
}

bool BatchRetouchThread::processImage(PixelPlane& plane, ProgressData* progress, QString* error)
{
    ProgressData& record = progress ? *progress : this->progress;
    if (record.IsCanceled())
        return false;
    ProgressData::SubStageGuard stage(&record);

    DataChannel strokes;
    if (mask.width() == plane.size().width && mask.height() == plane.size().height) {
        strokes = mask;
    } else {
        strokes = DataChannel(plane.size(), ChannelU8);
        resampleRect(strokes, mask, strokes.rect(), mask.rect(), nullptr);
    }

    const Document::Adjustment* corrections[] = {blackAndWhite.get(), brightnessContrast.get(), hueSaturation.get(),
                                                 vignette.get()};
    double f = 1;
    for (const auto* c : corrections)
        if (c)
            f += 0.1;
    record.NextStage(1 / f);
    if (!filter->RunBatch(plane, strokes, record)) {
        if (error)
            *error = filter->lastError();
        record.Cancel();
        return false;
    }
    for (const auto* c : corrections)
        if (c) {
            record.NextStage(0.1 / f);
            if (!applyCorrection(*c, plane, adjustmentCache, &record))
                return false;
        }
    return true;
}

} // namespace Orvex
