/*
 * Builds the TIFF save page from check boxes and a compression list, fills them from a
 * FileSaveOptionsTIFF and writes user changes straight back into that object. The constructor
 * creates the widgets, copies the current options into them and connects the slots last, so
 * filling the page doesn't run the handlers. The slots for transparency, profile and Exif also
 * call KeepChanged with the lost-feature mask.
 */
#include "formats/tiff/SaveOptionsTIFF.h"

#include "formats/tiff/FileSaveOptionsTIFF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

constexpr const char* kForm = "SaveOptionsTIFFClass";

// The compressions in the order of the list, with their names.
const struct
{
    // This number goes into the item's data and from there into the options, so the list can be
    // reordered without changing what an entry stores.
    int scheme;
    const char* name;
} kCompressions[] = {{1, "None"}, {5, "LZW"}, {8, "ZIP"}, {32773, "PackBits"}};

// The row has no parent until addLayout hands it to the frame's layout, which then owns it.
QHBoxLayout* newRow(const char* name)
{
    auto* row = new QHBoxLayout();
    row->setObjectName(QString::fromLatin1(name));
    row->setSpacing(4);
    row->setContentsMargins(2, 0, 0, 0);
    return row;
}

}  // namespace

// options is kept as a bare pointer and isn't deleted here, so it must outlive the page.
SaveOptionsTIFF::SaveOptionsTIFF(FileSaveOptionsTIFF* options) : m_options(options)
{
    QVBoxLayout* layout = BuildFrame(kForm, 300, 116, 300, 1, "Save as TIFF:");
    QHBoxLayout* keep = newRow("horizontalLayout");
    m_alpha = NewCheckBox(kForm, "chAlpha", "Transparency", 150);
    m_profile = NewCheckBox(kForm, "chProfile", "Profile", 0);
    keep->addWidget(m_alpha);
    keep->addWidget(m_profile);
    layout->addLayout(keep);
    m_exif = NewCheckBox(kForm, "chExif", "Exif / IPTC", 0);
    layout->addWidget(m_exif);

    QHBoxLayout* coding = newRow("horizontalLayout_2");
    m_compression = new QComboBox(this);
    // connectSlotsByName finds on_cbCompression_currentIndexChanged by this object name; renaming
    // one without the other leaves the list unconnected.
    m_compression->setObjectName(QStringLiteral("cbCompression"));
    m_compression->setMinimumWidth(146);
    for (const auto& c : kCompressions)
        m_compression->addItem(QCoreApplication::translate(kForm, c.name), c.scheme);
    m_predictor = NewCheckBox(kForm, "chPredictor", "Predictor", 0);
    coding->addWidget(m_compression);
    coding->addWidget(m_predictor);
    layout->addLayout(coding);

    QHBoxLayout* arrangement = newRow("horizontalLayout_3");
    m_tiles = NewCheckBox(kForm, "chTiles", "Tiles", 150);
    m_planar = NewCheckBox(kForm, "chPlanar", "Planar", 0);
    arrangement->addWidget(m_tiles);
    arrangement->addWidget(m_planar);
    layout->addLayout(arrangement);

    const int lost = m_options->GetLostFeatures();
    ShowChoice(m_alpha, m_options->usedFeatures & Feature::Transparency, m_options->choices & Feature::Transparency);
    ShowChoice(m_profile, m_options->usedFeatures & Feature::Profile, m_options->choices & Feature::Profile);
    ShowChoice(m_exif, m_options->usedFeatures & Feature::Exif, m_options->choices & Feature::Exif);
    MarkLost(m_alpha, lost & Lost::Transparency);
    MarkLost(m_profile, lost & Lost::Profile);
    MarkLost(m_exif, lost & Lost::Exif);
    // findData gives -1 for a scheme that isn't in the list, and the max turns that into the first
    // entry instead of an empty selection.
    m_compression->setCurrentIndex(std::max(0, m_compression->findData(m_options->compression)));
    m_predictor->setChecked(m_options->predictor);
    // only LZW and ZIP carry a predictor
    m_predictor->setEnabled(m_options->compression == 5 || m_options->compression == 8);
    m_tiles->setChecked(m_options->tiled);
    m_planar->setChecked(m_options->planar);
    QMetaObject::connectSlotsByName(this);
}

SaveOptionsTIFF::~SaveOptionsTIFF() = default;

void SaveOptionsTIFF::on_chAlpha_clicked(bool used)
{
    // The setter runs first, so KeepChanged gets the lost-feature mask as it stands after the
    // change.
    m_options->SetUseAlpha(used);
    KeepChanged(m_alpha, m_options->lostFeatures, Lost::Transparency, used);
}

void SaveOptionsTIFF::on_chProfile_clicked(bool used)
{
    m_options->SetUseProfile(used);
    KeepChanged(m_profile, m_options->lostFeatures, Lost::Profile, used);
}

void SaveOptionsTIFF::on_chExif_clicked(bool used)
{
    m_options->SetUseExif(used);
    KeepChanged(m_exif, m_options->lostFeatures, Lost::Exif, used);
}

void SaveOptionsTIFF::on_cbCompression_currentIndexChanged(int index)
{
    // An index of -1 means that no entry is selected, so there is no scheme to store.
    if (index < 0)
        return;
    m_options->compression = m_compression->itemData(index).toInt();
    // Only the box is greyed; options->predictor keeps its value, so a tick survives a switch to
    // None and back to LZW.
    m_predictor->setEnabled(m_options->compression == 5 || m_options->compression == 8);
}

void SaveOptionsTIFF::on_chPredictor_clicked(bool on)
{
    m_options->predictor = on;
}

void SaveOptionsTIFF::on_chTiles_clicked(bool on)
{
    m_options->tiled = on;
}

void SaveOptionsTIFF::on_chPlanar_clicked(bool on)
{
    m_options->planar = on;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
