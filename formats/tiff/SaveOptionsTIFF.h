#pragma once
// SaveOptionsTIFF: the TIFF options page: keep transparency, the profile and EXIF/IPTC (each with
// the warning mark when its data would be lost), the compression, the predictor, tiles instead
// of strips and planar samples. Edits its FileSaveOptionsTIFF directly. GUI thread.

#include "formats/framework/SaveOptionsBaseWidget.h"

class QCheckBox;
class QComboBox;

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsTIFF;

class SaveOptionsTIFF : public SaveOptionsBaseWidget
{
    Q_OBJECT

public:
    explicit SaveOptionsTIFF(FileSaveOptionsTIFF* options);
    ~SaveOptionsTIFF() override;

private slots:
    void on_chAlpha_clicked(bool used);
    void on_chProfile_clicked(bool used);
    void on_chExif_clicked(bool used);
    void on_cbCompression_currentIndexChanged(int index);
    void on_chPredictor_clicked(bool on);
    void on_chTiles_clicked(bool on);
    void on_chPlanar_clicked(bool on);

private:
    FileSaveOptionsTIFF* m_options;
    QCheckBox* m_alpha;
    QCheckBox* m_profile;
    QCheckBox* m_exif;
    QComboBox* m_compression;
    QCheckBox* m_predictor;
    QCheckBox* m_tiles;
    QCheckBox* m_planar;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
