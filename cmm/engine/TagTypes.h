#pragma once
// Tag kinds of a profile: the signature of a tag fixes the type of its object, and the reader and
// writer of that type. Readers return false with ReadCorruptData on the stream (plus a warning)
// for bad data; they never read past the tag's end.
#include "cmm/engine/Colorimetry.h"
#include "cmm/engine/LUT.h"
#include "cmm/engine/ToneCurve.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <variant>

class QDataStream;

namespace Orvex::CMM {

class cProfile;

struct sChromaticity { sxyY red, green, blue; };
struct sChadMatrix { sMat3 m; };
// An uninterpreted tag: its bytes exactly as in the file, type signature included.
struct sUnknownTag { QByteArray data; };

using TagValue = std::variant<QString, sXYZ, sChadMatrix, sChromaticity, QDateTime, sToneCurve, cLUT, sUnknownTag>;

enum class TagKind { Text, XYZ, Matrix, Chromaticity, DateTime, Curve, LUT, Unknown };
TagKind tagKindOf(quint32 signature);

struct sTagReadContext {
    const cProfile *profile;
    QDataStream *stream;
    quint32 signature;
    qint64 base;   // device position of the profile's first byte
    qint64 offset; // tag start, relative to the profile
    qint64 size;
    qint64 end() const { return base + offset + size; } // device position just after the tag
};

struct sTagWriteContext {
    const cProfile *profile;
    QDataStream *stream;
    quint32 signature;
};

// Reads a tag of the given kind; false on failure.
bool readTag(const sTagReadContext &ctx, TagValue &out);
bool writeTag(const sTagWriteContext &ctx, const TagValue &value);

// Shared steps: the 8-byte type header.
bool readTagType(QDataStream &s, quint32 &type);
void writeTagType(QDataStream &s, quint32 type);
void reportBadType(QDataStream &s, quint32 type);

void writeDateTimeFields(QDataStream &s, const QDateTime &dt);
QDateTime makeDateTime(quint16 year, quint16 month, quint16 day, quint16 hour, quint16 minute, quint16 second);

// lut8/lut16/lutAtoB/lutBtoA (LUTTag.cpp)
bool readLUTTag(const sTagReadContext &ctx, cLUT &lut);
bool writeLUTTag(const sTagWriteContext &ctx, const cLUT &lut);

} // namespace Orvex::CMM
