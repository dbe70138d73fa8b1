#pragma once
// The image resources a PSD save makes from the document's metadata: EXIF (1058, a big-endian
// TIFF stream of IFD0 with its EXIF and GPS directories), IPTC (1028), XMP (1060) and the guides
// (1032, from the "/ORVEX" "Guidelines" text "x:y:angle;..."). Each is empty when there is
// nothing to write.

#include "document/metadata/MetaData.h"
#include "storage/PixelPlane.h"

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {

QByteArray PsdExifResource(const MetaData::ptr_t& metadata, const DataStorage::PixelPlane& plane, int colorMode,
                           double xResolution, double yResolution, int resolutionUnit);
QByteArray PsdIptcResource(const MetaData::ptr_t& metadata);
QByteArray PsdXmpResource(const MetaData::ptr_t& metadata);
QByteArray PsdGuidesResource(const MetaData::ptr_t& metadata);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
