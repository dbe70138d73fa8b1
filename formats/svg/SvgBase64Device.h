#pragma once
// Base64Device: a device that Base64-encodes (RFC 4648, "=" padding, no line breaks) what is
// written to it into an underlying device, holding at most three bytes, and decodes what is read.
// EmbedPlane / EmbedImage write "data:image/png;base64," and a whole PNG file through it.

#include "storage/PixelPlane.h"

#include <QIODevice>
#include <QImage>

namespace Orvex {
namespace Document {
namespace FileFormat {

class Base64Device : public QIODevice
{
public:
    // encodedSize 0: the underlying device's size when opened.
    explicit Base64Device(QIODevice* underlying, qint64 encodedSize = 0);
    ~Base64Device() override;

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_encodedSize * 3 / 4; }
    bool seek(qint64 position) override;
    bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void writeGroup(int bytes);
    int nextSextet();

    QIODevice* m_device;
    qint64 m_start = 0;
    qint64 m_encodedSize;
    quint32 m_bits = 0;
    int m_held = 0;
};

namespace SVG {
// Throw FileFormatError "Write error!" on a failed or short write.
void EmbedPlane(QIODevice* device, const DataStorage::PixelPlane& plane);
void EmbedImage(QIODevice* device, const QImage& image);
}  // namespace SVG

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
