/*
 * Turns a channel mask into one text and stores it with a single setValue() call.
 */
#include "storage/ChannelSetSettings.h"

#include "foundation/SettingsGroup.h"
#include "storage/ChannelId.h"
#include "storage/ChannelTypeName.h"

namespace Orvex {
namespace DataStorage {

void writeChannelSet(unsigned channels, SettingsGroupRW& group)
{
    QString text;
    for (ChannelIdIterator it(channels); !it.atEnd(); ++it) {
        // Testing the text built so far keeps a separator from leading the list.
        if (!text.isEmpty())
            text += QLatin1Char('|');
        text += QLatin1String(channelTypeName(unsigned(*it)));
    }
    group.setValue(QStringLiteral("Set"), text);
}

} // namespace DataStorage
} // namespace Orvex
