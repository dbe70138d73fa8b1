/*
 * Converts between four-byte codes, counted strings, paths and the two text encodings, without
 * shared state. code_to_string and code_from_string form a pair, and both writers of codes use the
 * same printable test to choose between characters and hexadecimal.
 */
#include "bridge/rpc/RpcText.h"

#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"

#include <codecvt>
#include <cstdio>
#include <cstring>
#include <locale>

namespace Orvex {
namespace Thunk {

silent_exception::silent_exception(int line, const char* file)
{
    std::snprintf(m_text, sizeof m_text, "EXCEPTION: at %s, %d", file, line);
}

}  // namespace Thunk

namespace RPC {

namespace {
bool printable(uint32_t code)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned c = (code >> shift) & 0xFFu;
        // 0x7F still counts as printable; a single byte outside the range sends the whole code to
        // hexadecimal.
        if (c < 0x20 || c > 0x7F)
            return false;
    }
    return true;
}
}  // namespace

std::string baseName(const std::string& path)
{
    std::string s = path;
    // The slash is cut first, then the backslash in what is left: "a/b\c" gives "c", and "a/"
    // gives an empty string.
    const size_t slash = s.rfind('/');
    if (slash != std::string::npos)
        s = s.substr(slash + 1);
    const size_t back = s.rfind('\\');
    if (back != std::string::npos)
        s = s.substr(back + 1);
    return s;
}

std::string code_to_string(uint32_t code)
{
    char text[16];
    if (!printable(code)) {
        std::snprintf(text, sizeof text, "0x%08X", code);
        return text;
    }
    for (int i = 0; i < 4; ++i)
        text[i] = char((code >> (24 - 8 * i)) & 0xFFu);
    // The length is given because text has no NUL here; 0x41424344 gives "ABCD".
    return std::string(text, 4);
}

uint32_t code_from_string(const std::string& text)
{
    // Length decides before the prefix, so "0x12" is read as four characters and gives 0x30783132.
    if (text.size() == 4) {
        uint32_t code = 0;
        for (char c : text)
            code = code << 8 | uint8_t(c);
        return code;
    }
    if (text.compare(0, 2, "0x") == 0) {
        unsigned value = 0;
        std::sscanf(text.c_str() + 2, "%x", &value);
        return value;
    }
    log_message("code_from_string : unexpected parameter '%s'\n", text.c_str());
    return 0;
}

std::string code_to_log_text(uint32_t code)
{
    char text[16];
    if (printable(code))
        return "'" + code_to_string(code) + "'";
    std::snprintf(text, sizeof text, "0x%X", code);
    return text;
}

void copyStr255(const unsigned char* counted, unsigned char out[256])
{
    const unsigned n = counted[0];
    // The length byte is copied too: for length 3, four bytes go over and the NUL lands in out[4].
    // Length 255 fills all 256 bytes and leaves no room for one.
    std::memcpy(out, counted, n + 1u);
    if (n < 255)
        out[n + 1] = 0;
}

std::wstring utf8ToWide(const std::string& text)
{
    std::wstring_convert<std::codecvt_utf8<wchar_t>> conv;
    return conv.from_bytes(text);
}

std::string wideToUtf8(const std::wstring& text)
{
    std::wstring_convert<std::codecvt_utf8<wchar_t>> conv;
    return conv.to_bytes(text);
}

}  // namespace RPC
}  // namespace Orvex
