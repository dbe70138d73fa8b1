#pragma once
// SaveOptionsBMP: the BMP options page: row order, RLE8, transparency (and a profile box that
// stays disabled: BMP files get no profile). Compression and top-row-first exclude each other.
// GUI thread; edits its FileSaveOptionsBMP directly.

#include "formats/framework/SaveOptionsBaseWidget.h"

class QCheckBox;

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsBMP;

class SaveOptionsBMP : public SaveOptionsBaseWidget
{
    Q_OBJECT

public:
    explicit SaveOptionsBMP(FileSaveOptionsBMP* options);
    ~SaveOptionsBMP() override;

private slots:
    void on_chAlpha_clicked(bool used);
    void on_chProfile_clicked(bool used);
    void on_chFlip_clicked(bool used);
    void on_chCompress_clicked(bool used);

private:
    FileSaveOptionsBMP* m_options;
    QCheckBox* m_flip;
    QCheckBox* m_compress;
    QCheckBox* m_profile;
    QCheckBox* m_alpha;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
