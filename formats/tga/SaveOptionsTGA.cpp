/*
 * Shows the TGA save choices as four check boxes and writes each click straight into the options
 * object, so there is no separate apply step. The constructor fills the boxes from the options
 * before connecting the slots. The packed box also depends on transparency, and showPacked keeps
 * its display apart from the stored choice.
 */
#include "formats/tga/SaveOptionsTGA.h"

#include "formats/tga/FileSaveOptionsTGA.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QVBoxLayout>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {
constexpr const char* kForm = "SaveOptionsTGAClass";
}

// The options object is borrowed, not owned, and must stay alive while the slots can run.
SaveOptionsTGA::SaveOptionsTGA(FileSaveOptionsTGA* options) : m_options(options)
{
    QVBoxLayout* layout = BuildFrame(kForm, 375, 71, 0, 1, "Save as TGA:");
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(60);
    grid->setVerticalSpacing(5);
    m_compress = NewCheckBox(kForm, "chCompress", "Compress (RLE)", 0);
    m_alpha = NewCheckBox(kForm, "chAlpha", "Transparency", 0);
    m_flip = NewCheckBox(kForm, "chFlip", "Flip row order", 0);
    m_packed = NewCheckBox(kForm, "chPacked", "Packed", 0);
    grid->addWidget(m_compress, 0, 1);
    grid->addWidget(m_alpha, 1, 1);
    grid->addWidget(m_flip, 0, 2);
    grid->addWidget(m_packed, 1, 2);
    layout->addLayout(grid);

    const int lost = m_options->GetLostFeatures();
    ShowChoice(m_alpha, m_options->usedFeatures & Feature::Transparency, m_options->choices & Feature::Transparency);
    MarkLost(m_alpha, lost & Lost::Transparency);
    m_compress->setChecked(m_options->compress);
    m_flip->setChecked(m_options->flipped);
    // Offered for RGB at first; the transparency box then takes it away or gives it back.
    showPacked(m_options->colorModel == 2);
    // Qt pairs each on_<object name>_clicked slot with the child of that name, so a box and its
    // slot must be renamed together, and the boxes must exist by now.
    QMetaObject::connectSlotsByName(this);
}

SaveOptionsTGA::~SaveOptionsTGA() = default;

// A disabled box shows unchecked; the stored choice survives it.
void SaveOptionsTGA::showPacked(bool available)
{
    m_packed->setEnabled(available);
    // setChecked doesn't emit clicked, so on_chPacked_clicked isn't run and the stored value isn't
    // overwritten.
    m_packed->setChecked(available && m_options->packed);
}

void SaveOptionsTGA::on_chCompress_clicked(bool used)
{
    m_options->compress = used;
}

void SaveOptionsTGA::on_chAlpha_clicked(bool used)
{
    m_options->SetUseAlpha(used);
    // With packed stored as true, ticking transparency clears and disables the packed box;
    // unticking it brings the tick back.
    showPacked(!used);
    KeepChanged(m_alpha, m_options->lostFeatures, Lost::Transparency, used);
}

void SaveOptionsTGA::on_chFlip_clicked(bool used)
{
    m_options->flipped = used;
}

void SaveOptionsTGA::on_chPacked_clicked(bool used)
{
    m_options->packed = used;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
