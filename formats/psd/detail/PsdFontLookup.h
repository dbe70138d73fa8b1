#pragma once
// Font lookup for text layers: PSD text names fonts by their PostScript names, our text layers
// hold QFonts. Both directions go through the process's font database and the fonts' own "name"
// tables (QRawFont), so they answer what the installed files say. Any thread with a GUI app.

#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QString>

namespace Orvex {
namespace Document {
namespace FileFormat {

// Bits of the synthesis flags: the installed face lacks the asked weight or slant.
constexpr int FontSynthesizeItalic = 1;
constexpr int FontSynthesizeBold = 2;

// One database for the whole process, made on first use.
QFontDatabase& SharedFontDatabase();

// The first Windows-platform (3) PostScript name (id 6) of a "name" table; false when there is
// none or the table is too short to hold it. Latin-1 when the string's first byte is not 0,
// big-endian UTF-16 otherwise.
bool PostScriptNameFromNameTable(const QByteArray& table, QString& name);

// The PostScript name of the face that font resolves to; flags (when given) receive the
// synthesis bits. false (name untouched) when the face has no such name.
bool GetPostScriptName(const QFont& font, QString& name, int* flags = nullptr);

// The installed font that carries the PostScript name: an exact match, else "<name>-Regular"
// for a name without '-', else the candidate with the longest common beginning (dashes not
// counted, the first found among equals); a default QFont when no family shares the name's
// first three characters.
QFont FindFontByPostScriptName(const QString& postScriptName);
inline QFont FontFromPostScriptName(const QString& postScriptName)
{
    return FindFontByPostScriptName(postScriptName);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
