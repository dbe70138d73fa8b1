/*
 * Shares a block of memory between processes under a name. The creating side makes or takes over
 * the object, sets its size and later removes the name; the opening side maps what it finds.
 * Boost's exceptions become runtime_error with a fixed text for the step that failed.
 */
#include "bridge/rpc/MappedFile.h"

#include <stdexcept>
#include <unistd.h>

namespace bip = boost::interprocess;

namespace Orvex {
namespace RPC {

std::unique_ptr<MappedFile> MappedFile::create(const std::string& name, std::size_t size)
{
    std::unique_ptr<MappedFile> f(new MappedFile);
    try {
        // An object left under this name is reused: only its size is adjusted, and its old
        // contents are not cleared.
        f->m_shm = bip::shared_memory_object(bip::open_or_create, name.c_str(), bip::read_write);
        bip::offset_t now = 0;
        if (!f->m_shm.get_size(now) || now != bip::offset_t(size))
            f->m_shm.truncate(bip::offset_t(size));
    } catch (const bip::interprocess_exception&) {
        throw std::runtime_error("Error creating file mapping object");
    }
    f->m_name = name;
    // Set before mapping, so that if the mapping throws, the destructor still removes the name.
    f->m_owner = true;
    f->m_ownerPid = ::getpid();
    try {
        f->m_view = bip::mapped_region(f->m_shm, bip::read_write, 0, size);
    } catch (const bip::interprocess_exception&) {
        throw std::runtime_error("Error mapping view (create)");
    }
    return f;
}

std::unique_ptr<MappedFile> MappedFile::open(const std::string& name)
{
    std::unique_ptr<MappedFile> f(new MappedFile);
    try {
        f->m_shm = bip::shared_memory_object(bip::open_only, name.c_str(), bip::read_write);
    } catch (const bip::interprocess_exception&) {
        throw std::runtime_error("Error opening file mapping object");
    }
    f->m_name = name;
    try {
        // Without a size, the whole object is mapped.
        f->m_view = bip::mapped_region(f->m_shm, bip::read_write);
    } catch (const bip::interprocess_exception&) {
        throw std::runtime_error("Error mapping view (open)");
    }
    return f;
}

bool MappedFile::remove(const std::string& name)
{
    return bip::shared_memory_object::remove(name.c_str());
}

MappedFile::~MappedFile()
{
    m_view = bip::mapped_region();
    // The pid test keeps a forked copy of this object from removing the name its parent still
    // uses.
    if (m_owner && !m_name.empty() && m_ownerPid == ::getpid())
        bip::shared_memory_object::remove(m_name.c_str());
}

}  // namespace RPC
}  // namespace Orvex
