#pragma once
// Small text helpers of the bridge: four-character codes, counted strings, paths, UTF-8.

#include <cstdint>
#include <string>

namespace Orvex {
namespace RPC {

// Everything up to the last "/" removed, then everything up to the last "\".
std::string baseName(const std::string& path);
// The code's four bytes, most significant first, or "0x%08X" when one is not printable.
std::string codeToText(uint32_t code);
// Reads back what codeToText writes; 0 (with a log line) for anything else.
uint32_t code_from_string(const std::string& text);
// 'ABCD' with the quotes, or "0x%X".
std::string code_to_log_text(uint32_t code);
// A length byte and that many characters into 256 bytes; a NUL after them when the length is below 255.
void copyCountedString(const unsigned char* counted, unsigned char out[256]);
// Throw std::range_error on invalid input.
std::wstring utf8ToWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);

}  // namespace RPC
}  // namespace Orvex
