#pragma once
// FileSaveOptionsBase: what one save needs besides the format: the used features of the image or
// document, the user's keep choices, the lost-data mask, the settings group the options read and
// store, the bound plane and metadata, the options page, the target path and the output device.
// One derived class per format adds its own choices and reads them from the settings group
// "<group>/<Format>" when made, writing them back when destroyed.
//
// Held by SaveOptionsPtr (reference-counted): the save dialog and the save thread share one.
// The page (a widget of the format's UI, made through the format's SaveOptionsPage) is only
// watched; a page that was never put into a dialog (no parent) is deleted with the options.
// Threads: made on the GUI thread (page) or the batch thread; read by the save thread after the
// dialog has closed; nothing locks it.

#include "document/metadata/MetaData.h"
#include "formats/framework/FileFormatBase.h"
#include "foundation/RefCounted.h"
#include "foundation/SettingsGroup.h"

#include <QPointer>

class QWidget;

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsBase : public RefCounted<MultiThreadedLocks>
{
public:
    // An empty settings group becomes "FileOptions".
    FileSaveOptionsBase(FileFormatBase* format, int used, int lost, const QString& settingsGroup);
    ~FileSaveOptionsBase() override;
    FileSaveOptionsBase(const FileSaveOptionsBase&) = delete;
    FileSaveOptionsBase& operator=(const FileSaveOptionsBase&) = delete;

    // Recomputes the lost bits that follow from used features and choices; bit 0x001 and
    // Lost::CurrentEntry, ColorSpace and BitDepth keep the value given at construction.
    virtual int GetLostFeatures();

    void SetUseAlpha(bool on) { setChoice(Feature::Transparency, on); }
    void SetUseProfile(bool on) { setChoice(Feature::Profile, on); }
    void SetUseExif(bool on) { setChoice(Feature::Exif, on); }
    void SetUseLayers(bool on) { setChoice(Feature::Layers, on); }
    void SetUseDocPaths(bool on) { setChoice(Feature::Paths, on); }
    void SetUseSelections(bool on) { setChoice(Feature::Selections, on); }
    // Keeps the system's own data (its loss is Lost::OwnData).
    void SetUseColorSpace(bool on) { setChoice(Feature::OwnData, on); }

    // Features both used and chosen: what the writer keeps.
    int Kept() const { return usedFeatures & choices; }
    // The group "<settings group>/<name>".
    SettingsGroupRW Settings(const char* name) const;

    int usedFeatures;
    int choices = 0;
    int lostFeatures;
    QString settingsGroup;
    PixelPlane plane;
    MetaData::ptr_t metadata;
    QPointer<QWidget> page;
    FileFormatBase* format;
    QString targetPath;
    QIODevice* device = nullptr;

protected:
    // The page from the format's SaveOptionsPage (none when the format has none); derived
    // constructors call it last, when the choices it shows are read.
    void MakePage();

private:
    void setChoice(int bit, bool on) { choices = on ? (choices | bit) : (choices & ~bit); }

    void (*m_dropPage)(FileSaveOptionsBase& options) = nullptr;
};

// Save options as the derived class of a format (null when they are another format's).
template <class T>
T* OptionsAs(const SaveOptionsPtr& options)
{
    return dynamic_cast<T*>(options.get());
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
