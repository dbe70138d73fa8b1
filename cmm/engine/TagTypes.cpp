/*
 * Reads and writes the typed contents of profile tags. readTag() picks a reader from the tag's
 * signature, and that reader checks the type stored in the data; writeTag() goes by the
 * alternative held in the variant instead. Readers expect the stream at the tag's first byte.
 * Errors travel in the stream's status, which Qt keeps at the first failure, so one check after
 * several reads covers them all. Curves and lookup tables are handed on to their own readers and
 * writers.
 */
#include "cmm/engine/TagTypes.h"

#include "cmm/engine/CmmLog.h"
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"

#include <QDataStream>
#include <QIODevice>

namespace Orvex::CMM {

namespace {
void corrupt(QDataStream &s) { s.setStatus(QDataStream::ReadCorruptData); }

qint64 remaining(const sTagReadContext &c) { return c.end() - c.stream->device()->pos(); }

bool readS15(QDataStream &s, float &v)
{
    qint32 x = 0;
    s >> x;
    // Signed 16.16 fixed point: 0x00018000 is 98304, which gives 1.5.
    v = float(x / 65536.0);
    return s.status() == QDataStream::Ok;
}

void writeS15(QDataStream &s, float v) { s << qint32(roundHalfAway(double(v) * 65536.0)); }

// Marks the stream corrupt and says why; false for the caller to return.
bool badStructure(QDataStream &s, const char *what)
{
    corrupt(s);
    CMM_WARN() << "Invalid " << what << " structure\n";
    return false;
}

// n bytes of 8-bit text, cut at the first NUL.
bool readNulText(QDataStream &s, int n, const char *what, QString &out)
{
    QByteArray bytes(n, '\0');
    if (s.readRawData(bytes.data(), n) != n)
        return badStructure(s, what);
    const int nul = bytes.indexOf('\0');
    out = QString::fromUtf8(nul >= 0 ? bytes.left(nul) : bytes);
    return true;
}

bool readText(const sTagReadContext &c, QString &out)
{
    QDataStream &s = *c.stream;
    quint32 type = 0;
    if (!readTagType(s, type))
        return false;
    if (type == sig("text") || type == sig("cprt")) {
        if (c.size == 8) {
            out.clear();
            return true;
        }
        // c.size includes the eight header bytes already read. The length is checked before
        // readNulText() allocates its buffer.
        const qint64 n = c.size - 8;
        if (n < 0 || n > remaining(c))
            return badStructure(s, "plane text");
        return readNulText(s, int(n), "plane text", out);
    }
    if (type == sig("desc")) {
        quint32 count = 0;
        s >> count;
        // Header and count take 12 bytes, so a 30-byte tag can hold at most 18 bytes of text.
        // Whatever follows the 8-bit text is not read.
        if (s.status() != QDataStream::Ok || !(c.size - 8 > 3) || qint64(c.size) - 12 < qint64(count))
            return badStructure(s, "TextDescriptionType");
        if (count == 0) {
            out.clear();
            return true;
        }
        return readNulText(s, int(count), "TextDescriptionType", out);
    }
    if (type == sig("mluc")) {
        quint32 records = 0, recordSize = 0;
        s >> records >> recordSize;
        if (s.status() != QDataStream::Ok)
            return false;
        out.clear();
        if (recordSize != 12)
            return true;
        if (qint64(records) * 12 > remaining(c))
            return badStructure(s, "multiLocalizedUnicodeType");
        quint32 takenLen = 0, takenOff = 0;
        bool taken = false;
        for (quint32 i = 0; i < records; ++i) {
            quint16 lang = 0, country = 0;
            quint32 len = 0, off = 0;
            s >> lang >> country >> len >> off;
            if (s.status() != QDataStream::Ok)
                return false;
            // The first record with a non-zero offset is the fallback, a later 'en' record
            // replaces it, and an adopted record for 'US' ends the search. With deDE, enGB, enUS
            // the last is used; with enUS, enGB the first is, because the break keeps enGB from
            // replacing it.
            if (!taken || lang == ((quint16('e') << 8) | 'n')) {
                takenLen = len;
                takenOff = off;
                taken = takenOff != 0 || taken;
                if (country == ((quint16('U') << 8) | 'S'))
                    break;
            }
        }
        // A missing, empty or out-of-range text leaves out empty but still counts as read, unlike
        // a record list that overruns the tag, which fails above.
        if (takenOff == 0 || takenLen == 0)
            return true;
        // offsets count from the tag's start
        if (qint64(takenOff) + qint64(takenLen) > c.size)
            return true;
        if (!s.device()->seek(c.base + c.offset + takenOff))
            return true;
        if (takenLen < 2)
            return true;
        // At most 10240 UTF-16 units are read, and an odd last byte is dropped.
        const quint32 units = std::min<quint32>(takenLen / 2, 10240);
        QString text;
        text.reserve(int(units));
        for (quint32 i = 0; i < units; ++i) {
            quint16 u = 0;
            s >> u;
            text += QChar(u);
        }
        if (s.status() != QDataStream::Ok)
            return false;
        const int nul = text.indexOf(QChar(0));
        out = nul >= 0 ? text.left(nul) : text;
        return true;
    }
    reportBadType(s, type);
    return false;
}

bool writeText(const sTagWriteContext &c, const QString &text)
{
    QDataStream &s = *c.stream;
    const bool v4 = c.profile->version() >= 0x04000000u;
    // 'targ' is plain text in every version. Otherwise version 4 and up uses 'mluc'; below it
    // 'cprt' is plain text and the rest 'desc'.
    quint32 type;
    if (c.signature == sig("targ"))
        type = sig("text");
    else if (v4)
        type = sig("mluc");
    else
        type = c.signature == sig("cprt") ? sig("text") : sig("desc");
    writeTagType(s, type);
    if (type == sig("mluc")) {
        // One enUS record. The text begins at 28: 8 bytes of header, 8 for the two counts and 12
        // for the record. Its length is in bytes, two per UTF-16 unit, and no NUL is added.
        s << quint32(1) << quint32(12) << quint16((quint16('e') << 8) | 'n') << quint16((quint16('U') << 8) | 'S')
          << quint32(2 * text.size()) << quint32(28);
        for (QChar ch : text)
            s << quint16(ch.unicode());
        return s.status() == QDataStream::Ok;
    }
    QByteArray bytes = text.toLocal8Bit();
    bytes.append('\0');
    // The count is taken after the NUL is appended and so includes it.
    if (type == sig("desc"))
        s << quint32(bytes.size());
    s.writeRawData(bytes.constData(), bytes.size());
    if (type == sig("desc")) {
        // The type has Unicode and Macintosh parts after the ASCII text; they are left empty here,
        // in 4 + 4 + 2 + 1 + 67 bytes.
        const char zeros[78] = {};
        s.writeRawData(zeros, 78);
    }
    return s.status() == QDataStream::Ok;
}

bool readXYZ(const sTagReadContext &c, sXYZ &v)
{
    QDataStream &s = *c.stream;
    quint32 type = 0;
    if (!readTagType(s, type))
        return false;
    if (type != sig("XYZ ") && type != 0x07C3B10Cu) {
        reportBadType(s, type);
        return false;
    }
    if (!readS15(s, v.X) || !readS15(s, v.Y) || !readS15(s, v.Z))
        return false;
    // Values stored on a scale of 100 are brought down to about 1: 96.42, 100, 82.49 becomes
    // 0.9642, 1, 0.8249 in two passes. All three must exceed 2, so a colour with one small
    // component is left alone.
    while (v.X > 2 && v.Y > 2 && v.Z > 2) {
        v.X /= 10;
        v.Y /= 10;
        v.Z /= 10;
    }
    return true;
}

bool readChad(const sTagReadContext &c, sChadMatrix &m)
{
    QDataStream &s = *c.stream;
    quint32 type = 0;
    if (!readTagType(s, type))
        return false;
    if (type != sig("sf32")) {
        reportBadType(s, type);
        return false;
    }
    // Nine four-byte numbers after the header make 44 bytes; up to 11 more are tolerated and left
    // unread.
    if (c.size < 44 || c.size > 55) {
        corrupt(s);
        CMM_WARN() << QStringLiteral("Bad array size of %1 entries.\n").arg(c.size / 12);
        return false;
    }
    for (float &v : m.m)
        if (!readS15(s, v))
            return false;
    return true;
}

bool readChrm(const sTagReadContext &c, sChromaticity &v)
{
    QDataStream &s = *c.stream;
    quint32 type = 0;
    if (!readTagType(s, type))
        return false;
    if (type != sig("chrm")) {
        reportBadType(s, type);
        return false;
    }
    quint16 channels = 0, colorant = 0;
    s >> channels >> colorant;
    if (s.status() != QDataStream::Ok)
        return false;
    if (channels != 3) {
        corrupt(s);
        CMM_WARN() << QStringLiteral("Bad channels count %1.\n").arg(channels);
        return false;
    }
    sxyY *p[3] = {&v.red, &v.green, &v.blue};
    for (sxyY *e : p) {
        quint32 x = 0, y = 0;
        s >> x >> y;
        e->x = float(x / 65536.0);
        e->y = float(y / 65536.0);
        // The tag stores only x and y, so Y gets a fixed value.
        e->Y = 1.0f;
    }
    return s.status() == QDataStream::Ok;
}


bool readDate(const sTagReadContext &c, QDateTime &dt)
{
    QDataStream &s = *c.stream;
    quint32 type = 0;
    if (!readTagType(s, type))
        return false;
    if (type != sig("dtim")) {
        reportBadType(s, type);
        return false;
    }
    quint16 f[6] = {};
    for (quint16 &v : f)
        s >> v;
    // Six zero fields give an invalid QDateTime, yet the read succeeds; writeDateTimeFields()
    // turns it back into six zeros.
    dt = makeDateTime(f[0], f[1], f[2], f[3], f[4], f[5]);
    return s.status() == QDataStream::Ok;
}

// Takes the bytes without readTagType(), so the type header stays inside the data and writeTag()
// can put the tag back by writing it raw. The size is checked before the buffer is resized, and a
// short read keeps what arrived.
bool readUnknown(const sTagReadContext &c, sUnknownTag &t)
{
    QDataStream &s = *c.stream;
    if (c.size <= 0 || c.size > remaining(c)) {
        corrupt(s);
        CMM_WARN() << "Invalid unknown tag size\n";
        return false;
    }
    t.data.resize(int(c.size));
    const int got = s.readRawData(t.data.data(), int(c.size));
    if (got <= 0) {
        corrupt(s);
        return false;
    }
    t.data.resize(got);
    return true;
}
} // namespace

QDateTime makeDateTime(quint16 y, quint16 mo, quint16 d, quint16 h, quint16 mi, quint16 se)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, se), Qt::LocalTime);
}

void writeDateTimeFields(QDataStream &s, const QDateTime &dt)
{
    if (!dt.isValid()) {
        for (int i = 0; i < 6; ++i)
            s << quint16(0);
        return;
    }
    const QDate d = dt.date();
    const QTime t = dt.time();
    s << quint16(d.year()) << quint16(d.month()) << quint16(d.day()) << quint16(t.hour()) << quint16(t.minute())
      << quint16(t.second());
}

// Decides by signature alone. readTag() chooses its reader from the result, and tagReadFamily()
// groups tags other than lookup tables by it, so moving a signature to another kind also changes
// how the layout counts shared data.
TagKind tagKindOf(quint32 sg)
{
    switch (sg) {
    case sig("A2B0"): case sig("A2B1"): case sig("A2B2"):
    case sig("B2A0"): case sig("B2A1"): case sig("B2A2"):
    case sig("gamt"): case sig("pre0"): case sig("pre1"): case sig("pre2"):
        return TagKind::LUT;
    case sig("rTRC"): case sig("gTRC"): case sig("bTRC"): case sig("kTRC"):
        return TagKind::Curve;
    case sig("rXYZ"): case sig("gXYZ"): case sig("bXYZ"): case sig("wtpt"): case sig("bkpt"):
        return TagKind::XYZ;
    case sig("chad"): return TagKind::Matrix;
    case sig("chrm"): return TagKind::Chromaticity;
    case sig("calt"): return TagKind::DateTime;
    case sig("cprt"): case sig("desc"): case sig("dmdd"): case sig("dmnd"): case sig("vued"): case sig("targ"):
        return TagKind::Text;
    default: return TagKind::Unknown;
    }
}

bool readTagType(QDataStream &s, quint32 &type)
{
    quint32 reserved = 0;
    s >> type >> reserved;
    if (s.status() != QDataStream::Ok)
        return false;
    // The reserved word is skipped without a check, but a zero type is treated as corrupt.
    if (type == 0) {
        corrupt(s);
        CMM_WARN() << "Bad icTagBase\n";
        return false;
    }
    return true;
}

void writeTagType(QDataStream &s, quint32 type) { s << type << quint32(0); }

void reportBadType(QDataStream &s, quint32 type)
{
    corrupt(s);
    CMM_WARN() << QStringLiteral("Bad tag signature %1 found\n").arg(type, 0, 16);
}

namespace {

// out becomes the value read(c, value) reads; untouched when that fails.
template <typename T>
bool readAs(const sTagReadContext &c, TagValue &out, bool (*read)(const sTagReadContext &, T &))
{
    // The value is built in a local so that a reader failing halfway leaves out as it was. Moving
    // it in switches the variant to T.
    T v;
    if (!read(c, v))
        return false;
    out = std::move(v);
    return true;
}

// Adapts readCurveTag() to the form readAs() expects and passes the tag's end as the limit for the
// table.
bool readCurveValue(const sTagReadContext &c, sToneCurve &curve)
{
    return readCurveTag(*c.stream, curve, c.end());
}

} // namespace

bool readTag(const sTagReadContext &c, TagValue &out)
{
    switch (tagKindOf(c.signature)) {
    case TagKind::Text: return readAs(c, out, readText);
    case TagKind::XYZ: return readAs(c, out, readXYZ);
    case TagKind::Matrix: return readAs(c, out, readChad);
    case TagKind::Chromaticity: return readAs(c, out, readChrm);
    case TagKind::DateTime: return readAs(c, out, readDate);
    case TagKind::Curve: return readAs(c, out, readCurveValue);
    case TagKind::LUT: return readAs(c, out, readLUTTag);
    case TagKind::Unknown: return readAs(c, out, readUnknown);
    }
    return false;
}

// The branches here write the type header themselves, except for the unknown tag, whose bytes
// already contain one. The text and curve writers also see the profile's version, since the type
// they write depends on it.
bool writeTag(const sTagWriteContext &c, const TagValue &v)
{
    QDataStream &s = *c.stream;
    if (auto *t = std::get_if<QString>(&v))
        return writeText(c, *t);
    if (auto *x = std::get_if<sXYZ>(&v)) {
        writeTagType(s, sig("XYZ "));
        writeS15(s, x->X);
        writeS15(s, x->Y);
        writeS15(s, x->Z);
        return s.status() == QDataStream::Ok;
    }
    if (auto *m = std::get_if<sChadMatrix>(&v)) {
        writeTagType(s, sig("sf32"));
        for (float f : m->m)
            writeS15(s, f);
        return s.status() == QDataStream::Ok;
    }
    if (auto *ch = std::get_if<sChromaticity>(&v)) {
        writeTagType(s, sig("chrm"));
        s << quint16(3) << quint16(0);
        for (const sxyY *e : {&ch->red, &ch->green, &ch->blue})
            s << quint32(roundHalfAway(double(e->x) * 65536.0)) << quint32(roundHalfAway(double(e->y) * 65536.0));
        return s.status() == QDataStream::Ok;
    }
    if (auto *d = std::get_if<QDateTime>(&v)) {
        writeTagType(s, sig("dtim"));
        writeDateTimeFields(s, *d);
        return s.status() == QDataStream::Ok;
    }
    if (auto *curve = std::get_if<sToneCurve>(&v))
        return writeCurveTag(s, *curve, c.profile->version());
    if (auto *lut = std::get_if<cLUT>(&v))
        return writeLUTTag(c, *lut);
    if (auto *u = std::get_if<sUnknownTag>(&v)) {
        s.writeRawData(u->data.constData(), u->data.size());
        return s.status() == QDataStream::Ok;
    }
    return false;
}

} // namespace Orvex::CMM
