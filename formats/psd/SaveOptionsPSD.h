#pragma once
// SaveOptionsPSD: the PSD options page: keep transparency, EXIF/IPTC, the layers, the paths and
// the profile, each with the warning mark when its data would be lost. Edits its
// FileSaveOptionsPSD directly. GUI thread.

#include "formats/framework/SaveOptionsBaseWidget.h"

class QCheckBox;

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsPSD;

class SaveOptionsPSD : public SaveOptionsBaseWidget
{
    Q_OBJECT

public:
    explicit SaveOptionsPSD(FileSaveOptionsPSD* options);
    ~SaveOptionsPSD() override;

private slots:
    void on_chAlpha_clicked(bool used);
    void on_chProfile_clicked(bool used);
    void on_chExif_clicked(bool used);
    void on_chLayers_clicked(bool used);
    void on_chDocPath_clicked(bool used);

private:
    FileSaveOptionsPSD* m_options;
    QCheckBox* m_alpha;
    QCheckBox* m_profile;
    QCheckBox* m_exif;
    QCheckBox* m_layers;
    QCheckBox* m_paths;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
