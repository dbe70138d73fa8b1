/*
 * Takes memory from an anonymous mapping at 4 MiB and above and from the heap below that, and
 * records the choice in m_mapped so that release() can give it back the same way.
 */
#include "formats/framework/LargeBuffer.h"

#include <new>
#include <utility>

#include <sys/mman.h>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Small buffers gain nothing from a mapping of their own.
constexpr size_t kMapFrom = size_t(4) << 20;

}  // namespace

LargeBuffer::LargeBuffer(size_t bytes) : m_size(bytes)
{
    if (bytes >= kMapFrom) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure with MAP_FAILED, not with null.
        if (p == MAP_FAILED)
            throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        // Only a hint: the mapping stays usable when the kernel declines it, so the result is not
        // read.
        madvise(p, bytes, MADV_HUGEPAGE);
#endif
        m_data = static_cast<uint8_t*>(p);
        m_mapped = bytes;
    } else {
        // A zero-byte request still allocates one byte, so data() is not null while size() stays
        // 0.
        m_data = new uint8_t[bytes ? bytes : 1];
    }
}

LargeBuffer::~LargeBuffer()
{
    release();
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0))
{
}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept
{
    // Without this test a self-move would free the buffer it is about to take over.
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

// A moved-from object has m_mapped 0 and a null pointer, so it takes the delete[] branch, which
// does nothing for null.
void LargeBuffer::release()
{
    if (m_mapped)
        munmap(m_data, m_mapped);
    else
        delete[] m_data;
    m_data = nullptr;
    m_size = m_mapped = 0;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
