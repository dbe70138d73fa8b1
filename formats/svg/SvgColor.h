#pragma once
// Colours of the SVG reader. An invalid QColor stands for no paint ("none", "currentColor" and
// every text that is not understood); every colour made here is opaque, opacity being read as
// separate numbers. A paint value is a QColor or the bytes inside "url(...)".

#include <QByteArray>
#include <QColor>
#include <QVariant>

#include <map>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

// The 147 colour keywords of SVG 1.1 (lower case, matched exactly), built on first use.
const std::map<QByteArray, QColor>& svgColorKeywords();

QColor parseSvgColor(const QByteArray& text);

}  // namespace SVG
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
