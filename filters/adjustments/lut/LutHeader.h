#pragma once
// The comment lines of a LUT file that both readers share: the header texts (title, copyright,
// creator) matched by their keys, and the preset block after a marker line that carries the LUT
// editor's settings.

#include "filters/adjustments/lut/LutTable.h"

#include <QByteArray>
#include <QString>

namespace Orvex::Document {

// The marker before the preset block (also written by the writers).
extern const char* const kLutPresetMarker;

// The longest line each reader takes, its line end not counted; the writers keep within it.
constexpr int kCubeMaxLineBytes = 2047;
constexpr int k3dlMaxLineBytes = 20479;

// Whether a line's first byte after white space is "#".
bool isCommentLine(const QByteArray& line);
// A header comment's text: trimmed, without its "#", as UTF-8 up to a zero byte.
QString headerCommentText(const QByteArray& line);
// Tries the title, copyright and creator keys on a header comment text; false for a plain comment.
bool takeHeaderKey(const QString& text, LutParams& params);

// The preset block: a marker line sets the line count, the following comment lines carry it.
class LutPresetReader
{
public:
    void comment(const QByteArray& line, QByteArray& presetData);

private:
    int lines_ = -1;
};

} // namespace Orvex::Document
