#pragma once
// SaveOptionsPNG: the PNG options page of the save dialog: transparency, interlace, profile,
// resolution and the zlib level. It edits its FileSaveOptionsPNG directly and reports the lost
// mask through Attention when a keep choice changes. GUI thread.
// The slot names are those the form connects by object name.

#include "formats/framework/SaveOptionsBaseWidget.h"

class QCheckBox;

namespace Orvex {
namespace GUI {
class Param;
}
namespace Document {
namespace FileFormat {

class FileSaveOptionsPNG;

class SaveOptionsPNG : public SaveOptionsBaseWidget
{
    Q_OBJECT

public:
    explicit SaveOptionsPNG(FileSaveOptionsPNG* options);
    ~SaveOptionsPNG() override;

private slots:
    void on_chAlpha_clicked(bool used);
    void on_chProfile_clicked(bool used);
    void on_chInterlaced_clicked(bool used);
    void on_chResolution_clicked(bool used);
    void on_Compression_valueChanged(int value);

private:
    FileSaveOptionsPNG* m_options;
    QCheckBox* m_alpha;
    QCheckBox* m_interlaced;
    QCheckBox* m_profile;
    QCheckBox* m_resolution;
    GUI::Param* m_compression;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
