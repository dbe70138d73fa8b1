#pragma once
// The metadata chunks of WebP files, in the tree the JPEG and TIFF readers build too, so that a
// document keeps its metadata from one format to the other.
//
// ReadExifChunk: the TIFF-structured "EXIF" payload (after an optional "Exif\0\0" prefix) into
// "TMP/IFD0", "EXIF" and "GPS"; the document properties it holds (Make, Model, Author, Copyright,
// ImageDescription, Software, CreationDate, resolution) are mirrored into "STD", the first value
// winning. ImportXmpChunk: the "XMP " packet (from "<x:xmpmeta" to its closing tag) into
// "XMP"/"XMLPacket", and the properties of XmpToStd into "STD" where the EXIF chunk gave none
// ("exif:" names before the others). BuildExifChunk: the little-endian EXIF block of a save from
// "/STD", "/EXIF" and "/GPS". Damaged data adds what could be read; nothing throws.

#include "document/metadata/MetaInfoTree.h"
#include "storage/PixelPlane.h"

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {

void ReadExifChunk(const ContainerNode::ptr_t& root, const QByteArray& payload);
void ImportXmpChunk(const ContainerNode::ptr_t& root, const QByteArray& payload);
QByteArray BuildExifChunk(const MetaData::ptr_t& metadata, const DataStorage::PixelPlane& plane);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
