/*
 * Builds the JPEG options page and writes each change straight into the options object it was
 * given. The constructor fills the controls from that object and only then connects them; from
 * there on the slots carry clicks and quality changes back.
 */
#include "formats/jpeg/SaveOptionsJpeg.h"

#include "formats/jpeg/FileSaveOptionsJpeg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {
constexpr const char* kForm = "SaveOptionsJpegClass";
}

SaveOptionsJpeg::SaveOptionsJpeg(FileSaveOptionsJpeg* options) : m_options(options)
{
    QVBoxLayout* layout = BuildFrame(kForm, 300, 52, 300, 1, "Save as Jpeg:");
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(4);
    row->setContentsMargins(2, 0, 0, 0);
    m_profile = NewCheckBox(kForm, "chProfile", "Profile", 150);
    m_exif = NewCheckBox(kForm, "chExif", "Exif / IPTC", 0);
    row->addWidget(m_profile);
    row->addWidget(m_exif);
    layout->addLayout(row);
    m_quality = new QSpinBox(this);
    // connectSlotsByName matches this object name with on_Quality_valueChanged, so the two must
    // change together.
    m_quality->setObjectName(QStringLiteral("Quality"));
    m_quality->setPrefix(QCoreApplication::translate(kForm, "Quality") + QStringLiteral(": "));
    // The range comes before the value: a spin box ends at 99 by default and would cut a quality
    // of 100.
    m_quality->setRange(0, 100);
    layout->addWidget(m_quality);

    const int lost = m_options->GetLostFeatures();
    m_quality->setValue(int(m_options->quality));
    ShowChoice(m_profile, m_options->usedFeatures & Feature::Profile, m_options->choices & Feature::Profile);
    ShowChoice(m_exif, m_options->usedFeatures & Feature::Exif, m_options->choices & Feature::Exif);
    MarkLost(m_profile, lost & Lost::Profile);
    MarkLost(m_exif, lost & Lost::Exif);
    // Connecting last keeps the setValue above from calling the quality slot during construction.
    QMetaObject::connectSlotsByName(this);
}

SaveOptionsJpeg::~SaveOptionsJpeg() = default;

void SaveOptionsJpeg::on_chProfile_clicked(bool used)
{
    m_options->SetUseProfile(used);
    KeepChanged(m_profile, m_options->lostFeatures, Lost::Profile, used);
}

void SaveOptionsJpeg::on_chExif_clicked(bool used)
{
    m_options->SetUseExif(used);
    KeepChanged(m_exif, m_options->lostFeatures, Lost::Exif, used);
}

void SaveOptionsJpeg::on_Quality_valueChanged(int value)
{
    m_options->quality = quint32(std::min(std::max(value, 0), 100));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
