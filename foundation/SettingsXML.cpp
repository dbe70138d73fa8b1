#include "foundation/SettingsXML.h"

#include "foundation/LogCategories.h"
#include "foundation/platform/OpenWithoutWaiting.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Orvex {

namespace {

struct XmlElementFrame
{
    int kind;  // 0 group, 1 item, 2 array, 3 aitem, 4 any other
    QString name;
    bool hasContent;
    int pathLength;  // of the element path before this frame's name was added
};

// Every key repeats the names of its enclosing groups: a document of a few hundred kilobytes, a
// long or deeply nested group name over many items, would otherwise store gigabytes of keys.
// The budget grows with the entries' own text (names and values, as the writer puts them out),
// so that a large presets file the writer made reads back whole (a fixed budget refused files
// of some 10 MB, and the next save then kept only what was read); a key may be some sixteen
// times its entry's text, where written keys are a few times it. Counting entries, not
// document bytes, keeps what was read writable and readable again.
constexpr qint64 kMinKeyCharacters = qint64(1) << 22;
constexpr qint64 kKeyCharactersPerEntryCharacter = 16;
// "<item" ... "=\"" ... "\"/>" around an entry's name and value
constexpr int kEntryMarkup = 12;
// The writer indents each level by four spaces, so a document of a few thousand nested groups
// would be written as hundreds of megabytes.
constexpr int kMaxGroupDepth = 256;

QString& threadLastError()
{
    static thread_local QString error;
    return error;
}

void setLastError(const QString& text)
{
    QString& error = threadLastError();
    if (error != text)
        error = text;
}

bool isNameStart(uint c)
{
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(uint c)
{
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// toUcs4 turns a lone surrogate into U+FFFD, which would hide it from the checks below; the
// writer's encoder then loses the text after it, and the document no longer reads.
bool hasLoneSurrogate(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return true;
    }
    return false;
}

// An XML name without ":" (the reader treats ":" as a namespace prefix).
bool isXmlName(const QString& name)
{
    if (hasLoneSurrogate(name))
        return false;
    const QVector<uint> ucs4 = name.toUcs4();
    if (ucs4.isEmpty() || !isNameStart(ucs4.front()))
        return false;
    for (uint c : ucs4) {
        if (!isNameChar(c) || (c >= 0xD800 && c <= 0xDFFF))
            return false;
    }
    return true;
}

// Text that the writer puts out unchanged.
bool isXmlAttributeText(const QString& text)
{
    if (hasLoneSurrogate(text))
        return false;
    for (uint c : text.toUcs4()) {
        if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || (c >= 0xD800 && c <= 0xDFFF) ||
            c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}

QString escapeName(QString name)
{
    return name.replace(QLatin1Char(':'), QLatin1String("_-_"));
}

} // namespace

SettingsXML::SettingsXML(const QString& fileName, bool load) : fileName_(fileName)
{
    if (load)
        loadFile(fileName);
}

SettingsXML::SettingsXML(QByteArray* bytes, bool load) : bytes_(bytes)
{
    if (load)
        loadBuffer(bytes);
}

SettingsXML::~SettingsXML()
{
    sync();
}

int SettingsXML::status() const
{
    return status_;
}

QString SettingsXML::lastError()
{
    return threadLastError();
}

QString SettingsXML::describeTarget() const
{
    return bytes_ ? QString::number(quintptr(bytes_)) : fileName_;
}

void SettingsXML::warn(const char* operation, const QString& text) const
{
    if (!kernelLogCategory().isWarningEnabled() || text.isEmpty())
        return;
    const QString message = QStringLiteral("SettingsXML::%1(%2): %3")
                                .arg(QLatin1String(operation), describeTarget(), text);
    qCWarning(kernelLogCategory, "%s", qUtf8Printable(message));
}

bool SettingsXML::loadFile(const QString& fileName)
{
    status_ = 1;
    fileName_ = fileName;
    bytes_ = nullptr;
    QFile file;
    switch (Platform::openDocumentForReading(fileName, file)) {
    case Platform::DocumentOpen::Opened:
        if (read(&file))
            status_ = 0;
        break;
    case Platform::DocumentOpen::NotRegular:
        setLastError(QStringLiteral("can't open the file: not a regular file"));
        break;
    case Platform::DocumentOpen::Failed:
        setLastError(QStringLiteral("can't open the file: ") + QString::fromLocal8Bit(std::strerror(errno)));
        break;
    case Platform::DocumentOpen::Missing:
        // a file not written yet is no error worth a warning
        setLastError(QString());
        break;
    }
    changed_ = false;
    if (status_ != 0)
        warn("load", lastError());
    return status_ == 0;
}

bool SettingsXML::loadBuffer(QByteArray* bytes)
{
    status_ = 1;
    fileName_.clear();
    bytes_ = bytes;
    if (bytes) {
        QBuffer buffer(bytes);
        if (buffer.open(QIODevice::ReadOnly) && read(&buffer))
            status_ = 0;
    } else {
        setLastError(QString());
    }
    changed_ = false;
    if (status_ != 0)
        warn("load", lastError());
    return status_ == 0;
}

bool SettingsXML::read(QIODevice* device)
{
    QXmlStreamReader reader(device);
    std::vector<XmlElementFrame> stack;
    int expectedElements = 0;
    // the names of the stack's group and array frames, each followed by "/", kept as frames come
    // and go: joining them again for every element took time of the depth times the elements
    QString path;
    qint64 keyCharacters = 0;
    qint64 entryCharacters = 0;
    int groupDepth = 0;

    auto store = [&](const QString& key, const QVariant& value, qint64 entryText) {
        keyCharacters += key.size();
        entryCharacters += entryText + kEntryMarkup;
        if (keyCharacters > std::max(kMinKeyCharacters, kKeyCharactersPerEntryCharacter * entryCharacters))
            reader.raiseError(QStringLiteral("Keys Too Long"));
        else
            setValue(key, value);
    };
    // The frames with content are always the bottom ones (a frame pushed later starts without),
    // so the marking stops at the first frame already marked.
    auto markEnclosing = [&stack] {
        for (std::size_t i = stack.size() - 1; i-- > 0 && !stack[i].hasContent;)
            stack[i].hasContent = true;
    };

    static const QLatin1String kinds[] = {QLatin1String("group"), QLatin1String("item"),
                                          QLatin1String("array"), QLatin1String("aitem")};

    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringRef elementName = reader.name();
            int kind = 4;
            for (int k = 0; k < 4; ++k) {
                if (elementName.compare(kinds[k], Qt::CaseInsensitive) == 0)
                    kind = k;
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            QString frameName = elementName.toString();
            if (kind != 4 && attributes.isEmpty()) {
                reader.raiseError(QStringLiteral("Expectied Attributes"));
                continue;
            }
            switch (kind) {
            case 0:
                frameName = attributes.value(QLatin1String("name")).toString();
                if (frameName.isEmpty())
                    reader.raiseError(QStringLiteral("Expectied Group Name"));
                break;
            case 1:
                store(path + unescapeName(attributes[0].qualifiedName().toString()),
                      decodeValue(attributes[0].value().toString()),
                      attributes[0].qualifiedName().size() + attributes[0].value().size());
                break;
            case 2: {
                frameName = attributes.value(QLatin1String("name")).toString();
                if (frameName.isEmpty()) {
                    reader.raiseError(QStringLiteral("Expectied Array Name"));
                    break;
                }
                const int size = attributes.value(QLatin1String("size")).toInt();
                if (size < 1 || expectedElements > 0)
                    reader.raiseError(QStringLiteral("Invalid Array Size"));
                else
                    expectedElements = size;
                break;
            }
            case 3:
                if (attributes.size() == 2 && expectedElements > 0) {
                    const QStringRef index = attributes.value(QLatin1String("idx"));
                    store(path + index.toString() + QLatin1Char('/') +
                              unescapeName(attributes[1].qualifiedName().toString()),
                          decodeValue(attributes[1].value().toString()),
                          index.size() + attributes[1].qualifiedName().size() + attributes[1].value().size());
                    --expectedElements;
                } else {
                    reader.raiseError(QStringLiteral("Invalid Array item"));
                }
                break;
            default:
                break;
            }
            if ((kind == 0 || kind == 2) && ++groupDepth > kMaxGroupDepth)
                reader.raiseError(QStringLiteral("Groups Nested Too Deep"));
            stack.push_back({kind, frameName, false, path.size()});
            if (kind == 0 || kind == 2)
                path += frameName + QLatin1Char('/');
        } else if (reader.isEndElement() && !stack.empty()) {
            const XmlElementFrame& top = stack.back();
            if (top.kind == 1) {
                if (stack.size() >= 2 && stack[stack.size() - 2].kind == 0)
                    markEnclosing();
            } else if (top.kind == 0 && !top.hasContent) {
                store(path + nilMarker(), QString(QLatin1String("")), top.name.size());
                markEnclosing();
            }
            path.truncate(top.pathLength);
            if (top.kind == 0 || top.kind == 2)
                --groupDepth;
            stack.pop_back();
        }
    }

    if (reader.hasError()) {
        setLastError(QStringLiteral("Error[%1]: %2 (L: %3, C: %4)")
                         .arg(int(reader.error()))
                         .arg(reader.errorString())
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber()));
        return false;
    }
    setLastError(QString());
    return true;
}

bool SettingsXML::write(QIODevice* device) const
{
    if (!device || !device->isOpen() || !(device->openMode() & QIODevice::WriteOnly))
        return false;
    QXmlStreamWriter writer(device);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("Orvex"));
    writeItems(writer);
    writer.writeEndElement();
    writer.writeEndDocument();
    return !writer.hasError();
}

void SettingsXML::writeItems(QXmlStreamWriter& writer) const
{
    QStringList openGroups;
    bool itemOpen = false;
    for (auto it = entries().constBegin(); it != entries().constEnd(); ++it) {
        QStringList parts = it.key().split(QLatin1Char('/'));
        const QString itemName = parts.takeLast();
        const bool marker = itemName == nilMarker();

        // one bad key must not make the whole document unreadable
        bool writable = marker || isXmlName(escapeName(itemName));
        // deeper groups than the reader takes would end the next read of the file there
        writable = writable && parts.size() <= kMaxGroupDepth;
        for (const QString& part : parts)
            writable = writable && !part.isEmpty() && isXmlAttributeText(part);
        if (!writable) {
            if (kernelLogCategory().isWarningEnabled())
                qCWarning(kernelLogCategory, "SettingsXML::sync(%s): key \"%s\" can't be stored, skipped",
                          qUtf8Printable(describeTarget()), qUtf8Printable(it.key()));
            continue;
        }

        if (itemOpen) {
            writer.writeEndElement();
            itemOpen = false;
        }
        int common = 0;
        while (common < openGroups.size() && common < parts.size() && openGroups[common] == parts[common])
            ++common;
        while (openGroups.size() > common) {
            writer.writeEndElement();
            openGroups.removeLast();
        }
        for (int i = common; i < parts.size(); ++i) {
            writer.writeStartElement(QStringLiteral("group"));
            writer.writeAttribute(QStringLiteral("name"), parts[i]);
            openGroups << parts[i];
        }
        if (!marker) {
            writer.writeStartElement(QStringLiteral("item"));
            writer.writeAttribute(escapeName(itemName), encodeValue(it.value()));
            itemOpen = true;
        }
    }
    if (itemOpen)
        writer.writeEndElement();
    for (int i = 0; i < openGroups.size(); ++i)
        writer.writeEndElement();
}

namespace {

// The file a write through `fileName` would reach: links are followed, a dangling one too, so
// that the file is replaced (or made) where the link points and the link stays.
QString fileAtTheEndOfLinks(const QString& fileName)
{
    QString path = QFileInfo(fileName).absoluteFilePath();
    for (int depth = 0; depth < 40 && QFileInfo(path).isSymLink(); ++depth)
        path = QFileInfo(path).symLinkTarget();
    return path;
}

// A file this process may not write stays as it is, as it would when opened for writing.
bool isReadOnlyFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    return ::access(name.constData(), F_OK) == 0 && ::access(name.constData(), W_OK) != 0;
}

// "<target>.tmp", or for a name that leaves no room for ".tmp" in its folder, the name cut short
// between characters and ".tmp": every save of the file takes the same one.
QString temporaryBeside(const QString& target)
{
    const QFileInfo info(target);
    const long limit = ::pathconf(QFile::encodeName(info.absolutePath()).constData(), _PC_NAME_MAX);
    const int room = int(limit > 0 ? limit : 255) - 4;
    QString name = info.fileName();
    while (!name.isEmpty() && QFile::encodeName(name).size() > room)
        name.chop(name.size() > 1 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return info.absolutePath() + QLatin1Char('/') + name + QStringLiteral(".tmp");
}

// Opens "<target>.tmp" for this save alone. Another save of the same file (another instance of
// the program, another thread) may be writing it: its lock is waited for, and a name that save
// has meanwhile renamed over the target or removed is opened anew, so that two saves never write
// into one file. Held locked until the rename. -1 with errno on failure.
int openOwnTemporary(const QByteArray& name)
{
    for (;;) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return -1;
        int locked;
        do
            locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        struct stat held, named;
        const bool stillNamed = ::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 &&
                                held.st_dev == named.st_dev && held.st_ino == named.st_ino;
        // A file system without locks leaves the save as it was before: unlocked.
        if (locked != 0 || stillNamed) {
            if (::ftruncate(fd, 0) == 0)
                return fd;
            const int failure = errno;
            ::close(fd);
            errno = failure;
            return -1;
        }
        ::close(fd);
    }
}

// Writes through "<target>.tmp" and renames it over the target only when it is complete.
bool saveThroughTemporary(const SettingsXML& store, const QString& fileName, QString& error)
{
    if (fileName.isEmpty()) {
        error = QStringLiteral("no file name");
        return false;
    }
    const QString target = fileAtTheEndOfLinks(fileName);
    if (isReadOnlyFile(target)) {
        error = QStringLiteral("can't replace %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir(folder).exists())
        QDir().mkpath(folder);

    const QString temporary = temporaryBeside(target);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd = openOwnTemporary(temporaryName);
    if (fd < 0) {
        error = QStringLiteral("can't create %1: %2").arg(temporary, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        error = QStringLiteral("can't create %1: %2").arg(temporary, file.errorString());
        ::unlink(temporaryName.constData());
        ::close(fd);
        return false;
    }
    struct stat replaced;
    if (::stat(QFile::encodeName(target).constData(), &replaced) == 0)
        (void)::fchmod(fd, replaced.st_mode & 07777);
    bool ok = store.write(&file) && file.flush();
    ok = ok && ::fsync(fd) == 0;
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
    if (!ok) {
        error = QStringLiteral("can't write %1: %2").arg(temporary, file.errorString());
        ::unlink(temporaryName.constData());
        ::close(fd);
        return false;
    }
    // Renamed (or removed) while still locked: no other save takes the name meanwhile.
    if (std::rename(temporaryName.constData(), QFile::encodeName(target).constData()) != 0) {
        error = QStringLiteral("can't replace %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(temporaryName.constData());
        ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

void SettingsXML::sync()
{
    if (!changed_)
        return;
    QString error;
    bool ok;
    if (bytes_) {
        QByteArray document;
        QBuffer buffer(&document);
        ok = buffer.open(QIODevice::WriteOnly) && write(&buffer);
        if (ok)
            *bytes_ = document;
        else
            error = QStringLiteral("can't write the buffer");
    } else {
        ok = saveThroughTemporary(*this, fileName_, error);
    }
    status_ = ok ? 0 : 1;
    changed_ = false;
    if (!ok)
        warn("sync", error);
}

} // namespace Orvex
