/*
 * Shows the BMP choices as check boxes and writes each click straight into the options object that
 * Save later reads. The constructor builds the boxes, fills them from the options and then
 * connects the slots. Flip and compress clear each other, so the one ticked last wins.
 */
#include "formats/bmp/SaveOptionsBMP.h"

#include "formats/bmp/FileSaveOptionsBMP.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {
constexpr const char* kForm = "SaveOptionsBMPClass";
}

SaveOptionsBMP::SaveOptionsBMP(FileSaveOptionsBMP* options) : m_options(options)
{
    QVBoxLayout* layout = BuildFrame(kForm, 375, 90, 0, 1, "Save as BMP:");
    auto* grid = new QGridLayout();
    m_flip = NewCheckBox(kForm, "chFlip", "Flip row order", 0);
    m_compress = NewCheckBox(kForm, "chCompress", "Compress (RLE)", 0);
    m_profile = NewCheckBox(kForm, "chProfile", "Profile", 0);
    m_alpha = NewCheckBox(kForm, "chAlpha", "Transparency", 0);
    m_profile->setEnabled(false);
    grid->addWidget(m_flip, 0, 0);
    grid->addWidget(m_compress, 0, 1);
    grid->addWidget(m_profile, 1, 0);
    grid->addWidget(m_alpha, 1, 1);
    layout->addLayout(grid);

    const int lost = m_options->GetLostFeatures();
    ShowChoice(m_alpha, m_options->usedFeatures & Feature::Transparency, m_options->choices & Feature::Transparency);
    MarkLost(m_alpha, lost & Lost::Transparency);
    m_compress->setEnabled(m_options->compressAllowed);
    m_compress->setChecked(m_options->compressAllowed && m_options->compress);
    m_flip->setChecked(m_options->flipped);
    // Slots are paired by object name, chFlip with on_chFlip_clicked, and only with children that
    // already exist, so this comes after the boxes are made.
    QMetaObject::connectSlotsByName(this);
}

SaveOptionsBMP::~SaveOptionsBMP() = default;

void SaveOptionsBMP::on_chAlpha_clicked(bool used)
{
    m_options->SetUseAlpha(used);
    // For a grey image, ticking gives 32 bits and unticking 8. At 32 bits Save ignores compress,
    // though its box keeps its tick.
    m_options->bitsPerPixel = m_options->DepthFor(used);
    KeepChanged(m_alpha, m_options->lostFeatures, Lost::Transparency, used);
}

void SaveOptionsBMP::on_chProfile_clicked(bool used)
{
    m_options->SetUseProfile(used);
}

void SaveOptionsBMP::on_chFlip_clicked(bool used)
{
    m_options->flipped = used;
    if (used && m_compress->isChecked()) {
        // setChecked does not emit clicked, so the other slot will not run and the option must be
        // cleared here too.
        m_options->compress = false;
        m_compress->setChecked(false);
    }
}

void SaveOptionsBMP::on_chCompress_clicked(bool used)
{
    m_options->compress = used;
    if (used && m_flip->isChecked()) {
        m_options->flipped = false;
        m_flip->setChecked(false);
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
