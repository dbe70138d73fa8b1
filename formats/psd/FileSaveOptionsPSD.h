#pragma once
// FileSaveOptionsPSD: the PSD and PSB choices of one save (keep transparency, the profile, EXIF /
// IPTC, the layers, the paths), read from "<group>/PSD" when made and written back when destroyed
// ("UsedAlpha", "UsedProfile", "UsedExif", "UsedLayers", "UsedDocPaths", each true by default),
// and the layer records, selected record ids and paths that SetSaveImage / SetSaveDocument bind.

#include "document/layers/DocPath.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/psd/detail/PsdWriteRecord.h"

#include <set>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsPSD : public FileSaveOptionsBase
{
public:
    // version: 1 PSD, 2 PSB.
    FileSaveOptionsPSD(FileFormatBase* format, int sampleType, int used, int lost, const QString& settingsGroup,
                       quint16 version, bool withPage);
    ~FileSaveOptionsPSD() override;

    void LoadSettings();
    void SaveSettings() const;

    qint16 bitsPerChannel;
    quint16 version;
    std::vector<PsdWriteRecord> layers;  // bottom layer first
    std::set<quint32> selectedIds;
    std::vector<DocPath::ptr_t> paths;  // the document's paths when they are kept
};

// Bits per channel of a channel type: 8, 16, 32; a positive type (bytes) eight times that.
qint16 BitsOfChannelType(int type);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
