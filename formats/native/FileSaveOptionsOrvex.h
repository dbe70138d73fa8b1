#pragma once
// FileSaveOptionsOrvex: the native format's save: the user's two choices (keep the profile, keep
// EXIF/IPTC; "<group>/Orvex" "UsedProfile" and "UsedExif", both true by default, read when made
// and written back when destroyed), everything else always kept, and the payload that
// SetSaveImage / SetSaveDocument bind: the documents, the current one, the file metadata and the
// preview. SaveOptionsOrvex (the format's UI) is its page.

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/native/detail/OrvexDocument.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsOrvex : public FileSaveOptionsBase
{
public:
    FileSaveOptionsOrvex(FileFormatBase* format, int model, int sampleType, int used, int lost,
                         const QString& settingsGroup, bool withPage);
    ~FileSaveOptionsOrvex() override;

    int colorModel;
    int bitsPerSample;
    std::vector<OrvexDocumentStruct> documents;
    int activeDocument = 0;
    MetaData::ptr_t fileMetadata;
    int compression = 2;  // tile codec: 0 raw, 1 deflate, 2 deflate with prediction, 3 lossy
    bool writePreview = true;
    QImage previewImage;
    // The documents the records point into (their planes) live as long as the options.
    std::vector<DocumentData::ptr_t> keepAlive;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
