#pragma once
// Text that XML 1.0 can carry. A document holds no controls other than tab, line feed and carriage
// return, no U+FFFE or U+FFFF and no surrogate unit outside a pair, not even as a character
// reference: Qt's stream writer leaves the first out silently and writes a lone surrogate as bytes
// its own reader then refuses, so the whole document is lost to it.

#include <QString>

namespace Orvex {

bool isXmlText(const QString& text);
// The text with a lone surrogate unit as U+FFFD and the other characters XML cannot hold left out.
QString xmlText(const QString& text);

} // namespace Orvex
