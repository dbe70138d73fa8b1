#pragma once
// Big-endian values appended to a byte array, for the blocks the PSD writer builds in memory, and
// read back from blocks held in memory: at an offset the caller has checked, or through a cursor
// that stops (ok false, zeros read) at the block's end.

#include <QByteArray>

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

inline void AppendU16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8)).append(char(v));
}

inline void AppendU32(QByteArray& b, quint32 v)
{
    AppendU16(b, quint16(v >> 16));
    AppendU16(b, quint16(v));
}

inline void AppendFloat(QByteArray& b, float f)
{
    quint32 v;
    std::memcpy(&v, &f, 4);
    AppendU32(b, v);
}

inline void AppendDouble(QByteArray& b, double d)
{
    quint64 v;
    std::memcpy(&v, &d, 8);
    AppendU32(b, quint32(v >> 32));
    AppendU32(b, quint32(v));
}

inline quint16 PsdU16At(const QByteArray& b, int at)
{
    return quint16(quint8(b[at]) << 8 | quint8(b[at + 1]));
}

inline quint32 PsdU32At(const QByteArray& b, int at)
{
    return quint32(PsdU16At(b, at)) << 16 | PsdU16At(b, at + 2);
}

inline float PsdFloatAt(const QByteArray& b, int at)
{
    const quint32 v = PsdU32At(b, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

struct PsdBlockCursor
{
    const QByteArray& b;
    int at = 0;
    bool ok = true;

    // Whether n more bytes are there; ok stays false once one read fell short.
    bool need(int n)
    {
        ok = ok && n >= 0 && at <= b.size() - n;
        return ok;
    }
    void skip(int n)
    {
        if (need(n))
            at += n;
    }
    int u8() { return need(1) ? quint8(b[at++]) : 0; }
    int u16() { return u8() << 8 | u8(); }
    quint32 u32() { return quint32(u16()) << 16 | quint32(u16()); }
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
