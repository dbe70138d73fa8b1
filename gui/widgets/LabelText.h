#pragma once

#include <QString>

// Captions of parameter widgets: the text up to (not including) the last ",", "(" or
// ideographic comma U+3001, whichever comes last; the whole text when it has none. A blank
// before the cut stays ("Size (px)" gives "Size ").

namespace Orvex::GUI {

QString shortLabelText(const QString& text);

} // namespace Orvex::GUI
