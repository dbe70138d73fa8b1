#pragma once
// SaveOptionsTGA: the TGA options page: run-length coding, transparency, row order and 16-bit
// packing (RGB without transparency only). GUI thread; edits its FileSaveOptionsTGA directly.

#include "formats/framework/SaveOptionsBaseWidget.h"

class QCheckBox;

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsTGA;

class SaveOptionsTGA : public SaveOptionsBaseWidget
{
    Q_OBJECT

public:
    explicit SaveOptionsTGA(FileSaveOptionsTGA* options);
    ~SaveOptionsTGA() override;

private slots:
    void on_chCompress_clicked(bool used);
    void on_chAlpha_clicked(bool used);
    void on_chFlip_clicked(bool used);
    void on_chPacked_clicked(bool used);

private:
    void showPacked(bool available);

    FileSaveOptionsTGA* m_options;
    QCheckBox* m_compress;
    QCheckBox* m_alpha;
    QCheckBox* m_flip;
    QCheckBox* m_packed;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
