#pragma once
// Saving a document as an 8-bit RGB PSD file with its layers, for the tests that read their
// adjustment and effect records back.

#include "document/data/DocumentData.h"
#include "storage/PixelPlane.h"

#include <QIODevice>

namespace FilterTest {

// The document with the composite as its merged image, into a device open for reading and
// writing; false when the format refused. `creator` names the saving program in the options.
bool saveLayeredPsd(const Orvex::Document::DocumentData::ptr_t& doc, const Orvex::DataStorage::PixelPlane& composite,
                    QIODevice& device, const char* creator);

} // namespace FilterTest
