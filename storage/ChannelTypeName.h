#pragma once
// Fixed English names of the channel ids, also the settings keys of per-channel parameters and
// of stored channel sets. Static ASCII texts, never translated; safe from any thread.

namespace Orvex {
namespace DataStorage {

// "(None)" for 0, "Gray" .. "VMask" for 1 .. 17, "(UserType0)" .. "(UserType7)" for 18 .. 25,
// "(wrong channel id)" for anything else.
const char* channelTypeName(unsigned id);

// The id of a name, decided by its leading characters as stored files have always been read;
// 0 for a name that starts no channel name (also "(None)" and a null pointer). Case-sensitive.
int channelTypeFromName(const char* name);

} // namespace DataStorage
} // namespace Orvex
