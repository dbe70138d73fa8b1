/*
 * Loads a whole file into memory: it opens the path, checks the size, maps the content, copies it
 * into a vector and drops the mapping. Every check that fails leaves through one helper, which
 * logs the reason and supplies the empty result.
 */
#include "nn/ReadFile.h"

#include "foundation/platform/OpenWithoutWaiting.h"
#include "nn/InferenceFramework.h"

#include <QFile>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace Orvex {
namespace NN {

namespace {

std::optional<std::vector<std::uint8_t>> failed(const std::filesystem::path& path, const std::string& reason)
{
    if (reason.empty())
        log(4, "Failed to load \"{:s}\"\n", path.string());
    else
        log(4, "Failed to load \"{:s}\": {:s}\n", path.string(), reason);
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path, std::uint64_t maxSize)
{
    if (path.empty())
        return failed(path, std::make_error_code(std::errc::invalid_argument).message());
    // a FIFO would hold the load until a writer came, and a device has no length to map
    QFile file;
    switch (Platform::openDocumentForReading(QFile::decodeName(path.string().c_str()), file)) {
    case Platform::DocumentOpen::Opened: break;
    case Platform::DocumentOpen::NotRegular: return failed(path, "not a regular file");
    // The message is built from errno, so nothing that could change errno may come between the
    // open and this line.
    default: return failed(path, std::generic_category().message(errno));
    }
    const qint64 size = file.size();
    if (size <= 0)
        return failed(path, "the file is empty");
    // The size is above 0 here, so the cast keeps its value.
    if (std::uint64_t(size) > maxSize)
        return failed(path, fmt::format("the file is longer than {:d} bytes", maxSize));
    uchar* mapped = file.map(0, size);
    if (!mapped)
        return failed(path, file.errorString().toStdString());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::memcpy(bytes.data(), mapped, bytes.size());
    // The vector has its own copy by now; the mapped pointer is dead from here on.
    file.unmap(mapped);
    return bytes;
}

} // namespace NN
} // namespace Orvex
