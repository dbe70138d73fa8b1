#pragma once
// Saving a document as an 8-bit RGB PSD file with its layers, for the tests that read their
// adjustment and effect records back.

#include "document/data/DocumentData.h"
#include "storage/PixelPlane.h"

#include <QIODevice>
#include <QString>

namespace FilterTest {

// The document with the composite as its merged image, into a device open for reading and
// writing; false when the format refused. `creator` names the saving program in the options.
bool saveLayeredPsd(const Orvex::Document::DocumentData::ptr_t& doc, const Orvex::DataStorage::PixelPlane& composite,
                    QIODevice& device, const char* creator);

// The document saved to a file with its own composite as the merged image (failures reported).
void savePsdFile(const Orvex::Document::DocumentData::ptr_t& doc, const QString& path, const char* creator);
// The file's first document; null when it cannot be read (the failure is reported).
Orvex::Document::DocumentData::ptr_t loadPsdFile(const QString& path);

} // namespace FilterTest
