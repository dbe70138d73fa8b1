#pragma once
// The font file's "name" table of the installed face that a font asks for: the face of its
// family (cut to 31 characters) with its weight, slant, underline and strike-out. Empty when no
// face of that family is installed, so that a missing family never answers with the names of the
// face the toolkit substitutes. Any thread that may use the shared font database.

#include <QByteArray>
#include <QFont>

namespace Orvex {
namespace Document {
namespace FileFormat {

QByteArray fontNameTable(const QFont& font);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
