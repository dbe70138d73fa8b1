#pragma once
// SaveOptionsOrvex: the native format's options page: keep the profile and keep EXIF/IPTC, each
// with the warning mark when its data would be lost. It edits its FileSaveOptionsOrvex directly.
// GUI thread.

#include "formats/framework/SaveOptionsBaseWidget.h"

class QCheckBox;

namespace Orvex {
namespace Document {
namespace FileFormat {

class FileSaveOptionsOrvex;

class SaveOptionsOrvex : public SaveOptionsBaseWidget
{
    Q_OBJECT

public:
    explicit SaveOptionsOrvex(FileSaveOptionsOrvex* options);
    ~SaveOptionsOrvex() override;

private slots:
    void on_chProfile_clicked(bool used);
    void on_chExif_clicked(bool used);

private:
    FileSaveOptionsOrvex* m_options;
    QCheckBox* m_profile;
    QCheckBox* m_exif;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
