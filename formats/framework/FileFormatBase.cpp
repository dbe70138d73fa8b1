/*
 * Supplies what the file formats share: fallback answers for optional operations, error capture,
 * cancel checks, and the metadata written on load and read on save. Work run through Guarded may
 * throw at any depth, and the caller sees only false and the text in m_lastError. CheckCanceled
 * and ThrowIfCanceled rely on this, as they leave the work by throwing. The metadata helpers
 * accept a null pointer and then do nothing or fall back to defaults.
 */
#include "formats/framework/FileFormatBase.h"

#include "cmm/manager/ColorModels.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/FormatLog.h"
#include "formats/framework/FormatSettings.h"
#include "storage/ChannelId.h"

#include <QCoreApplication>
#include <QIODevice>

#include <limits>

namespace Orvex {
namespace Document {
namespace FileFormat {

// An index out of range selects the last entry: with 3 entries, 5 gives 2. An empty list gives -1,
// which Current turns into null.
int DocumentList::CurrentIndex() const
{
    const int n = int(entries.size());
    return current >= 0 && current < n ? current : n - 1;
}

const DocumentList::Entry* DocumentList::Current() const
{
    const int i = CurrentIndex();
    return i >= 0 ? &entries[size_t(i)] : nullptr;
}

FileFormatBase::~FileFormatBase() = default;

bool FileFormatBase::GetImageInfo(QIODevice*, ImageInfo*)
{
    return false;
}

QList<QSize> FileFormatBase::GetThumbnailSizes(QIODevice*)
{
    return {};
}

bool FileFormatBase::LoadThumbnail(QIODevice*, QImage*, int, ProgressData*)
{
    m_lastError = QCoreApplication::translate("FileFormat", "Bad File Format");
    return false;
}

bool FileFormatBase::LoadUserMask(QIODevice*, DataChannel*)
{
    return false;
}

// Runs work and lets no exception out. A null className silences the log but m_lastError is still
// set. Success does not clear an earlier error text, so it means something only after false.
bool FileFormatBase::Guarded(const char* className, const char* operation, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const FileFormatError& e) {
        if (className)
            qCCritical(lcFileFormat, "%s::%s() : exception caught %s", className, operation, e.what());
        m_lastError = e.message();
    } catch (...) {
        if (className)
            qCCritical(lcFileFormat, "%s::%s() : exception caught", className, operation);
        m_lastError = QCoreApplication::translate("FileFormat", "Unknown exception");
    }
    return false;
}

bool FileFormatBase::OpenForReading(QIODevice* device)
{
    if (!device)
        return false;
    // A device open without read access is closed first, because QIODevice refuses to open twice.
    // One already readable is used as it stands, at its current position.
    if (!device->isOpen() || !device->isReadable()) {
        if (device->isOpen())
            device->close();
        if (!device->open(QIODevice::ReadOnly)) {
            m_lastError = QCoreApplication::translate("FileFormat", "Can not open file");
            return false;
        }
    }
    return true;
}

void MarkUniformTiles(PixelPlane& plane)
{
    const unsigned mask = plane.channelMask(0x7FFFFFFEu);
    for (int id = 1; id < 31; ++id) {
        if (!(mask & (1u << id)))
            continue;
        const DataChannel* c = plane.channel(DataStorage::ChannelId(id));
        if (!c)
            continue;
        // The answers are dropped; the query itself is the point of the loop.
        for (int n = 0, count = c->tileCount(); n < count; ++n)
            c->isTileUniform(n);
    }
}

void CheckCanceled(ProgressData* progress)
{
    if (progress && progress->IsCanceled())
        ThrowFileFormatError("Canceled by user");
}

void ThrowIfCanceled(ProgressData* progress)
{
    if (!progress)
        return;
    CheckCanceled(progress);
    // Stepping comes after the check, so a cancelled job does not advance.
    progress->step();
}

// The largest factor that still leaves one dimension at least side long. For 4000x3000 and side
// 600, 8 gives 500x375, too small, and 4 gives 1000x750, so the result is 4.
int ReductionFactor(int width, int height, int side)
{
    for (int f : {8, 4, 2})
        if (width / f >= side || height / f >= side)
            return f;
    return 1;
}

int ColorModelOfChannels(unsigned channelSet)
{
    return CMM::colorModelOfMask(channelSet);
}

void SetFileHint(MetaData::ptr_t& metadata, const char* key, const QVariant& value)
{
    if (!metadata)
        return;
    // Detach must come before the section is fetched, so that the reference belongs to the
    // metadata being edited.
    MetaData::ptr_t::Detach(metadata);
    MetaDataSection::ptr_t& hints = metadata->GetSectionForEdit("/TMP/FileHints");
    if (hints)
        hints->SetValue(key, value);
}

void SetStdImageInfo(MetaData::ptr_t& metadata, double x, double y, int unit, unsigned width, unsigned height)
{
    if (!metadata)
        return;
    MetaData::ptr_t::Detach(metadata);
    MetaDataSection::ptr_t& std = metadata->GetSectionForEdit("/STD");
    if (!std)
        return;
    std->SetValue("XResolution", x);
    std->SetValue("YResolution", y);
    std->SetValue("ResolutionUnit", unit);
    std->SetValue("Width", width);
    std->SetValue("Height", height);
}

// Unit 2 means per inch, any other unit is taken as per centimetre: 300 per inch gives 11812.5,
// cut to 11812. Zero, negative, NaN and too large values give 0, since converting them unchecked
// could be undefined.
quint32 Resolution::perMetre(double v) const
{
    const double m = unit == 2 ? v * 39.375 : v * 100.0;
    return m > 0 && m < 4294967295.0 ? quint32(m) : 0u;
}

Resolution ResolutionForSave(const MetaData::ptr_t& metadata)
{
    Resolution r;
    r.x = r.y = screenResolution();
    if (!metadata)
        return r;
    const MetaDataSection::ptr_t& std = metadata->GetSection("/STD");
    // All three values or none: a partial set is ignored, so a stored number is never paired with
    // a default unit.
    if (std && std->HasValue("XResolution") && std->HasValue("YResolution") && std->HasValue("ResolutionUnit")) {
        r.x = std->GetValue("XResolution").toDouble();
        r.y = std->GetValue("YResolution").toDouble();
        r.unit = std->GetValue("ResolutionUnit").toInt();
    }
    return r;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
