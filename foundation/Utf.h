#pragma once

#include <QString>

#include <string>

// UTF-16 to UTF-8 for file names and system texts handed to byte-string APIs.
//
// A high surrogate followed by a low one forms one code point; every other surrogate unit (a
// low one first, a high one at the end or before anything but a low one) becomes U+FFFD and
// decoding goes on with the next unit. Code points are written in their shortest form. Never
// fails; any thread.

namespace Orvex {

std::string Utf16ToUtf8(const char16_t* begin, const char16_t* end);
std::string Utf16ToUtf8(const ushort* begin, const ushort* end);
std::string Utf16ToUtf8(const QString& text);

} // namespace Orvex
