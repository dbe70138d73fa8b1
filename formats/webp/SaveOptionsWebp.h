#pragma once
// SaveOptionsWebp: the WebP options page: keep EXIF, keep the ICC profile, lossless coding and the
// lossy quality (disabled while lossless). GUI thread; edits its FileSaveOptionsWebp directly.

#include "formats/framework/SaveOptionsBaseWidget.h"

class QCheckBox;

namespace Orvex::GUI {
class Param;
}

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsWebp;

class SaveOptionsWebp : public SaveOptionsBaseWidget
{
    Q_OBJECT

public:
    explicit SaveOptionsWebp(FileSaveOptionsWebp* options);
    ~SaveOptionsWebp() override;

private slots:
    void OnChbEXIFClicked(bool used);
    void OnChbICCClicked(bool used);
    void OnChbLosslessClicked(bool lossless);
    void OnQualityValueChanged(int value);

private:
    FileSaveOptionsWebp* m_options;
    QCheckBox* m_exif;
    QCheckBox* m_icc;
    QCheckBox* m_lossless;
    GUI::Param* m_quality;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
