/*
 * Holds the process-wide adapter record in a function-local static, built on first use.
 */
#include "gpu/soft/SoftAdapterConfig.h"

namespace Orvex::GPU {

sSoftAdapterConfig& softAdapterConfig()
{
    static sSoftAdapterConfig config;
    return config;
}

void resetSoftAdapterConfig() { softAdapterConfig() = sSoftAdapterConfig(); }

}  // namespace Orvex::GPU
