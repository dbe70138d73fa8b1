#include "formats/native/FileSaveOptionsOrvex.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Orvex {
namespace Document {
namespace FileFormat {

FileSaveOptionsOrvex::FileSaveOptionsOrvex(FileFormatBase* format, int model, int sampleType, int used, int lost,
                                           const QString& settingsGroup, bool withPage)
    : FileSaveOptionsBase(format, used, lost, settingsGroup),
      colorModel(model),
      bitsPerSample((sampleType < 0 ? 1 << (-sampleType - 1) : sampleType) * 8)
{
    const SettingsGroupRW g = Settings("Orvex");
    SetUseProfile(g.value(QStringLiteral("UsedProfile"), true).toBool());
    SetUseExif(g.value(QStringLiteral("UsedExif"), true).toBool());
    SetUseLayers(true);
    SetUseColorSpace(true);
    SetUseAlpha(true);
    SetUseDocPaths(true);
    SetUseSelections(true);
    if (withPage)
        page = new SaveOptionsOrvex(this);
}

FileSaveOptionsOrvex::~FileSaveOptionsOrvex()
{
    SettingsGroupRW g = Settings("Orvex");
    g.setValue(QStringLiteral("UsedProfile"), bool(choices & Feature::Profile));
    g.setValue(QStringLiteral("UsedExif"), bool(choices & Feature::Exif));
}

namespace {
constexpr const char* kForm = "SaveOptionsOrvexClass";
}

SaveOptionsOrvex::SaveOptionsOrvex(FileSaveOptionsOrvex* options) : m_options(options)
{
    QVBoxLayout* layout = BuildFrame(kForm, 300, 45, 300, 1, "Save as Orvex format:");
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(4);
    m_profile = NewCheckBox(kForm, "chProfile", "Profile", 150);
    m_exif = NewCheckBox(kForm, "chExif", "Exif/IPTC", 0);
    row->addWidget(m_profile);
    row->addWidget(m_exif);
    layout->addLayout(row);
    const int lost = m_options->GetLostFeatures();
    ShowChoice(m_profile, m_options->usedFeatures & Feature::Profile, m_options->choices & Feature::Profile);
    ShowChoice(m_exif, m_options->usedFeatures & Feature::Exif, m_options->choices & Feature::Exif);
    MarkLost(m_profile, lost & Lost::Profile);
    MarkLost(m_exif, lost & Lost::Exif);
    QMetaObject::connectSlotsByName(this);
}

SaveOptionsOrvex::~SaveOptionsOrvex() = default;

void SaveOptionsOrvex::on_chProfile_clicked(bool used)
{
    m_options->SetUseProfile(used);
    KeepChanged(m_profile, m_options->lostFeatures, Lost::Profile, used);
}

void SaveOptionsOrvex::on_chExif_clicked(bool used)
{
    m_options->SetUseExif(used);
    KeepChanged(m_exif, m_options->lostFeatures, Lost::Exif, used);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
