#pragma once

#include "foundation/SettingsMap.h"

#include <QPair>

class QIODevice;
class QXmlStreamWriter;

// A SettingsMap bound to an XML document: a file (preset files, "external.db") or a byte
// array owned by the caller (filter settings kept inside documents).
//
// The whole document is read into memory when the store is loaded; reads and writes then go to
// memory, and sync (also run by the destructor) writes the whole document back, but only when
// something changed since the load or the last sync. Reading a document that is damaged, empty
// or truncated never throws: the entries read before the fault stay, status() becomes 1,
// lastError() holds the reader's message and a warning goes to "lib.kernel". Loading clears the
// changed flag, so a damaged file is left untouched until the caller stores something. Only a
// regular file is read (a FIFO is refused at once, never waited on).
//
// A file is saved through "<name>.tmp", which replaces the file only once completely written;
// a failed save leaves the old file as it was, and saves of one file at once take turns. Keys whose parts cannot be XML names or texts
// (or that lie deeper than the reader's 256 groups) are skipped (with a warning) so that one bad
// key never makes the file unreadable; the reader's key budget grows with the entries, so every
// document the writer made reads back whole; values
// holding characters XML cannot carry are written in the lossless "@Variant(" form.
//
// Threads: one thread at a time per store; lastError() is per thread.

namespace Orvex {

using AdobeEnumerated = QPair<uint, uint>; // type code, value code (four-character codes)
using AdobeUntF = QPair<uint, double>;     // unit code (four-character code), value

class SettingsXML : public SettingsMap
{
public:
    SettingsXML(const QString& fileName, bool load);
    // The array is not owned and must outlive the store.
    SettingsXML(QByteArray* bytes, bool load);
    ~SettingsXML() override;

    void sync() override;
    int status() const override;

    // (Re)bind and read; adds to and overwrites the entries present. True when status() is 0.
    bool loadFile(const QString& fileName);
    bool loadBuffer(QByteArray* bytes);

    // Writes the whole document to an open device; false when it is not open for writing.
    bool write(QIODevice* device) const;

    // The calling thread's last reader error; empty after a successful read.
    static QString lastError();

    // Meta-type ids of "AdobeEnumerated" and "AdobeUntF", registered on first use.
    static int enumeratedTypeId();
    static int unitFloatTypeId();

    static quint32 fourCharCode(const QByteArray& text);
    static QByteArray fourCharText(quint32 code);

    // The value encoding of the document format.
    static QString encodeValue(const QVariant& value);
    static int classifyValue(const QString& text);
    static QVariant decodeValue(const QString& text);
    static QStringList splitArgs(const QString& text, int from);
    static QString unescapeName(const QString& name);

    // The marker key part that keeps an empty group.
    static const QString& nilMarker();

private:
    bool read(QIODevice* device);
    void writeItems(QXmlStreamWriter& writer) const;
    QString describeTarget() const;
    void warn(const char* operation, const QString& text) const;

    int status_ = 0;
    QString fileName_;
    QByteArray* bytes_ = nullptr;
};

} // namespace Orvex
