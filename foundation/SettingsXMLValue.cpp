// The value encoding of the XML settings format: one attribute text per value.

#include "foundation/SettingsXML.h"
#include "foundation/XmlText.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QtEndian>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstring>

namespace Orvex {

namespace {

// Prints with six decimals and trims trailing zeros, but keeps at least one digit after the point:
// 2.5 goes from "2.500000" to "2.5", and 3 from "3.000000" to "3.0". That remaining ".0" is what
// makes classifyValue report a real (4) and not an integer (3) on the way back.
QString formatReal(double value)
{
    QString text = QString::number(value, 'f', 6);
    if (!text.contains(QLatin1Char('.')))
        return text; // inf, nan
    int last = text.size() - 1;
    while (last > 0 && text.at(last) == QLatin1Char('0'))
        --last;
    if (text.at(last) == QLatin1Char('.'))
        return text.left(last + 1) + QLatin1Char('0');
    return text.left(last + 1);
}

// Fallback for values without a readable text form: the streamed variant in Base64, whose alphabet
// holds nothing XML would need to escape. The stream version here must equal the one in
// variantReadable and decodeValue, because both type ids and layouts depend on it.
QString variantForm(const QVariant& value)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_0);
        stream << value;
    }
    return QStringLiteral("@Variant(") + QString::fromLatin1(bytes.toBase64()) + QLatin1Char(')');
}

// Qt's variant reading recurses without bound (nested lists: a deep enough file overflows the
// stack), reserves what a damaged count asks for before reading a list, and the types that hold
// a pixmap end a process that has no QGuiApplication: a dry read over the same bytes checks.
constexpr int kMaxVariantDepth = 64;

// Asks by class name, so this code needs no QtGui header; subclasses such as QApplication also
// match. Without an application object the answer is false.
bool guiApplication()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->inherits("QGuiApplication");
}

// The type id a Qt 4 stream stores, as the reader maps it.
int streamTypeId(quint32 stored)
{
    // Stored 127 announces a user type, whose name follows in the stream. The other ranges are
    // shifts: 128 becomes 31, 76 becomes 75, and ids up to 74 pass unchanged.
    if (stored == 127)
        return QMetaType::User;
    if (stored >= 128)
        return int(stored - 97);
    if (stored == 75)
        return QMetaType::QSizePolicy;
    if (stored > 75 && stored <= 86)
        return int(stored - 1);
    return int(stored);
}

// The types whose stream form can carry a pixmap (a brush's texture, an icon's images).
bool holdsPixmap(int type)
{
    switch (type) {
    case QMetaType::QPixmap:
    case QMetaType::QBitmap:
    case QMetaType::QIcon:
    case QMetaType::QCursor:
    case QMetaType::QBrush:
    case QMetaType::QPen:
    case QMetaType::QPalette:
    case QMetaType::QTextFormat:
        return true;
    default:
        return false;
    }
}

// For the types stored as a count and then the elements: the least bytes of 8 elements.
int leastBytesOfEight(int type)
{
    // Counting per eight elements keeps the figure whole for bit arrays, where eight bits fill one
    // byte. A string or byte array needs at least its 4-byte length (8 x 4 = 32), an integer point
    // 8 bytes (64) and a real point 16 (128). Zero means the type gets no count check.
    switch (type) {
    case QMetaType::QBitArray: return 1;
    case QMetaType::QStringList:
    case QMetaType::QByteArrayList: return 32;
    case QMetaType::QPolygon: return 64;
    case QMetaType::QPolygonF: return 128;
    default: return 0;
    }
}

// False when the count ahead asks for more elements than the bytes left can hold.
bool countFits(QDataStream& stream, int type)
{
    const int least = leastBytesOfEight(type);
    if (least == 0)
        return true;
    QIODevice* device = stream.device();
    quint32 count = 0;
    // Peeking leaves the count in the stream, since QMetaType::load has to read it again.
    if (device->peek(reinterpret_cast<char*>(&count), 4) != 4)
        return false;
    count = qFromBigEndian(count);
    // bytesAvailable still includes the peeked count, hence the minus 4. Both sides are scaled by
    // eight: a string list claiming 1000 entries with 100 bytes behind the count gives 32000
    // against 800 and is refused. The 64-bit product cannot overflow even for the largest count.
    return quint64(count) * quint64(least) <= quint64(device->bytesAvailable() - 4) * 8u;
}

bool isVariantContainer(int type)
{
    return type == QMetaType::QVariantList || type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
}

// Walks one variant and consumes exactly its bytes, so that the next element of an enclosing
// container starts at the right place. Containers recurse here under the depth limit and
// everything else is loaded into a throwaway value. False means the bytes must not be given to
// Qt's own variant reader.
bool dryReadVariant(QDataStream& stream, int depth, bool gui)
{
    quint32 stored = 0;
    stream >> stored;
    int type = streamTypeId(stored);
    if (type == QMetaType::User) {
        QByteArray name;
        stream >> name;
        // The name must already be registered in this process; an unknown one ends the check, as
        // its payload length cannot be known.
        type = QMetaType::type(name.constData());
        if (type == QMetaType::UnknownType)
            return false;
    }
    // an id that names no type is no value (QMetaType::load must never see one)
    if (type != QMetaType::UnknownType && !QMetaType::isRegistered(type))
        return false;
    // This has to come before the leaf is constructed, because merely creating a pixmap without a
    // GUI application is fatal. The outermost value has depth 0, so 64 levels of nesting pass and
    // the 65th is refused.
    if (stream.status() != QDataStream::Ok || depth > kMaxVariantDepth ||
        (!gui && holdsPixmap(type)))
        return false;
    if (isVariantContainer(type)) {
        quint32 count = 0;
        stream >> count;
        // Nothing is reserved from the count, so an absurdly large one costs no memory: the loop
        // ends once the stream runs out.
        for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
            // Maps and hashes store a string key ahead of each value; lists store the values
            // alone.
            if (type != QMetaType::QVariantList) {
                QString key;
                stream >> key;
            }
            if (!dryReadVariant(stream, depth + 1, gui))
                return false;
        }
        return stream.status() == QDataStream::Ok;
    }
    if (type == QMetaType::UnknownType) {
        QString placeholder; // what an invalid variant carries in this version
        stream >> placeholder;
        return stream.status() == QDataStream::Ok;
    }
    if (!countFits(stream, type))
        return false;
    // A null copy pointer gives a default-constructed value of that type, which load then fills in
    // place.
    QVariant leaf(type, nullptr);
    return leaf.isValid() && QMetaType::load(stream, type, leaf.data()) && stream.status() == QDataStream::Ok;
}

// Uses a stream of its own, so the caller starts its real read from the first byte.
bool variantReadable(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_4_0);
    return dryReadVariant(stream, 0, guiApplication());
}

QString fourCharString(quint32 code)
{
    const QByteArray bytes = SettingsXML::fourCharText(code);
    // Stops at the first zero byte, so the padding of a short code stays out of the text: the
    // bytes 'a', 'b', 0, 0 give "ab".
    return QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), 4)));
}

} // namespace

// Without a registered comparator QVariant compares user types byte by byte, padding included.
int SettingsXML::enumeratedTypeId()
{
    static const int id = [] {
        const int type = qRegisterMetaType<AdobeEnumerated>("AdobeEnumerated");
        QMetaType::registerEqualsComparator<AdobeEnumerated>();
        return type;
    }();
    return id;
}

// The comparator matters here because a uint followed by a double usually leaves padding bytes
// between them.
int SettingsXML::unitFloatTypeId()
{
    static const int id = [] {
        const int type = qRegisterMetaType<AdobeUntF>("AdobeUntF");
        QMetaType::registerEqualsComparator<AdobeUntF>();
        return type;
    }();
    return id;
}

// Packs the first four bytes with the first one most significant. Shorter text is filled with
// zeros at the end, so "ab" gives 0x61620000, and bytes after the fourth are ignored.
quint32 SettingsXML::fourCharCode(const QByteArray& text)
{
    quint32 code = 0;
    for (int i = 0; i < 4; ++i) {
        const qint32 c = i < text.size() ? qint32(static_cast<signed char>(text.at(i))) : 0;
        code = code * 256u + quint32(c);
    }
    return code;
}

// The result has four bytes at any time, trailing zeros included; fourCharString cuts those off
// for display in the text form.
QByteArray SettingsXML::fourCharText(quint32 code)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(code >> 24);
    bytes[1] = char(code >> 16);
    bytes[2] = char(code >> 8);
    bytes[3] = char(code);
    return bytes;
}

// The text alone carries the type, so each form written here has to match what classifyValue
// recognises and decodeValue parses. Plain scalars have no type tag: a string "12" therefore comes
// back as an int.
QString SettingsXML::encodeValue(const QVariant& value)
{
    if (!value.isValid())
        return QStringLiteral("@Invalid()");
    const int type = value.userType();
    QString text;
    if (type == enumeratedTypeId()) {
        const auto pair = value.value<AdobeEnumerated>();
        text = QStringLiteral("@Enum(") + fourCharString(pair.first) + QLatin1Char(' ') +
               fourCharString(pair.second) + QLatin1Char(')');
    } else if (type == unitFloatTypeId()) {
        const auto pair = value.value<AdobeUntF>();
        text = QStringLiteral("@UntF(") + fourCharString(pair.first) + QLatin1Char(' ') +
               QString::number(pair.second, 'f', 1) + QLatin1Char(')');
    } else if (type >= QMetaType::User) {
        return QString();
    } else {
        switch (type) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::QString:
        case QMetaType::QKeySequence:
            text = value.toString();
            // A leading "@" would look like one of the tagged forms, so it is doubled: "@home" is
            // stored as "@@home", classified as 12, and loses the extra character again in
            // decodeValue.
            if (text.startsWith(QLatin1Char('@')))
                text.prepend(QLatin1Char('@'));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            text = formatReal(value.toDouble());
            break;
        case QMetaType::QRect: {
            const QRect r = value.toRect();
            text = QStringLiteral("@Rect(%1 %2 %3 %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            break;
        }
        case QMetaType::QSize: {
            const QSize s = value.toSize();
            text = QStringLiteral("@Size(%1 %2)").arg(s.width()).arg(s.height());
            break;
        }
        case QMetaType::QPoint: {
            const QPoint p = value.toPoint();
            text = QStringLiteral("@Point(%1 %2)").arg(p.x()).arg(p.y());
            break;
        }
        default:
            return variantForm(value);
        }
    }
    // The fallback streams the original value, not the text built above, so a doubled "@" does not
    // end up in it.
    return isXmlText(text) ? text : variantForm(value);
}

// Scans the text once and returns the code decodeValue switches on: 1 true, 2 false, 3 integer, 4
// real, 5 plain text, 6 to 11 the tagged forms, 12 a doubled "@", and 0 for empty or unmatched
// text, which is also kept as text.
int SettingsXML::classifyValue(const QString& text)
{
    if (text.isEmpty())
        return 0;
    // The order is shared three ways: with the letters table, with the codes 6 to 11 returned as 6
    // + k, and with the case labels in decodeValue. The tagged forms must stay ahead of True,
    // because the fill below stops there.
    enum { Rect, Size, Point, Enum, UntF, Variant, True, False, CandidateCount };
    // letters expected at positions 1, 2, ...
    static const char* const letters[CandidateCount] = {"Rect", "Size", "Point", "Enum",
                                                        "UntF", "Variant", "rue", "alse"};
    bool candidate[CandidateCount] = {};
    int digits = 0, minus = 0, dots = 0, ats = 0, words = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u > 127 && c.isLetter());
        // Counting these signs as word characters keeps text such as "#112233" from passing as a
        // number.
        if (letter || u == '#' || u == '%' || u == '_')
            ++words;
        else if (u >= '0' && u <= '9')
            ++digits;
        else if (u == '-')
            ++minus;
        else if (u == '.')
            ++dots;
        else if (u == '@')
            ++ats;

        if (i == 0) {
            if (u == '@')
                std::fill(candidate, candidate + True, true);
            else if (u == 't')
                candidate[True] = true;
            else if (u == 'f')
                candidate[False] = true;
        } else if (i <= 8 && letter) {
            // a letter must be the candidate's own, and none may follow its last one;
            // letters further on (the arguments) do not count
            for (int k = 0; k < CandidateCount; ++k) {
                const std::size_t length = std::strlen(letters[k]);
                const std::size_t at = std::size_t(i);
                if (candidate[k] && (at == length + 1 || (at <= length && letters[k][i - 1] != u)))
                    candidate[k] = false;
            }
        }
    }
    if (text.endsWith(QLatin1Char(')'))) {
        for (int k = Rect; k <= Variant; ++k) {
            if (candidate[k])
                return 6 + k;
        }
    }
    if (candidate[True])
        return 1;
    if (candidate[False])
        return 2;
    // Has to precede the number test: "@@5" holds a digit and no word character, and would
    // otherwise count as an integer.
    if (ats == 2)
        return 12;
    if (digits > 0 && words == 0) {
        // Text like "1-2-3" or "1.2.3" has digits only by appearance and stays text; "-5" is an
        // integer and "-5.0" a real.
        if (minus > 1)
            return 0;
        return dots == 0 ? 3 : dots == 1 ? 4 : 0;
    }
    return words > 0 ? 5 : 0;
}

// Each space or ")" closes an argument, so from must point just behind the "(". From 6, "@Rect(1 2
// 3 4)" gives four entries. Two spaces in a row produce an empty entry, which changes the number
// the callers compare.
QStringList SettingsXML::splitArgs(const QString& text, int from)
{
    QStringList args;
    QString current;
    for (int i = qMax(0, from); i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ')) {
            args << current;
            current.clear();
        } else if (c == QLatin1Char(')')) {
            args << current;
        } else {
            current += c;
        }
    }
    return args;
}

// The start offsets equal the prefix lengths, 6 for "@Rect(" and 7 for "@Point(". A tagged text
// with the wrong number of arguments is returned unchanged as a string: "@Size(10)" stays
// "@Size(10)".
QVariant SettingsXML::decodeValue(const QString& text)
{
    switch (classifyValue(text)) {
    case 1:
        return true;
    case 2:
        return false;
    case 3:
        return text.toInt();
    case 4:
        return text.toDouble();
    case 6: {
        const QStringList a = splitArgs(text, 6);
        if (a.size() == 4)
            return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
        return text;
    }
    case 7: {
        const QStringList a = splitArgs(text, 6);
        if (a.size() == 2)
            return QSize(a[0].toInt(), a[1].toInt());
        return text;
    }
    case 8: {
        const QStringList a = splitArgs(text, 7);
        if (a.size() == 2)
            return QPoint(a[0].toInt(), a[1].toInt());
        return text;
    }
    case 9: {
        const QStringList a = splitArgs(text, 6);
        if (a.size() == 2) {
            // Called for its side effect: the comparator is then registered before the first such
            // value exists, even if nothing has been encoded yet.
            enumeratedTypeId();
            return QVariant::fromValue(
                AdobeEnumerated(fourCharCode(a[0].toLatin1()), fourCharCode(a[1].toLatin1())));
        }
        return text;
    }
    case 10: {
        const QStringList a = splitArgs(text, 6);
        if (a.size() == 2) {
            unitFloatTypeId();
            return QVariant::fromValue(AdobeUntF(fourCharCode(a[0].toLatin1()), a[1].toDouble()));
        }
        return text;
    }
    case 11: {
        // the decoder skips characters outside the alphabet, the closing ")" included
        const QByteArray bytes = QByteArray::fromBase64(text.mid(9).toLatin1());
        try {
            // The real read below may only run after this dry pass, since it applies neither the
            // depth limit nor the count check.
            if (!variantReadable(bytes))
                return text;
            QDataStream stream(bytes);
            stream.setVersion(QDataStream::Qt_4_0);
            QVariant value;
            stream >> value;
            if (stream.status() == QDataStream::Ok)
                return value;
        } catch (...) {
            // a damaged length can ask for more memory than exists
        }
        return text;
    }
    case 12:
        return text.mid(1);
    default:
        return text;
    }
}

QString SettingsXML::unescapeName(const QString& name)
{
    QString result = name;
    return result.replace(QLatin1String("_-_"), QLatin1String(":"));
}

// "@" and braces are not allowed in XML names, so no element or attribute name can be equal to the
// marker. The reference stays valid because the string is static.
const QString& SettingsXML::nilMarker()
{
    static const QString marker = QStringLiteral("@{nil}@");
    return marker;
}

} // namespace Orvex
