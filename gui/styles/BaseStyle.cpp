/*
 * Defines just the destructor; each concrete style supplies styleKind itself.
 */
#include "gui/styles/BaseStyle.h"

namespace Orvex::Style {

BaseStyle::~BaseStyle() = default;

} // namespace Orvex::Style
