#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Model files and the process-wide cache of their bytes.
//
// A model file lies in the models folder (<common program files>/ORVEX/ONNX/models), named after
// the model with the framework's extension (".ox"). It is stored plainly or enciphered with
// AES-256-CBC (PKCS#7 padding); an enciphered file is deciphered in memory only. No key is built
// in: the installation supplies it as the setting "NN/ModelKey" (64 hex digits) with
// "NN/ModelIV" (32 hex digits), or a caller sets it with setModelCipher.
//
// Threads: the cache and the key may be used from any thread.

namespace Orvex {
namespace NN {

// The model's path: the name with the framework's extension when it has none, in the models folder
// unless the name has a folder. Throws "FrameworkApi not inited!" when the extension is needed and
// no framework is started.
std::filesystem::path locate_model(std::string_view name);
// The model's bytes, read whole and decoded by the framework; throws std::runtime_error "Error
// loading {path}" (missing, unreadable or empty file, or one longer than 2 GiB - 1 bytes, which
// no model can be) or "Error decrypting {path}", or the decipher's error.
std::vector<std::uint8_t> load_model(std::string name);

// Deciphers in place; the deciphered length. Throws std::runtime_error "EVP_DecryptInit_ex
// failed", "EVP_DecryptUpdate failed" or "EVP_DecryptFinal_ex failed" (a wrong key, a damaged
// file, a length that is no multiple of the block size), and "Model key not set" without a key.
std::size_t decrypt_model_data(std::uint8_t* data, std::size_t size);

// key: 32 bytes, iv: 16 bytes; false (nothing changed) for other sizes.
bool setModelCipher(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& iv);
// Takes the key from the settings; false (nothing changed) unless they hold exactly 64 and 32
// hex digits, blanks around them aside.
bool loadModelCipherFromSettings();
void clearModelCipher();

// The cache of up to ten models' bytes, least recently used out first. The bytes are shared, so
// an eviction never frees bytes a session still creates its model from.
class LoadedModelsCache
{
public:
    static constexpr int kCapacity = 10;
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    // Makes sure an entry exists (its load starts at once).
    static void prefetch(const std::string& name);
    // The bytes; the first request of a name waits for its load and gets its exception; a failed
    // load leaves empty bytes for the later requests.
    static Bytes get_data(const std::string& name);
    static void clear();
    static int size();
};

} // namespace NN
} // namespace Orvex
