#pragma once
// RawProcessor: LibRaw with the questions about its state that our side must ask before calling
// it. LibRaw 0.20 reads a thumbnail it takes for a layered one (a thumbnail directory without a
// compression) past the buffer it allocates for it; such a thumbnail is not one we decode anyway.

#include <libraw/libraw.h>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

class RawProcessor : public LibRaw
{
public:
    explicit RawProcessor(unsigned flags = 0) : LibRaw(flags) {}
    bool LayeredThumbnail() const { return write_thumb == &RawProcessor::layer_thumb; }
};

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
