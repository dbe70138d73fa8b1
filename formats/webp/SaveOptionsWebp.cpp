/*
 * Builds the page from the current values of the options object and then writes the user's changes
 * straight back to it, so there is no separate apply step. The constructor creates the widgets,
 * fills them and connects the signals last. The options object is borrowed: the slots write
 * through a raw pointer, so it must outlive the page.
 */
#include "formats/webp/SaveOptionsWebp.h"

#include "formats/webp/FileSaveOptionsWebp.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {
// Also the translation context of the "Quality" label: translations are looked up under this text,
// so changing it loses them.
constexpr const char* kForm = "SaveOptionsWebpClass";
}

SaveOptionsWebp::SaveOptionsWebp(FileSaveOptionsWebp* options) : m_options(options)
{
    QVBoxLayout* layout = BuildFrame(kForm, 301, 61, 289, 0, "Save as Webp:");
    auto* keep = new QHBoxLayout();
    keep->setObjectName(QStringLiteral("horizontalLayout_5"));
    keep->setSpacing(55);
    m_exif = NewCheckBox(kForm, "cbExif", "EXIF", 0);
    m_icc = NewCheckBox(kForm, "cbIcc", "ICC", 0);
    keep->addWidget(m_exif);
    keep->addWidget(m_icc);
    layout->addLayout(keep);
    auto* coding = new QHBoxLayout();
    coding->setObjectName(QStringLiteral("horizontalLayout_4"));
    coding->setSpacing(55);
    m_lossless = NewCheckBox(kForm, "cbLossless", "Lossless", 0);
    coding->addWidget(m_lossless);
    layout->addLayout(coding);
    m_quality = new GUI::Param(this);
    m_quality->setObjectName(QStringLiteral("Quality"));
    m_quality->setText(QCoreApplication::translate(kForm, "Quality"));
    m_quality->setRange(0, 100);
    m_quality->setValue(int(m_options->quality));
    m_quality->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_quality);

    const int lost = m_options->GetLostFeatures();
    ShowChoice(m_icc, m_options->usedFeatures & Feature::Profile, m_options->choices & Feature::Profile);
    ShowChoice(m_exif, m_options->usedFeatures & Feature::Exif, m_options->choices & Feature::Exif);
    MarkLost(m_icc, lost & Lost::Profile);
    MarkLost(m_exif, lost & Lost::Exif);
    m_lossless->setChecked(m_options->lossless);
    // setChecked does not emit clicked, so the slot that links the two widgets has not run and the
    // state is set here.
    m_quality->setEnabled(!m_options->lossless);
    connect(m_exif, &QCheckBox::clicked, this, &SaveOptionsWebp::OnChbEXIFClicked);
    connect(m_icc, &QCheckBox::clicked, this, &SaveOptionsWebp::OnChbICCClicked);
    connect(m_lossless, &QCheckBox::clicked, this, &SaveOptionsWebp::OnChbLosslessClicked);
    // Connected after setValue, so filling the page does not write back to the options.
    connect(m_quality, &GUI::Param::valueChanged, this, &SaveOptionsWebp::OnQualityValueChanged);
}

SaveOptionsWebp::~SaveOptionsWebp() = default;

void SaveOptionsWebp::OnChbEXIFClicked(bool used)
{
    m_options->SetUseExif(used);
    KeepChanged(m_exif, m_options->lostFeatures, Lost::Exif, used);
}

void SaveOptionsWebp::OnChbICCClicked(bool used)
{
    m_options->SetUseProfile(used);
    KeepChanged(m_icc, m_options->lostFeatures, Lost::Profile, used);
}

void SaveOptionsWebp::OnChbLosslessClicked(bool lossless)
{
    m_options->lossless = lossless;
    // The quality value stays as it was, so unticking brings the same number back.
    m_quality->setEnabled(!lossless);
}

void SaveOptionsWebp::OnQualityValueChanged(int value)
{
    // Clamped while still signed: -1 cast first would become 4294967295.
    m_options->quality = quint32(std::clamp(value, 0, 100));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
