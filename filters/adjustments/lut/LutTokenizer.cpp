/*
 * Cuts a line into words from left to right and converts the current word to a number. The
 * constructor collects no word, so skip() has to run before the first read. A failed conversion
 * keeps the word, which lets a caller try readInt and then readDouble on it.
 */
#include "filters/adjustments/lut/LutTokenizer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Orvex::Document {

namespace {

bool wordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.' || c == '_';
}

// Optional sign, digits, optional fraction, optional exponent; at least one digit before the
// exponent. No "inf", "nan" or hexadecimal forms.
bool cNumber(const QByteArray& w)
{
    int i = 0, digits = 0;
    const int n = w.size();
    if (i < n && (w[i] == '+' || w[i] == '-'))
        ++i;
    while (i < n && w[i] >= '0' && w[i] <= '9')
        ++i, ++digits;
    if (i < n && w[i] == '.')
        for (++i; i < n && w[i] >= '0' && w[i] <= '9'; ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < n && (w[i] == 'e' || w[i] == 'E')) {
        ++i;
        if (i < n && (w[i] == '+' || w[i] == '-'))
            ++i;
        int e = 0;
        while (i < n && w[i] >= '0' && w[i] <= '9')
            ++i, ++e;
        if (e == 0)
            return false;
    }
    // The whole word must be used up: "5." and ".5" pass, while "1.2.3" stops at its second dot
    // and is refused.
    return i == n;
}

} // namespace

QByteArray LUTTokenizer::next()
{
    const int n = line_.size();
    while (pos_ < n && line_[pos_] != '"' && !wordByte(line_[pos_]))
        ++pos_;
    const int start = pos_;
    if (pos_ < n && line_[pos_] == '"') {
        ++pos_;
        while (pos_ < n && line_[pos_] != '"')
            ++pos_;
        if (pos_ < n)
            ++pos_;
    } else {
        while (pos_ < n && wordByte(line_[pos_]))
            ++pos_;
    }
    // At the line's end start equals n, which gives the empty word. "LUT_3D_SIZE 33" yields
    // "LUT_3D_SIZE", "33", then empty words.
    return line_.mid(start, pos_ - start);
}

bool LUTTokenizer::readInt(int& out)
{
    const QByteArray& w = word_;
    int i = (!w.isEmpty() && (w[0] == '+' || w[0] == '-')) ? 1 : 0;
    // Refuses an empty word and a lone sign.
    if (i >= w.size())
        return false;
    for (int k = i; k < w.size(); ++k)
        if (w[k] < '0' || w[k] > '9')
            return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // refuse a good number. 3000000000 fits long long and fails the INT_MAX test instead.
    errno = 0;
    const long long v = std::strtoll(w.constData(), nullptr, 10);
    if (errno != 0 || v < INT_MIN || v > INT_MAX)
        return false;
    out = int(v);
    skip();
    return true;
}

bool LUTTokenizer::readDouble(double& out)
{
    if (!cNumber(word_))
        return false;
    // QByteArray's conversion is the C one whatever the process locale.
    bool ok = false;
    const double v = word_.toDouble(&ok);
    // A well-formed word can still fail by overflow, as 1e999 does.
    if (!ok)
        return false;
    out = v;
    skip();
    return true;
}

} // namespace Orvex::Document
