/*
 * Builds a page of five check boxes from the feature masks of a FileSaveOptionsPSD and writes each
 * click straight back to that object. The constructor lays out the boxes, fills in their state and
 * marks, then connects the slots by name. Each slot calls its setter on the options first, then
 * passes the loss mask to KeepChanged for its own box.
 */
#include "formats/psd/SaveOptionsPSD.h"

#include "formats/psd/FileSaveOptionsPSD.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QVBoxLayout>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

constexpr const char* kForm = "SaveOptionsPSDClass";

}  // namespace

// The options pointer is kept raw and the defaulted destructor does not delete it, so the object
// must outlive the page: every slot dereferences it.
SaveOptionsPSD::SaveOptionsPSD(FileSaveOptionsPSD* options) : m_options(options)
{
    QVBoxLayout* layout = BuildFrame(kForm, 300, 97, 300, 0, "Save as PSD:");
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    m_alpha = NewCheckBox(kForm, "chAlpha", "Transparency", 0);
    m_exif = NewCheckBox(kForm, "chExif", "Exif/IPTC", 0);
    m_layers = NewCheckBox(kForm, "chLayers", "Layers", 0);
    m_paths = NewCheckBox(kForm, "chDocPath", "Paths", 0);
    m_profile = NewCheckBox(kForm, "chProfile", "Profile", 0);
    for (QCheckBox* box : {m_alpha, m_exif, m_layers, m_paths, m_profile})
        box->setMinimumHeight(20);
    grid->addWidget(m_alpha, 0, 0);
    grid->addWidget(m_exif, 0, 1);
    grid->addWidget(m_layers, 1, 0);
    grid->addWidget(m_paths, 1, 1);
    // One row high and two columns wide, so Profile takes the whole third row.
    grid->addWidget(m_profile, 2, 0, 1, 2);
    layout->addLayout(grid);

    const int lost = m_options->GetLostFeatures();
    const int used = m_options->usedFeatures, chosen = m_options->choices;
    ShowChoice(m_alpha, used & Feature::Transparency, chosen & Feature::Transparency);
    ShowChoice(m_profile, used & Feature::Profile, chosen & Feature::Profile);
    ShowChoice(m_exif, used & Feature::Exif, chosen & Feature::Exif);
    ShowChoice(m_layers, used & Feature::Layers, chosen & Feature::Layers);
    ShowChoice(m_paths, used & Feature::Paths, chosen & Feature::Paths);
    MarkLost(m_alpha, lost & Lost::Transparency);
    MarkLost(m_profile, lost & Lost::Profile);
    MarkLost(m_exif, lost & Lost::Exif);
    MarkLost(m_layers, lost & Lost::Layers);
    MarkLost(m_paths, lost & Lost::Paths);
    // Qt pairs on_chAlpha_clicked with the child whose object name is chAlpha, so this runs once
    // the boxes exist; renaming a box or its slot alone breaks the pairing without a compile
    // error.
    QMetaObject::connectSlotsByName(this);
}

SaveOptionsPSD::~SaveOptionsPSD() = default;

void SaveOptionsPSD::on_chAlpha_clicked(bool used)
{
    m_options->SetUseAlpha(used);
    // Read after the setter, so the mask includes whatever the setter changed in it.
    KeepChanged(m_alpha, m_options->lostFeatures, Lost::Transparency, used);
}

void SaveOptionsPSD::on_chProfile_clicked(bool used)
{
    m_options->SetUseProfile(used);
    KeepChanged(m_profile, m_options->lostFeatures, Lost::Profile, used);
}

void SaveOptionsPSD::on_chExif_clicked(bool used)
{
    m_options->SetUseExif(used);
    KeepChanged(m_exif, m_options->lostFeatures, Lost::Exif, used);
}

void SaveOptionsPSD::on_chLayers_clicked(bool used)
{
    m_options->SetUseLayers(used);
    KeepChanged(m_layers, m_options->lostFeatures, Lost::Layers, used);
}

void SaveOptionsPSD::on_chDocPath_clicked(bool used)
{
    m_options->SetUseDocPaths(used);
    KeepChanged(m_paths, m_options->lostFeatures, Lost::Paths, used);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
