/*
 * Checks and repairs text for XML. Both functions walk the string with the same classifier, so
 * what xmlText() returns always passes isXmlText().
 */
#include "foundation/XmlText.h"

namespace Orvex {

namespace {

enum class Unit { Kept, Pair, Lone, Dropped };

// Looks at the unit at i and, for a high surrogate, the one after it. After Pair the caller must
// step over two units.
Unit unitAt(const QString& text, int i)
{
    const ushort u = text.at(i).unicode();
    if (u < 0x20)
        return u == 0x9 || u == 0xA || u == 0xD ? Unit::Kept : Unit::Dropped;
    if (u >= 0xD800 && u <= 0xDBFF)
        return i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? Unit::Pair : Unit::Lone;
    if (u >= 0xDC00 && u <= 0xDFFF)
        return Unit::Lone;
    return u == 0xFFFE || u == 0xFFFF ? Unit::Dropped : Unit::Kept;
}

} // namespace

bool isXmlText(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const Unit unit = unitAt(text, i);
        if (unit == Unit::Lone || unit == Unit::Dropped)
            return false;
        // Otherwise the low half would be read next and count as Lone.
        if (unit == Unit::Pair)
            ++i;
    }
    return true;
}

QString xmlText(const QString& text)
{
    // Valid text comes back as it is, without being rebuilt.
    if (isXmlText(text))
        return text;
    QString out;
    // Each unit gives at most one unit, so this is always enough.
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        switch (unitAt(text, i)) {
        case Unit::Kept: out += text.at(i); break;
        case Unit::Pair: out += text.at(i); out += text.at(++i); break;
        case Unit::Lone: out += QChar(QChar::ReplacementCharacter); break;
        case Unit::Dropped: break;
        }
    }
    return out;
}

} // namespace Orvex
