#pragma once
// SVG::Length: a coordinate or size with its unit, kept as parsed until a converter knows the
// reference of a percentage or the size of an em. Absolute units other than px are kept in
// inches. A length value is the invalid QVariant (no length), one Length, or a QVariantList of
// two or more.

#include <QByteArray>
#include <QMetaType>
#include <QVariant>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

struct Length
{
    enum Unit { None = 0, Px = 1, Inch = 2, Percent = 3, Em = 4, Ex = 5 };
    qint32 unit = None;
    double value = 0;
};

int LengthTypeId();
bool IsLength(const QVariant& value);

Length parseSvgLength(const QByteArray& text, qint32 defaultUnit = Length::Px);
QVariant parseSvgLengths(const QByteArray& text);
// A gradient stop's offset as a percentage (a plain number is a fraction); unit None when
// unreadable.
Length parseStopOffset(const QByteArray& text);

}  // namespace SVG
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex

Q_DECLARE_METATYPE(Orvex::Document::FileFormat::SVG::Length)
