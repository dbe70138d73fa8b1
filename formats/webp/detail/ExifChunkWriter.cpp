#include "formats/webp/detail/ExifChunk.h"

#include "formats/framework/FormatLog.h"
#include "formats/framework/TagsFileStruct.h"
#include "formats/webp/detail/ExifChunkTags.h"
#include "foundation/RationalApprox.h"

#include <QDateTime>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

struct Entry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value;  // up to 4 bytes in place; filled with the offset of an out-of-line value
};

struct OutOfLine
{
    quint16 tag;
    QByteArray bytes;  // at most 65535
};

struct Directory
{
    std::vector<Entry> entries;
    std::vector<OutOfLine> values;
};

void appendLE(QByteArray& out, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// The property names a row is found under besides its own, by section.
const char* aliasOf(quint16 tag, bool stdSection)
{
    if (tag == 0x8827)
        return "ISOSpeedRatings";
    if (!stdSection)
        return nullptr;
    switch (tag) {
    case 0x0100: return "Width";
    case 0x0101: return "Height";
    case 0x013B: return "Author";
    case 0x9003: return "CreationDate";
    case 0x9286: return "Comment";
    default: return nullptr;
    }
}

// The first section that holds the row's name (or its alias), itself or below it, gives the
// value, read from that section itself.
QVariant findValue(const MetaData::ptr_t& metadata, const ExifTagRow& row, int flags)
{
    const char* sources[] = {(flags & ExifFromStd) ? "/STD" : nullptr, "/EXIF",
                             (flags & ExifFromIptc) ? "/IPTC" : nullptr, (flags & ExifFromXmp) ? "/XMP" : nullptr};
    for (const char* path : sources) {
        if (!path)
            continue;
        const MetaDataSection::ptr_t& section = metadata->GetSection(path);
        if (!section)
            continue;
        for (const char* name : {row.name, aliasOf(row.tag, path[1] == 'S')}) {
            if (!name)
                continue;
            QStringList found;
            section->FindValuePaths(name, found, false);
            if (!found.isEmpty())
                return section->GetValue(name);
        }
    }
    return QVariant();
}

// x as numerator and denominator, each 32 bits: the integer part exact, the fraction within a
// denominator of at most 10000. A value outside the type's range is held at its end.
void appendRational(QByteArray& out, double x, bool isSigned)
{
    if (!isSigned)
        x = std::fabs(x);
    const bool negative = x < 0;
    double a = std::isnan(x) ? 0.0 : std::fabs(x);
    a = std::min(a, isSigned ? 2147483647.0 : 4294967295.0);
    const qint64 i = qint64(a);
    const double f = a - double(i);
    qint64 numerator = i, denominator = 1;
    if (f != 0) {
        const qint64 maxDenominator = std::min<qint64>(2147483647 / (i + 1), 10000);
        int64_t p = 0, q = 1;
        RationalApproximation(f, maxDenominator, &p, &q);
        numerator = i * q + p;
        denominator = q;
    }
    if (negative)
        numerator = -numerator;
    appendLE(out, quint64(numerator) & 0xFFFFFFFFu, 4);
    appendLE(out, quint64(denominator), 4);
}

// The row's numeric elements in its type; false for a type no element is written in.
bool numericData(const ExifTagRow& row, const QVariantList& elements, QByteArray& out)
{
    for (const QVariant& e : elements) {
        switch (row.type) {
        case ExifType::BYTE: appendLE(out, e.toULongLong(), 1); break;
        case ExifType::SHORT: appendLE(out, e.toULongLong(), 2); break;
        case ExifType::LONG: appendLE(out, e.toULongLong(), 4); break;
        case ExifType::SBYTE: appendLE(out, quint64(e.toLongLong()), 1); break;
        case ExifType::SSHORT: appendLE(out, quint64(e.toLongLong()), 2); break;
        case ExifType::SLONG: appendLE(out, quint64(e.toLongLong()), 4); break;
        case ExifType::RATIONAL: appendRational(out, e.toDouble(), false); break;
        case ExifType::SRATIONAL: appendRational(out, e.toDouble(), true); break;
        case ExifType::FLOAT: {
            const float f = e.toFloat();
            quint32 bits;
            memcpy(&bits, &f, 4);
            appendLE(out, bits, 4);
            break;
        }
        case ExifType::DOUBLE: {
            const double d = e.toDouble();
            quint64 bits;
            memcpy(&bits, &d, 8);
            appendLE(out, bits, 8);
            break;
        }
        default: return false;
        }
    }
    return true;
}

class ChunkBuilder
{
public:
    explicit ChunkBuilder(QString& errorText) : errors_(errorText) {}

    void row(const ExifTagRow& row, const QVariant& value);
    QByteArray layout();

private:
    void report(const char* text)
    {
        qCCritical(lcFileFormat, "%s", text);
        errors_ += QString::fromLatin1(text);
    }
    void add(const ExifTagRow& row, const QByteArray& data);

    Directory ifd0_, exif_;
    QString& errors_;
};

void ChunkBuilder::row(const ExifTagRow& row, const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return;
    if (row.type == ExifType::ASCII) {
        // A date is text in the EXIF form, as readers parse it.
        const QString text = value.type() == QVariant::DateTime
                                 ? value.toDateTime().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"))
                                 : value.toString();
        add(row, text.toLatin1() + '\0');
        return;
    }
    if (row.type == ExifType::UNDEFINED) {
        // a comment held as text needs its character code; the block is little-endian
        const bool comment = row.tag == 0x9286 && value.type() == QVariant::String;
        add(row, comment ? TagsFileStruct::UserCommentBytes(value.toString(), false) : value.toByteArray());
        return;
    }
    const QVariantList elements = ExifElementList(value);
    if (elements.isEmpty())
        return;
    QByteArray data;
    if (!numericData(row, elements, data)) {
        report("Error tag data.\n");
        return;
    }
    add(row, data);
}

void ChunkBuilder::add(const ExifTagRow& row, const QByteArray& data)
{
    Directory* dir = row.directory == ExifDirectory::Ifd0 ? &ifd0_ : row.directory == ExifDirectory::Exif ? &exif_ : nullptr;
    if (!dir) {
        report("Error tag dir.\n");
        return;
    }
    if (data.size() > 65535) {
        // an out-of-line value keeps a 16-bit length
        report("Error tag data.\n");
        return;
    }
    const quint16 type = quint16(row.type);
    Entry e{row.tag, type, quint32(data.size() / ExifElementSize(type)), QByteArray(4, '\0')};
    if (data.size() <= 4)
        memcpy(e.value.data(), data.constData(), size_t(data.size()));
    else
        dir->values.push_back({row.tag, data});
    dir->entries.push_back(e);
}

void writeDirectory(QByteArray& out, const Directory& dir)
{
    const qint64 valuesAt = out.size() + 2 + 12 * qint64(dir.entries.size()) + 4;
    std::vector<Entry> entries = dir.entries;
    qint64 at = valuesAt;
    for (const OutOfLine& v : dir.values) {
        for (Entry& e : entries)
            if (e.tag == v.tag) {
                e.value.clear();
                appendLE(e.value, quint64(at), 4);
                break;
            }
        at += v.bytes.size();
    }
    appendLE(out, entries.size(), 2);
    for (const Entry& e : entries) {
        appendLE(out, e.tag, 2);
        appendLE(out, e.type, 2);
        appendLE(out, e.count, 4);
        out.append(e.value);
    }
    appendLE(out, 0, 4);
    for (const OutOfLine& v : dir.values)
        out.append(v.bytes);
}

QByteArray ChunkBuilder::layout()
{
    qint64 ifd0Values = 0;
    for (const OutOfLine& v : ifd0_.values)
        ifd0Values += v.bytes.size();
    // The Exif directory follows IFD0's entries, its link and its values.
    const qint64 exifAt = 14 + 12 * qint64(ifd0_.entries.size() + 1) + ifd0Values;
    Entry pointer{0x8769, quint16(ExifType::LONG), 1, QByteArray()};
    appendLE(pointer.value, quint64(exifAt), 4);
    ifd0_.entries.push_back(pointer);
    QByteArray block("II");
    appendLE(block, 42, 2);
    appendLE(block, 8, 4);
    writeDirectory(block, ifd0_);
    writeDirectory(block, exif_);
    return block;
}

}  // namespace

void BuildExifChunk(const MetaData::ptr_t& metadata, QByteArray& block, QString& errorText, int flags)
{
    errorText.clear();
    ChunkBuilder builder(errorText);
    for (int i = 0; metadata && i < ExifChunkTags.count; ++i) {
        const ExifTagRow& row = ExifChunkTags.rows[i];
        builder.row(row, findValue(metadata, row, flags));
    }
    block = builder.layout();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
