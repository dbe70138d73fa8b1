#pragma once
// ImageData: a read-only, random-access device that decodes base64 as an image decoder reads it,
// from a loader over bytes in memory or over a stretch of the SVG file itself, so an image
// embedded in a data URI never sits in memory, encoded or decoded, beyond one group of four.
// Line breaks and blanks are skipped; any other foreign byte corrupts its group rather than
// ending the data. The data ends at its decoded size (padding counted as data).

#include <QByteArray>
#include <QIODevice>

#include <memory>

namespace Orvex {
namespace Document {
namespace FileFormat {

class SvgFileStruct;

// The value of a base64 symbol, -1 for the bytes skipped (blanks, tab, line breaks, backspace),
// 255 for any other byte outside the alphabet; "=" counts 0.
int Base64SymbolValue(char c);

class ImageLoader
{
public:
    virtual ~ImageLoader();
    // The next encoded byte; '=' past the end.
    virtual char ReadByte() = 0;
    virtual bool Seek(qint64 position) = 0;
    virtual qint64 Size() const = 0;
};

// A stretch of the SVG file, read in chunks of its own.
class ImageLoaderFile : public ImageLoader
{
public:
    ImageLoaderFile(QIODevice* device, qint64 offset, qint64 length);
    char ReadByte() override;
    bool Seek(qint64 position) override;
    qint64 Size() const override { return m_length; }

private:
    QIODevice* m_device;
    qint64 m_offset, m_length;
    qint64 m_position = 0;
    QByteArray m_chunk;
    qint64 m_chunkStart = 0;
};

// Bytes owned by the creator, which outlive the loader.
class ImageLoaderMemory : public ImageLoader
{
public:
    ImageLoaderMemory(const char* data, qint64 size) : m_data(data), m_size(size) {}
    char ReadByte() override;
    bool Seek(qint64 position) override;
    qint64 Size() const override { return m_size; }

private:
    const char* m_data;
    qint64 m_size;
    qint64 m_position = 0;
};

class ImageData : public QIODevice
{
public:
    explicit ImageData(std::unique_ptr<ImageLoader> loader);
    ~ImageData() override;
    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void decodeGroup();

    std::unique_ptr<ImageLoader> m_loader;
    int m_pending = 0;
    quint32 m_bits = 0;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
