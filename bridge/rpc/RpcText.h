#pragma once
// Small text helpers of the bridge: four-character codes, counted strings, paths, UTF-8.

#include <cstdint>
#include <string>

namespace Orvex {
namespace RPC {

// Everything up to the last "/" removed, then everything up to the last "\".
std::string baseName(const std::string& path);
// The code's four bytes, most significant first, or "0x%08X" when one is not printable.
std::string code_to_string(uint32_t code);
// Reads back what code_to_string writes; 0 (with a log line) for anything else.
uint32_t code_from_string(const std::string& text);
// 'ABCD' with the quotes, or "0x%X".
std::string code_to_log_text(uint32_t code);
// A length byte and that many characters into 256 bytes; a NUL after them when the length is below 255.
void copyStr255(const unsigned char* counted, unsigned char out[256]);
// The names the plug-in side knows the two by.
inline std::string codeToText(uint32_t code)
{
    return code_to_string(code);
}
inline void copyCountedString(const unsigned char* counted, unsigned char out[256])
{
    copyStr255(counted, out);
}
// Throw std::range_error on invalid input.
std::wstring utf8ToWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);

}  // namespace RPC
}  // namespace Orvex
