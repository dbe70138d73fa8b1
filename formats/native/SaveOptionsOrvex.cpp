/*
 * Shows the options' current choices in two check boxes and writes each click straight back into
 * the same options object. The lost features are asked for once while the page is built;
 * afterwards each handler stores the choice first and then passes on the options' lostFeatures for
 * its own box.
 */
#include "formats/native/SaveOptionsOrvex.h"

#include "formats/native/FileSaveOptionsOrvex.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace Orvex {
namespace Document {
namespace FileFormat {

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
    // Slots are found by object name: on_chProfile_clicked needs a child named chProfile. Renaming
    // only one side breaks the connection with no more than a runtime warning.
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
