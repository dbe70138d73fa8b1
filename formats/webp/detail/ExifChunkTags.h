#pragma once
// The tag dictionaries of the EXIF block that WebP files carry: `ExifChunkTags` (IFD0, the Exif
// and Interoperability directories) and `ExifChunkGpsTags`, each sorted by tag. The reader names
// entries from them; the writer takes each row's type and directory.

#include <QVariant>

namespace Orvex {
namespace Document {
namespace FileFormat {

enum class ExifType : quint16 {
    BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SBYTE = 6,
    UNDEFINED = 7, SSHORT = 8, SLONG = 9, SRATIONAL = 10, FLOAT = 11, DOUBLE = 12
};

enum class ExifDirectory : quint8 { Ifd0, Exif, Gps };

struct ExifTagRow
{
    quint16 tag;
    const char* name;
    ExifType type;
    ExifDirectory directory;
    bool documentProperty;  // the "STD" group: mirrored as a document property
};

struct ExifTagTable
{
    const ExifTagRow* rows;
    int count;
    // Bisection on the tag; null when the table has no such row.
    const ExifTagRow* find(quint16 tag) const;
};

extern const ExifTagTable ExifChunkTags;
extern const ExifTagTable ExifChunkGpsTags;

// Bytes of one element of a TIFF entry type; 0 for a type outside 1..12.
int ExifElementSize(quint16 type);

// The elements of a numeric value: a list's items, a text's parts between blanks, or the value.
QVariantList ExifElementList(const QVariant& value);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
