#pragma once
// A channel set as settings text: the names of its ids (channelTypeName), lowest first, joined by
// "|", under the key "Set" of a group; an empty set writes an empty text.

namespace Orvex {
class SettingsGroupRW;
namespace DataStorage {

void writeChannelSet(unsigned channels, SettingsGroupRW& group);

} // namespace DataStorage
} // namespace Orvex
