#pragma once
// FileFormatBase: the interface every file format implements, and the vocabulary formats, save
// options and the save dialog share.
//
// A format names itself (key, dialog filter, id), states what it keeps (capabilities, largest
// side, the nearest colour model, sample type and channel set it stores), recognises a file,
// reads a document, a flattened plane, metadata, image information and thumbnails, and saves
// through a save-options object (FileSaveOptionsBase.h). The base supplies the feature and
// conversion members (FormatFeatures.cpp) and the one-layer document builder (OneLayerLoading.cpp).
//
// Contract of every reading and writing operation: reading ones call CheckFormat first; the work
// runs inside one catch region (Guarded) so no exception leaves an operation: a FileFormatError's
// message, or "Unknown exception", becomes the last error and the answer is false. A failed load
// leaves its partial output behind for the caller to drop.
//
// Threads: one thread at a time per format object (the manager that owns it is used that way);
// the last error makes the operations non-reentrant.

#include "document/undo/UndoRedoTree.h"
#include "foundation/RefPtr.h"
#include "formats/framework/FormatProgress.h"
#include "storage/PixelPlane.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

class QIODevice;

namespace Orvex {
namespace Document {
namespace FileFormat {

using DataStorage::DataChannel;
using DataStorage::PixelPlane;
using DataStorage::ProfilePtr;

class FileSaveOptionsBase;
using SaveOptionsPtr = RefPtr<FileSaveOptionsBase>;

// How save options get their options page. The pages are widgets of the formats' UI targets, so a
// format holds only these two functions; the manager sets them from the format's entry.
struct SaveOptionsPage
{
    // Sets options.page to a new page that edits the options.
    void (*make)(FileSaveOptionsBase& options) = nullptr;
    // Deletes options.page unless it went into a dialog (it has a parent then).
    void (*drop)(FileSaveOptionsBase& options) = nullptr;
};

// Capability bits (GetCapabilities) and used-feature bits (GetImageFeatures): one numbering.
namespace Feature {
constexpr int Load = 0x001;
constexpr int Save = 0x002;
constexpr int Transparency = 0x004;
constexpr int Profile = 0x008;
constexpr int Exif = 0x010;          // EXIF, IPTC or XMP, or "/STD" Author / Copyright
constexpr int CurrentEntry = 0x020;  // an explicitly chosen current entry of a document list
constexpr int Layers = 0x040;
constexpr int NonRasterLayers = 0x080;
constexpr int SmartObjects = 0x100;
constexpr int Paths = 0x200;
constexpr int Selections = 0x400;
constexpr int OwnData = 0x800;  // metadata sections of the system's own, layers of type 6
constexpr int All = 0x7FFFFFFF;  // every feature, those to come too (the native format)
}  // namespace Feature

// Lost-data bits (what saving in a format would lose). The low bits differ from the features.
namespace Lost {
constexpr int Transparency = 0x002;
constexpr int Profile = 0x004;
constexpr int Exif = 0x008;
constexpr int OwnData = 0x010;
constexpr int CurrentEntry = 0x020;
constexpr int Layers = 0x040;
constexpr int NonRasterLayers = 0x080;
constexpr int SmartObjects = 0x100;
constexpr int Paths = 0x200;
constexpr int Selections = 0x400;
constexpr int ColorSpace = 0x800;
constexpr int BitDepth = 0x1000;
}  // namespace Lost

// Option-flag bit that makes GetDocumentFeatures skip the layer count (the main window's manager).
constexpr int OptionSkipLayerCount = 0x08;

// What GetImageInfo fills.
struct ImageInfo
{
    int width = 0;
    int height = 0;
    int bitsPerSample = 0;
    int channelCount = 0;
    int colorModel = 0;  // 0 none, 1 grey, 2 RGB, 3 CMYK, 4 Lab, 5 indexed
};

// The documents a load produces and a save takes: entries (document, name), the current index
// (negative: the last entry) and the metadata shared by all documents of a file (may be null).
// It is the workspace's snapshot record, so a loaded list goes to WorkSpace::SetDocument as it is.
struct DocumentList : sDocumentSnapshots
{
    MetaData::ptr_t metadata;

    int CurrentIndex() const;
    // Null for an empty list.
    const Entry* Current() const;
};

class FileFormatBase
{
public:
    FileFormatBase() = default;
    FileFormatBase(const FileFormatBase&) = delete;
    FileFormatBase& operator=(const FileFormatBase&) = delete;
    virtual ~FileFormatBase();

    virtual const char* GetFormatKey() const = 0;
    virtual const char* GetFilter() const = 0;
    virtual bool CheckFormat(QIODevice* device) = 0;
    virtual int GetCapabilities() const = 0;
    // Compared as unsigned by the manager: -1 means no limit.
    virtual int GetMaxImageSide() const { return -1; }
    virtual int GetFormatId() const = 0;
    virtual int GetNearestColorModel(int model) const { return model; }
    virtual int GetNearestSampleType(int type) const { return type; }
    virtual unsigned GetNearestChannels(unsigned channelSet) const { return channelSet; }

    virtual void GetImageFeatures(const PixelPlane& plane, const ProfilePtr& profile, const MetaData::ptr_t& metadata,
                                  int* used, int* lost);
    virtual void GetDocumentFeatures(const DocumentList& list, const PixelPlane& plane, int* used, int* lost);

    // Appends one document. Base: a one-layer document from LoadPlane.
    virtual bool LoadData(QIODevice* device, DocumentList& list, ProgressData* progress);
    // The flattened image, its profile and (when the pointer is set) its metadata; a preview of at
    // most 256 pixels on its longer side when preview is not null.
    virtual bool LoadPlane(QIODevice* device, PixelPlane& plane, ProfilePtr& profile, MetaData::ptr_t& metadata,
                           QImage* preview, ProgressData* progress) = 0;
    virtual bool LoadMetaInfo(QIODevice* device, MetaData::ptr_t& metadata) = 0;
    // Base: false without a message.
    virtual bool GetImageInfo(QIODevice* device, ImageInfo* info);
    // Base: none.
    virtual QList<QSize> GetThumbnailSizes(QIODevice* device);
    // Base: "Bad File Format".
    virtual bool LoadThumbnail(QIODevice* device, QImage* image, int maxSide, ProgressData* progress);
    // An 8-bit mask of the image's size kept beside the image. Base: false.
    virtual bool LoadUserMask(QIODevice* device, DataChannel* mask);

    virtual SaveOptionsPtr CreateSaveOptions(int model, int sampleType, const ISize& size, int used, int lost,
                                             const QString& settingsGroup) = 0;
    // The same with the format's options page.
    virtual SaveOptionsPtr CreateSaveOptionsPage(int model, int sampleType, const ISize& size, int used, int lost,
                                                 const QString& settingsGroup) = 0;
    virtual void SetSaveImage(const SaveOptionsPtr& options, const PixelPlane& plane, const ProfilePtr& profile,
                              const MetaData::ptr_t& metadata);
    virtual void SetSaveDocument(const SaveOptionsPtr& options, const DocumentList& list, const PixelPlane& plane);
    // Turns the bound plane into what the format stores (channels, sample type, colour, alpha).
    virtual void ConvertForSave(const SaveOptionsPtr& options);
    virtual bool Save(const SaveOptionsPtr& options, ProgressData* progress) = 0;

    int GetOptionFlags() const { return m_optionFlags; }
    void SetOptionFlags(int flags) { m_optionFlags = flags; }
    const QString& GetLastError() const { return m_lastError; }
    void SetLastError(const QString& text) { m_lastError = text; }
    bool CanLoad() const { return GetCapabilities() & Feature::Load; }
    bool CanSave() const { return GetCapabilities() & Feature::Save; }
    // The page CreateSaveOptionsPage gives its options (none until set).
    const SaveOptionsPage& GetSaveOptionsPage() const { return m_page; }
    void SetSaveOptionsPage(const SaveOptionsPage& page) { m_page = page; }

protected:
    // The catch region of an operation. With a class name, failures are logged as
    // "<class>::<operation>() : exception caught <message>".
    bool Guarded(const char* className, const char* operation, const std::function<void()>& work);
    // CheckFormat's first step: a device open for reading ("Can not open file" when it cannot
    // be opened); false for a null device.
    bool OpenForReading(QIODevice* device);

private:
    int m_optionFlags = 0;
    QString m_lastError;
    SaveOptionsPage m_page;
};

// ---- Shared routines of readers and writers.

// Every tile of every present channel tested for being uniform, the answer cached in the tile;
// readers call it on the finished plane.
void MarkUniformTiles(PixelPlane& plane);
// The cancel test without a step: "Canceled by user" when the record is cancelled.
void CheckCanceled(ProgressData* progress);
// The cancel test and one step of the current range; nothing for null.
void ThrowIfCanceled(ProgressData* progress);
// The largest of 8, 4 and 2 by which a width or height still reaches side; 1 when none does
// (how far thumbnails and previews decode reduced).
int ReductionFactor(int width, int height, int side);
// Colour model of a channel set within 0x1FFE: 0x2 grey 1, 0x1C RGB 2, 0x1E0 CMYK 3, 0xE00 Lab 4,
// 0x1000 indexed 5, anything else 0.
int ColorModelOfChannels(unsigned channelSet);
// Whether a transparency channel is uniformly at its type's maximum (false for null).
bool IsOpaqueAlpha(const DataChannel* alpha);
// Composites the colour channels over white by the transparency and removes channel 13.
void FlattenAlpha(PixelPlane& plane);
// The plane in a new channel set and sample type: copied (keeping its profile) when the profile
// stays or no transform exists, else converted into the working space without a profile.
void ConvertPlaneForSave(PixelPlane& plane, unsigned targetSet, int targetType, bool keepProfile);
// Whether the save loses colour space, bit depth or profile, or drops a profile the user does
// not keep: the rule of ConvertForSave.
bool NeedsSaveConversion(const FileSaveOptionsBase& options);
// The colour manager's default profile of a model (null when it has none).
ProfilePtr GetDefaultProfile(int model);
// Replaces a profile that names a built-in one by it, or a missing / other-model profile by the
// model's default. True exactly when there was no profile.
bool MatchBuiltinProfile(ProfilePtr& profile, int model);
// "/TMP/FileHints" "MissingProfile" = true, or "FileFormat" = name, on metadata detached first;
// nothing for null metadata.
void SetFileHint(MetaData::ptr_t& metadata, const char* key, const QVariant& value);
// "/STD" "XResolution", "YResolution" (doubles), "ResolutionUnit" (2 inch, 3 centimetre), "Width"
// and "Height" (unsigned), on metadata detached first; nothing for null metadata.
void SetStdImageInfo(MetaData::ptr_t& metadata, double x, double y, int unit, unsigned width, unsigned height);

// The resolution a writer stores: "/STD" "XResolution", "YResolution" and "ResolutionUnit" when all
// three are there, else the screen resolution per inch.
struct Resolution
{
    double x = 72;
    double y = 72;
    int unit = 2;
    // Pixels per metre: per inch times 39.375 (72 gives exactly 2835), per centimetre times 100,
    // truncated.
    quint32 PerMetreX() const { return perMetre(x); }
    quint32 PerMetreY() const { return perMetre(y); }

private:
    quint32 perMetre(double v) const;
};
Resolution ResolutionForSave(const MetaData::ptr_t& metadata);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
