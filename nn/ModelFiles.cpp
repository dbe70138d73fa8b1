/*
 * Finds model files, loads and decodes them in background tasks and keeps the latest used ones in
 * memory. get_data calls prefetch, which starts load_model for a name not yet cached, and then
 * waits for the bytes. A shared key and IV, given by a caller or read from the settings, must be
 * set before decrypt_model_data is called. The cache and the cipher have a mutex each.
 */
#include "nn/ModelFiles.h"

#include "foundation/Locations.h"
#include "nn/FrameworkApi.h"
#include "nn/InferenceFramework.h"
#include "nn/ReadFile.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>

namespace Orvex {
namespace NN {

namespace {

constexpr std::uint64_t kMaxModelBytes = std::uint64_t(INT32_MAX);

// Key and IV sit under one mutex so that a reader gets a pair that belongs together; both are
// empty until set.
struct Cipher
{
    std::mutex mutex;
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> iv;
};

Cipher& cipher()
{
    static Cipher c;
    return c;
}

struct EvpContext
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~EvpContext() { EVP_CIPHER_CTX_free(ctx); }
};

// Exactly 2 * size hex digits, else nothing: Qt's fromHex skips other characters and pads an odd
// count, which would turn a mistyped setting into another key without a word.
std::vector<std::uint8_t> fromHex(const QString& text, int size)
{
    const QByteArray digits = text.trimmed().toLatin1();
    if (digits.size() != 2 * size ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return {};
    const QByteArray bytes = QByteArray::fromHex(digits);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::uint64_t now()
{
    return std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
}

// One cache entry: its load starts in the constructor, and data collects the outcome once.
// Destroying or replacing an entry whose load still runs waits for it, as the last future from
// std::async does.
struct LoadedModel
{
    std::string name;
    std::shared_future<std::vector<std::uint8_t>> pending;
    LoadedModelsCache::Bytes bytes;
    std::uint64_t lastUse = 0;

    explicit LoadedModel(const std::string& n) : name(n), lastUse(now())
    {
        pending = std::async(std::launch::async, [copy = n] { return load_model(copy); }).share();
        log(1, "LoadedModel( \"{:s}\" )\n", name);
    }
    LoadedModel(LoadedModel&&) = default;
    LoadedModel& operator=(LoadedModel&&) = default;
    ~LoadedModel()
    {
        if (!name.empty())
            log(1, "~LoadedModel \"{:s}\"\n", name);
    }

    LoadedModelsCache::Bytes data()
    {
        if (pending.valid()) {
            // pending is emptied and bytes set to an empty vector before get, so a failed load
            // throws once and later calls return the empty vector. The pointer returned is never
            // null.
            auto task = std::move(pending);
            pending = {};
            bytes = std::make_shared<const std::vector<std::uint8_t>>();
            bytes = std::make_shared<const std::vector<std::uint8_t>>(task.get()); // rethrows a failed load
        }
        return bytes ? bytes : std::make_shared<const std::vector<std::uint8_t>>();
    }
};

struct Cache
{
    Cache() { entries.reserve(LoadedModelsCache::kCapacity); }
    // Recursive, because get_data calls prefetch with the lock held.
    std::recursive_mutex mutex;
    std::vector<LoadedModel> entries;
};

Cache& cache()
{
    static Cache c;
    return c;
}

} // namespace

std::filesystem::path locate_model(std::string_view name)
{
    std::filesystem::path path{std::string(name)};
    const std::string file = path.filename().string();
    const std::size_t dot = file.rfind('.');
    // The framework's extension is added when the name has no dot or just a leading one: HardX2
    // gets it, a name ending in .bin does not. A name with a folder then skips the lookup.
    if (dot == std::string::npos || dot == 0)
        path += api()->model_extension();
    if (path.has_parent_path())
        return path;
    const QString located = Locations::locate(Locations::NN, QString::fromStdString(path.string()));
    const std::filesystem::path result(QFile::encodeName(located).toStdString());
    log(1, "locate_model(\"{:s}\") -> \"{:s}\"\n", name, result.string());
    return result;
}

std::vector<std::uint8_t> load_model(std::string name)
{
    const std::filesystem::path path = locate_model(name);
    // neither the runtime's model parser nor the decipher takes more than 2 GiB - 1: a longer
    // (perhaps sparse) file would only be copied into memory to fail afterwards
    std::optional<std::vector<std::uint8_t>> file = read_file(path, kMaxModelBytes);
    if (!file) {
        log(4, "load_model( \"{:s}\" ), error loading \"{:s}\"\n", name, path.string());
        throw std::runtime_error(fmt::format("Error loading {:s}", path.string()));
    }
    std::vector<std::uint8_t> bytes = std::move(*file);
    if (!api()->decode_model(bytes)) {
        log(4, "load_model( \"{:s}\" ), error decrypting \"{:s}\"\n", name, path.string());
        throw std::runtime_error(fmt::format("Error decrypting {:s}", path.string()));
    }
    return bytes;
}

std::size_t decrypt_model_data(std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> key, iv;
    {
        // With its own copies the deciphering runs without the lock, and a key change midway does
        // not reach it.
        std::lock_guard<std::mutex> lock(cipher().mutex);
        key = cipher().key;
        iv = cipher().iv;
    }
    if (key.size() != 32 || iv.size() != 16)
        throw std::runtime_error("Model key not set");
    if (size > kMaxModelBytes)
        throw std::runtime_error("EVP_DecryptUpdate failed");
    EvpContext context;
    if (!context.ctx || EVP_DecryptInit_ex(context.ctx, EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1)
        throw std::runtime_error("EVP_DecryptInit_ex failed");
    int first = 0;
    // CBC deciphering in place: the output never runs ahead of the input
    if (EVP_DecryptUpdate(context.ctx, data, &first, data, int(size)) != 1)
        throw std::runtime_error("EVP_DecryptUpdate failed");
    // The final step removes the padding, so the result is shorter than size: for 32 bytes the
    // first call writes 16 and the final one 0 to 15, giving 16 to 31. If it fails, data is
    // already overwritten and cannot be tried again.
    int last = 0;
    if (EVP_DecryptFinal_ex(context.ctx, data + first, &last) != 1)
        throw std::runtime_error("EVP_DecryptFinal_ex failed");
    return std::size_t(first) + std::size_t(last);
}

bool setModelCipher(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& iv)
{
    // Both lengths are checked before either value is stored, so a refused pair leaves the former
    // one in use. A missing or mistyped setting arrives here as an empty vector.
    if (key.size() != 32 || iv.size() != 16)
        return false;
    std::lock_guard<std::mutex> lock(cipher().mutex);
    cipher().key = key;
    cipher().iv = iv;
    return true;
}

bool loadModelCipherFromSettings()
{
    QSettings settings;
    return setModelCipher(fromHex(settings.value(QStringLiteral("NN/ModelKey")).toString(), 32),
                          fromHex(settings.value(QStringLiteral("NN/ModelIV")).toString(), 16));
}

void clearModelCipher()
{
    std::lock_guard<std::mutex> lock(cipher().mutex);
    cipher().key.clear();
    cipher().iv.clear();
}

void LoadedModelsCache::prefetch(const std::string& name)
{
    log(1, "LoadedModelsCache::prefetch( \"{:s}\" )\n", name);
    Cache& c = cache();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    for (LoadedModel& e : c.entries)
        if (e.name == name) {
            e.lastUse = now();
            return;
        }
    // When the cache is full, the entry unused for the longest time is overwritten; bytes already
    // handed out live on in their shared pointers.
    if (int(c.entries.size()) >= kCapacity) {
        auto oldest = std::min_element(c.entries.begin(), c.entries.end(),
                                       [](const LoadedModel& a, const LoadedModel& b) { return a.lastUse < b.lastUse; });
        *oldest = LoadedModel(name);
        return;
    }
    c.entries.emplace_back(name);
}

LoadedModelsCache::Bytes LoadedModelsCache::get_data(const std::string& name)
{
    log(1, "LoadedModelsCache::get_data( \"{:s}\" )\n", name);
    Cache& c = cache();
    // The lock is held while the entry's data waits for the load, so other callers queue up.
    // load_model must not call into the cache: it runs on another thread and would deadlock.
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    prefetch(name);
    for (LoadedModel& e : c.entries)
        if (e.name == name)
            return e.data();
    log(4, "LoadedModelsCache::get_data(\"{:s}\") - no data found after prefetch\n", name);
    throw std::runtime_error("Loaded cache: data not found after prefetch");
}

void LoadedModelsCache::clear()
{
    Cache& c = cache();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    // Waits for loads still running and drops their results.
    c.entries.clear();
}

int LoadedModelsCache::size()
{
    Cache& c = cache();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    // Entries whose load is still running or has failed count too.
    return int(c.entries.size());
}

} // namespace NN
} // namespace Orvex
