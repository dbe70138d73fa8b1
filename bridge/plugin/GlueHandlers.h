#pragma once
// The handlers the slave loop runs after posting a selector's event: each calls the active filter
// entry in-process and answers the host filter module. The pad holds the master's message.
#include <cstdint>

namespace Orvex {
namespace Glue {

// Selector 1 (Parameters) to 5 (Finish); replies S2M_Return with the 392-byte record.
void glueProcessSelector(int16_t selector);
// Selector 0; replies S2M_Return with the 24-byte record.
void glueProcessAbout();
// M2S_Automation; replies S2M_AutomationFinish.
void glueProcessAutomation();

}  // namespace Glue
}  // namespace Orvex
