#pragma once
// The glue peer's colour-services scenarios.
#include "bridge/plugin/SlaveLoop.h"

#include <string>

namespace bridgetest {

// glue-colour: every selector once through the local record's colorServices (through the glue's
// proc itself when the host has none), each answer written as a line to ORVEX_PEER_COLOURS;
// glue-colour-small: a record smaller than the host's ColorServicesInfo. Null for other names.
Orvex::Glue::EntryPoint colourEntry(const std::string& scenario);

}  // namespace bridgetest
