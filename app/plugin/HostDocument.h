#pragma once
// The plug-in build's one document, made from the plane read from the host: one raster layer and
// the metadata a newly opened file carries (author, copyright, creation date, resolution), in the
// list form a document load fills, so the window installs it as it installs a loaded file.

#include "document/layers/Layer.h"
#include "formats/framework/FileFormatBase.h"
#include "storage/PixelPlane.h"

#include <QImage>

namespace Orvex {
namespace Plugin {

using LoadedDocuments = Document::FileFormat::DocumentList;

// Kind 1 is a raster layer; the list holds the new document alone afterwards (current -1).
Document::Layer::ptr_t CreateDocument(LoadedDocuments& list, int layerKind, DataStorage::PixelPlane::ptr_t plane,
                                      const QImage& thumbnail, Document::MetaData::ptr_t metadata);
// A positive resolution is written as pixels per inch before CreateDocument fills the rest.
Document::Layer::ptr_t createDocumentWithResolution(LoadedDocuments& list, int layerKind,
                                                    DataStorage::PixelPlane::ptr_t plane, const QImage& thumbnail,
                                                    int resolution);
// Adds an opaque channel 13 to a plane that has none.
void addOpaqueTransparency(DataStorage::PixelPlane& plane);

}  // namespace Plugin
}  // namespace Orvex
