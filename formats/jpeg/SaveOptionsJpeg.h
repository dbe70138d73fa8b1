#pragma once
// SaveOptionsJpeg: the JPEG options page: keep the profile, keep EXIF/IPTC (with the warning mark
// when their data would be lost) and the quality. Edits its FileSaveOptionsJpeg directly.
// GUI thread. The quality control is a plain spin box named "Quality" until the system's parameter
// control is in the tree.

#include "formats/framework/SaveOptionsBaseWidget.h"

class QCheckBox;
class QSpinBox;

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsJpeg;

class SaveOptionsJpeg : public SaveOptionsBaseWidget
{
    Q_OBJECT

public:
    explicit SaveOptionsJpeg(FileSaveOptionsJpeg* options);
    ~SaveOptionsJpeg() override;

private slots:
    void on_chProfile_clicked(bool used);
    void on_chExif_clicked(bool used);
    void on_Quality_valueChanged(int value);

private:
    FileSaveOptionsJpeg* m_options;
    QCheckBox* m_profile;
    QCheckBox* m_exif;
    QSpinBox* m_quality;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
