/*
 * Gives the SVG parser its bytes and turns stored values into text. nextByte walks the file
 * through a buffered window, while long values stay in the file as references that AttributeText,
 * OpenDataSource and VariantToText resolve when asked. CheckDocument must run before text is
 * decoded, since it sets the encoding that decodeUnits and VariantToText rely on. AttributeText
 * returns raw bytes without decoding them.
 */
#include "formats/svg/SvgFileStruct.h"

#include "formats/framework/FileFormatError.h"
#include "formats/svg/SvgCharacterReferences.h"
#include "formats/svg/SvgDataSource.h"

#include <QCoreApplication>
#include <QIODevice>

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

constexpr qint64 kWindow = 64 * 1024;

struct EncodingName
{
    const char* name;
    qint32 encoding;
};

// The numbers are the cases of decodeUnits and also choose the unit size in VariantToText, so all
// three places must agree.
const EncodingName kEncodings[] = {
    {"iso-8859-1", 0}, {"UTF-8", 1}, {"UTF-16", 2}, {"ISO-10646-UCS-2", 3}, {"ISO-10646-UCS-4", 4},
};

}  // namespace

SvgFileStruct::SvgFileStruct(QIODevice* device) : BaseReadWrite(device, BigEndianMark)
{
    SVG::FileDataRefTypeId();
    m_size = GetSize();
    SetPos(0);
}

SvgFileStruct::~SvgFileStruct() = default;

quint8 SvgFileStruct::nextByte()
{
    // Tests both ends of the window, so m_pos may be moved in either direction between calls.
    if (m_pos < m_bufferStart || m_pos >= m_bufferStart + m_buffer.size())
        refill();
    const quint8 c = static_cast<quint8>(m_buffer.at(static_cast<int>(m_pos - m_bufferStart)));
    ++m_pos;
    return c;
}

// The parser keeps its own window over the file so that single bytes cost no device call; the
// positioned reads of the values go to the device itself.
void SvgFileStruct::refill()
{
    // Reading past the end throws, so nextByte has no end-of-file value for callers to test.
    if (m_pos < 0 || m_pos >= m_size)
        ThrowFileFormatError("Read error!");
    m_buffer.resize(static_cast<int>(std::min(kWindow, m_size - m_pos)));
    qint64 offset = m_pos;
    const qint64 got = ReadBytesAt(m_buffer.data(), m_buffer.size(), offset);
    if (got <= 0) {
        m_buffer.clear();
        ThrowFileFormatError("Read error!");
    }
    // A short read shrinks the window to the bytes received; the next byte beyond it triggers
    // another refill.
    m_buffer.resize(static_cast<int>(got));
    m_bufferStart = m_pos;
}

std::shared_ptr<XmlData> SvgFileStruct::CheckDocument(const XmlData& document)
{
    // UTF-8 applies when there is no XML declaration or it names no encoding.
    encoding = 1;
    if (const std::shared_ptr<XmlData> declaration = document.FindChild("XMLDecl")) {
        const QVariant declared = declaration->GetAttribute("encoding");
        if (declared.isValid()) {
            const QByteArray name = AttributeText(declared);
            encoding = -1;
            for (const EncodingName& known : kEncodings) {
                // The comparison ignores case and stops at a zero byte, so a name such as "UTF-8"
                // followed by a zero and more text would match without the second test.
                if (qstricmp(name.constData(), known.name) == 0 && !name.contains('\0'))
                    encoding = known.encoding;
            }
            if (encoding < 0) {
                throw FileFormatError(
                    QCoreApplication::translate("FileFormat", "Unsupported encoding: %1")
                        .arg(QString::fromLatin1(name)));
            }
        }
    }
    std::shared_ptr<XmlData> svg = document.FindChild("svg");
    if (!svg)
        ThrowFileFormatError("Missing 'svg' section!");
    return svg;
}

QByteArray SvgFileStruct::AttributeText(const QVariant& value)
{
    if (!SVG::IsFileDataRef(value))
        return value.toByteArray();
    const SVG::FileDataRef ref = value.value<SVG::FileDataRef>();
    // Compares with the space left instead of adding offset and length, which could overflow. With
    // a size of 100, offset 90 and length 20, 20 exceeds 10 and the result is empty.
    if (ref.length <= 0 || ref.offset < 0 || ref.length > m_size - ref.offset)
        return {};
    QByteArray bytes(static_cast<int>(ref.length), Qt::Uninitialized);
    qint64 offset = ref.offset;
    // A short read gives an empty result, never a partial value.
    if (ReadBytesAt(bytes.data(), ref.length, offset) != ref.length)
        return {};
    return bytes;
}

std::unique_ptr<DataSource> SvgFileStruct::OpenDataSource(const QVariant& value)
{
    if (SVG::IsFileDataRef(value)) {
        const SVG::FileDataRef ref = value.value<SVG::FileDataRef>();
        // The source reads from this object's device, so it must not outlive that device. The
        // range is not checked here; a bad one shows when GetChar returns false.
        return std::make_unique<DataSourceFile>(Device(), ref.offset, ref.length);
    }
    if (value.canConvert<QByteArray>())
        return std::make_unique<DataSourceMem>(value.toByteArray());
    ThrowFileFormatError("Read error!");
}

QString SvgFileStruct::decodeUnits(const QByteArray& bytes) const
{
    switch (encoding) {
    case 0:
        return QString::fromLatin1(bytes);
    case 1:
        return QString::fromUtf8(bytes);
    case 2:
    case 3:
        // The division drops an incomplete last unit: 5 bytes make 2 units.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    case 4:
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(bytes.constData()), bytes.size() / 4);
    default:
        return {};
    }
}

QString SvgFileStruct::NameText(const QByteArray& id)
{
    // Decoding to characters comes first, because in a 16-bit or 32-bit encoding the '&' and
    // digits of a reference are not single bytes.
    return SVG::decodeCharacterReferences(VariantToText(QVariant(id)));
}

QString SvgFileStruct::VariantToText(const QVariant& value)
{
    if (SVG::IsFileDataRef(value)) {
        const SVG::FileDataRef ref = value.value<SVG::FileDataRef>();
        const qint64 unit = encoding == 4 ? 4 : (encoding == 2 || encoding == 3) ? 2 : 1;
        // Counts whole units, so a length of 10 in a 32-bit encoding gives 2. The check below only
        // compares with the file size; a range running past the end shows as a short read and
        // falls back to toString().
        const qint64 count = ref.length / unit;
        if (encoding < 0 || encoding > 4 || ref.offset < 0 || count < 0 || count * unit > m_size)
            return value.toString();
        qint64 offset = ref.offset;
        if (unit == 1) {
            QByteArray bytes(static_cast<int>(count), Qt::Uninitialized);
            if (ReadBytesAt(bytes.data(), count, offset) != count)
                return value.toString();
            return decodeUnits(bytes);
        }
        if (unit == 2) {
            std::vector<quint16> units(static_cast<size_t>(count));
            if (ReadU16ArrayAt(units.data(), static_cast<qint32>(count), offset) != count)
                return value.toString();
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(units.data()), static_cast<int>(count));
        }
        std::vector<quint32> units(static_cast<size_t>(count));
        if (ReadU32ArrayAt(units.data(), static_cast<qint32>(count), offset) != count)
            return value.toString();
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(units.data()), static_cast<int>(count));
    }
    if (value.userType() == QMetaType::QByteArray) {
        // With an unknown encoding decodeUnits would return an empty string, so the value's own
        // conversion is used instead.
        if (encoding < 0 || encoding > 4)
            return value.toString();
        return decodeUnits(value.toByteArray());
    }
    return value.toString();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
