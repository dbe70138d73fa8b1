#pragma once
// LargeBuffer: a whole-image scratch buffer for a decoder that wants all rows at once. Its pages
// are mapped on first touch (a file that declares a huge image and then ends touches few of
// them) and asked for as huge pages, which saves most of the page faults a fresh buffer of tens
// of megabytes costs. Move-only; throws std::bad_alloc when the memory cannot be mapped.

#include <cstddef>
#include <cstdint>

namespace Orvex {
namespace Document {
namespace FileFormat {

class LargeBuffer
{
public:
    explicit LargeBuffer(size_t bytes);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    void release();

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_mapped = 0;  // bytes mapped, 0 when the memory came from the heap
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
