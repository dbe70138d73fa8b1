#pragma once
// The "EXIF" chunk of WebP files: a TIFF-structured block of IFD0, the Exif, Interoperability and
// GPS directories, named by the dictionaries of ExifChunkTags.h.
//
// ParseExifChunk: the payload (anything before the first "II" or "MM" is skipped) into a root "/"
// with "STD" (the rows that are document properties, the first value winning), "EXIF" (every
// entry; "Interoperability", "PhotographicSensitivity" and "Flash" inside) and, when the block has
// one, "GPS". It never fails: what a damaged block held before the fault is kept, and nothing is
// read outside the payload.
//
// BuildExifChunk: the little-endian block of a save from the metadata's "/EXIF" section and the
// sections the flags add (0x01 "/STD", searched first; 0x02 "/IPTC"; 0x04 "/XMP"). The block is
// always made; `errorText` receives the messages of the rows that could not be written.

#include "document/metadata/MetaData.h"
#include "document/metadata/MetaInfoTree.h"

#include <QByteArray>
#include <QString>

namespace Orvex {
namespace Document {
namespace FileFormat {

ContainerNode::ptr_t ParseExifChunk(const char* data, int size);

enum ExifChunkSources { ExifFromStd = 0x01, ExifFromIptc = 0x02, ExifFromXmp = 0x04 };
void BuildExifChunk(const MetaData::ptr_t& metadata, QByteArray& block, QString& errorText, int flags);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
