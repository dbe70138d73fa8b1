#pragma once
// Character data as XML means it: the five predefined entities and numeric character references
// become their characters. Anything else after '&' (entities of an internal subset, references
// without ';', code points XML forbids) stays as its literal text.

#include <QString>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

QString decodeCharacterReferences(const QString& text);

}  // namespace SVG
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
