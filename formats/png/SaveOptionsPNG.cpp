#include "formats/png/SaveOptionsPNG.h"

#include "formats/png/FileSaveOptionsPNG.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {
QString tr_(const char* text)
{
    return QCoreApplication::translate("SaveOptionsPNGClass", text);
}

QCheckBox* box(QWidget* parent, const char* name, const char* text, int minimumWidth)
{
    auto* b = new QCheckBox(tr_(text), parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumSize(minimumWidth, 20);
    return b;
}
}  // namespace

SaveOptionsPNG::SaveOptionsPNG(FileSaveOptionsPNG* options) : m_options(options)
{
    setObjectName(QStringLiteral("SaveOptionsPNGClass"));
    resize(358, 73);
    setMinimumWidth(305);
    setWindowTitle(tr_("Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(6);
    layout->setContentsMargins(7, 2, 7, 0);
    auto* label = new QLabel(tr_("Save as PNG:"), this);
    label->setObjectName(QStringLiteral("label"));
    QFont bold = label->font();
    bold.setWeight(QFont::Bold);
    label->setFont(bold);
    layout->addWidget(label);
    auto* grid = new QGridLayout();
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(2, 0, 0, 0);
    m_alpha = box(this, "chAlpha", "Transparency", 0);
    m_interlaced = box(this, "chInterlaced", "Interlaced", 0);
    m_profile = box(this, "chProfile", "Profile", 150);
    m_resolution = box(this, "chResolution", "Resolution", 0);
    grid->addWidget(m_alpha, 0, 0);
    grid->addWidget(m_interlaced, 0, 1);
    grid->addWidget(m_profile, 1, 0);
    grid->addWidget(m_resolution, 1, 1);
    layout->addLayout(grid);
    m_compression = new QSpinBox(this);
    m_compression->setObjectName(QStringLiteral("Compression"));
    m_compression->setPrefix(tr_("Compression") + QStringLiteral(": "));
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
    QMetaObject::connectSlotsByName(this);
}

SaveOptionsPNG::~SaveOptionsPNG() = default;

void SaveOptionsPNG::on_chAlpha_clicked(bool used)
{
    m_options->SetUseAlpha(used);
    m_options->lostFeatures = used ? m_options->lostFeatures & ~Lost::Transparency
                                   : m_options->lostFeatures | Lost::Transparency;
    MarkLost(m_alpha, !used);
    emit Attention(m_options->lostFeatures);
}

void SaveOptionsPNG::on_chProfile_clicked(bool used)
{
    m_options->SetUseProfile(used);
    m_options->lostFeatures = used ? m_options->lostFeatures & ~Lost::Profile : m_options->lostFeatures | Lost::Profile;
    MarkLost(m_profile, !used);
    emit Attention(m_options->lostFeatures);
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
    m_options->compressionLevel = std::min(std::max(value, 0), 9);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
