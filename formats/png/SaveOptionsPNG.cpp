/*
 * Builds the PNG options page, fills it from the FileSaveOptionsPNG it is given, and writes each
 * user change straight back to that object. Nothing is buffered, so there is no apply step. The
 * constructor shows the current values first and connects the slots last. The options object is
 * held by plain pointer: it must not be null and must outlive the page.
 */
#include "formats/png/SaveOptionsPNG.h"

#include "formats/png/FileSaveOptionsPNG.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QVBoxLayout>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {
constexpr const char* kForm = "SaveOptionsPNGClass";
}

SaveOptionsPNG::SaveOptionsPNG(FileSaveOptionsPNG* options) : m_options(options)
{
    QVBoxLayout* layout = BuildFrame(kForm, 358, 73, 305, 6, "Save as PNG:");
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(2, 0, 0, 0);
    m_alpha = NewCheckBox(kForm, "chAlpha", "Transparency", 0);
    m_interlaced = NewCheckBox(kForm, "chInterlaced", "Interlaced", 0);
    m_profile = NewCheckBox(kForm, "chProfile", "Profile", 150);
    m_resolution = NewCheckBox(kForm, "chResolution", "Resolution", 0);
    grid->addWidget(m_alpha, 0, 0);
    grid->addWidget(m_interlaced, 0, 1);
    grid->addWidget(m_profile, 1, 0);
    grid->addWidget(m_resolution, 1, 1);
    layout->addLayout(grid);
    m_compression = new GUI::Param(this);
    // connectSlotsByName finds on_Compression_valueChanged through this object name, so the two
    // must change together.
    m_compression->setObjectName(QStringLiteral("Compression"));
    m_compression->setText(QCoreApplication::translate(kForm, "Compression"));
    m_compression->setRange(0, 9);
    layout->addWidget(m_compression);

    const int lost = m_options->GetLostFeatures();
    m_compression->setValue(m_options->compressionLevel);
    ShowChoice(m_alpha, m_options->usedFeatures & Feature::Transparency, m_options->choices & Feature::Transparency);
    ShowChoice(m_profile, m_options->usedFeatures & Feature::Profile, m_options->choices & Feature::Profile);
    MarkLost(m_alpha, lost & Lost::Transparency);
    MarkLost(m_profile, lost & Lost::Profile);
    m_interlaced->setChecked(m_options->interlaced);
    m_resolution->setChecked(m_options->resolution);
    // Runs after the widgets exist and have their values: only existing children are connected,
    // and the setValue above does not come back through the slot as an edit.
    QMetaObject::connectSlotsByName(this);
}

SaveOptionsPNG::~SaveOptionsPNG() = default;

void SaveOptionsPNG::on_chAlpha_clicked(bool used)
{
    // The choice is stored first, so KeepChanged receives lostFeatures as it stands afterwards.
    m_options->SetUseAlpha(used);
    KeepChanged(m_alpha, m_options->lostFeatures, Lost::Transparency, used);
}

void SaveOptionsPNG::on_chProfile_clicked(bool used)
{
    m_options->SetUseProfile(used);
    KeepChanged(m_profile, m_options->lostFeatures, Lost::Profile, used);
}

void SaveOptionsPNG::on_chInterlaced_clicked(bool used)
{
    m_options->interlaced = used;
}

void SaveOptionsPNG::on_chResolution_clicked(bool used)
{
    m_options->resolution = used;
}

void SaveOptionsPNG::on_Compression_valueChanged(int value)
{
    // Keeps the level within the 0 to 9 that zlib accepts, whatever the widget sends: 12 becomes
    // 9, -3 becomes 0.
    m_options->compressionLevel = std::min(std::max(value, 0), 9);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
