/*
 * Compares the ranges that an ELF file's headers claim with the file's real length, reading only
 * the headers and mapping nothing. The identification bytes select the 32-bit or 64-bit layout for
 * one shared template. Most files it cannot judge are answered with true, which leaves the verdict
 * to the loader.
 */
#include "foundation/platform/ElfImageCheck.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace Orvex {
namespace Platform {

namespace {

// Subtracting avoids the wrap that offset + length could suffer with huge header values. With size
// 100, offset 90 and length 20, the test is 20 <= 10 and fails.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

template <typename Ehdr, typename Phdr>
bool segmentsInside(std::ifstream& file, std::uint64_t size)
{
    Ehdr header;
    if (size < sizeof header || !file.seekg(0).read(reinterpret_cast<char*>(&header), sizeof header))
        return true; // the loader reports a short header itself
    // With another entry size the table could not be read as an array of Phdr.
    if (header.e_phentsize != sizeof(Phdr))
        return true;
    const std::uint64_t tableSize = std::uint64_t(header.e_phnum) * sizeof(Phdr);
    if (!inside(header.e_phoff, tableSize, size))
        return false;
    std::vector<Phdr> table(header.e_phnum);
    if (!file.seekg(std::streamoff(header.e_phoff)).read(reinterpret_cast<char*>(table.data()),
                                                         std::streamsize(tableSize)))
        return false;
    // p_filesz counts, not p_memsz: the excess in memory is zero-filled and needs no bytes in the
    // file.
    for (const Phdr& p : table)
        if (p.p_type == PT_LOAD && p.p_filesz != 0 && !inside(p.p_offset, p.p_filesz, size))
            return false;
    return true;
}

} // namespace

bool elfSegmentsInsideFile(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return true; // opening a pipe here would wait for a writer
    // Opened at the end, so that tellg gives the file size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return true;
    const std::streamoff end = file.tellg();
    if (end < 0)
        return true;
    unsigned char ident[EI_NIDENT] = {};
    if (!file.seekg(0).read(reinterpret_cast<char*>(ident), EI_NIDENT) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return true;
    const std::uint64_t size = std::uint64_t(end);
    if (ident[EI_CLASS] == ELFCLASS64)
        return segmentsInside<Elf64_Ehdr, Elf64_Phdr>(file, size);
    if (ident[EI_CLASS] == ELFCLASS32)
        return segmentsInside<Elf32_Ehdr, Elf32_Phdr>(file, size);
    return true;
}

} // namespace Platform
} // namespace Orvex
