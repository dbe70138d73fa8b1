/*
 * Implements the state of one save: the options page is made and dropped through the format's two
 * functions, and the lost-data bits are worked out again from used features and choices.
 */
#include "formats/framework/FileSaveOptionsBase.h"

#include "formats/framework/FormatSettings.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

FileSaveOptionsBase::FileSaveOptionsBase(FileFormatBase* format, int used, int lost, const QString& group)
    : usedFeatures(used),
      lostFeatures(lost),
      settingsGroup(group.isEmpty() ? QStringLiteral("FileOptions") : group),
      format(format)
{
}

FileSaveOptionsBase::~FileSaveOptionsBase()
{
    if (m_dropPage && !page.isNull())
        m_dropPage(*this);
}

void FileSaveOptionsBase::MakePage()
{
    if (!format || !format->GetSaveOptionsPage().make)
        return;
    // Stored here so that the destructor can drop the page without going through the format.
    m_dropPage = format->GetSaveOptionsPage().drop;
    format->GetSaveOptionsPage().make(*this);
}

// A feature that is used but not chosen is lost; otherwise its lost bit is cleared. With used
// 0x004 and no choices, transparency sets lost bit 0x002. The format's capabilities are not
// consulted, so a choice alone clears the bit.
int FileSaveOptionsBase::GetLostFeatures()
{
    struct Rule
    {
        int lost;
        int feature;
    };
    static constexpr Rule rules[] = {
        {Lost::Transparency, Feature::Transparency}, {Lost::Profile, Feature::Profile},
        {Lost::Exif, Feature::Exif},                 {Lost::Layers, Feature::Layers},
        {Lost::NonRasterLayers, Feature::NonRasterLayers}, {Lost::SmartObjects, Feature::SmartObjects},
        {Lost::Paths, Feature::Paths},               {Lost::Selections, Feature::Selections},
        {Lost::OwnData, Feature::OwnData},
    };
    for (const Rule& r : rules) {
        if ((usedFeatures & r.feature) && !(choices & r.feature))
            lostFeatures |= r.lost;
        else
            lostFeatures &= ~r.lost;
    }
    return lostFeatures;
}

SettingsGroupRW FileSaveOptionsBase::Settings(const char* name) const
{
    return formatSettingsGroup(settingsGroup + QLatin1Char('/') + QLatin1String(name));
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
