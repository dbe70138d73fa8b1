#pragma once
// The orientation an XMP packet states, made upright where a reader has already turned the
// pixels: a saved copy must not be turned a second time by a program that reads the packet's
// tiff:Orientation rather than the EXIF tag.
//
// Threads: any; the functions keep no state.

#include "document/metadata/MetaInfoTree.h"

#include <QByteArray>

namespace Orvex {
namespace Document {
namespace FileFormat {

// The packet with the value of every tiff:Orientation, attribute or element, made 1; every other
// byte, the packet's padding included, stays as it was.
QByteArray UprightXmpPacket(QByteArray packet);
// The same for the packet the tree holds as "XMP"/"XMLPacket", when it holds one.
void MakeXmpUpright(const ContainerNode::ptr_t& root);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
