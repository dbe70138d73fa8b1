#pragma once
// Byte sources of the SVG reader's character-level parsers (style sheets, path data): one byte at
// a time with one byte of push-back, whether the value is in memory or still in the file (the
// DOM leaves long values there, see SvgXmlData.h).

#include <QByteArray>

class QIODevice;

namespace Orvex {
namespace Document {
namespace FileFormat {

class DataSource
{
public:
    virtual ~DataSource();
    virtual bool AtEnd() const = 0;
    virtual bool GetChar(char& byte) = 0;
    virtual void UngetChar(char byte) = 0;
};

// The range [offset, offset + length) of the device, read in chunks of its own; the device's
// position is not relied on.
class DataSourceFile : public DataSource
{
public:
    DataSourceFile(QIODevice* device, qint64 offset, qint64 length);
    ~DataSourceFile() override;
    bool AtEnd() const override;
    bool GetChar(char& byte) override;
    void UngetChar(char byte) override;

private:
    bool refill();

    QIODevice* m_device;
    qint64 m_next;  // file position of the next byte
    qint64 m_end;
    QByteArray m_chunk;
    qint64 m_chunkStart = 0;
};

class DataSourceMem : public DataSource
{
public:
    explicit DataSourceMem(QByteArray bytes);
    ~DataSourceMem() override;
    bool AtEnd() const override;
    bool GetChar(char& byte) override;
    void UngetChar(char byte) override;

private:
    QByteArray m_bytes;
    int m_next = 0;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
