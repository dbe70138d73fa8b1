#pragma once
// Big-endian values appended to a byte array, for the blocks the PSD writer builds in memory.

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

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
