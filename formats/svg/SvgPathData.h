#pragma once
// SVG::Command: one absolute drawing command of a parsed "d" attribute. The parser emits only
// 'M', 'L', 'C' (two control points and the end), 'Q' (control point and end) and 'Z' (carrying
// the start of the subpath it closes). Commands travel in QVariant lists.

#include <QMetaType>
#include <QPointF>
#include <QVariant>
#include <QVector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

struct Command
{
    char command = 0;
    QVector<QPointF> points;
};

int CommandTypeId();
// The command a variant holds; letter 0 and no points when it holds none.
Command CommandOf(const QVariant& value);

}  // namespace SVG
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex

Q_DECLARE_METATYPE(Orvex::Document::FileFormat::SVG::Command)
