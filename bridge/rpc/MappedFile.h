#pragma once
// The pad's named shared memory. A POSIX name outlives its users, unlike a Windows mapping: the
// owner (the master) removes it when it is done.

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>

#include <memory>
#include <string>
#include <sys/types.h>

namespace Orvex {
namespace RPC {

class MappedFile
{
public:
    // Opens or creates the name and sizes it; an existing mapping keeps its contents. Throws
    // "Error creating file mapping object" or "Error mapping view (create)".
    static std::unique_ptr<MappedFile> create(const std::string& name, std::size_t size);
    // Opens an existing name. Throws "Error opening file mapping object" or "Error mapping view (open)".
    static std::unique_ptr<MappedFile> open(const std::string& name);
    // Removes a name (the pad's owner, and tests cleaning stale names); false when there was none.
    static bool remove(const std::string& name);

    ~MappedFile();
    void* address() const { return m_view.get_address(); }
    std::size_t size() const { return m_view.get_size(); }

private:
    MappedFile() = default;

    boost::interprocess::shared_memory_object m_shm;
    boost::interprocess::mapped_region m_view;
    std::string m_name;
    bool m_owner = false;
    pid_t m_ownerPid = 0;  // a forked copy of the owner leaves the name to it
};

}  // namespace RPC
}  // namespace Orvex
