// PsdFileWriter: the sections of a PSD or PSB file and the layer records with their blocks.
#include "formats/psd/detail/PsdFileWriter.h"

#include "formats/framework/FileFormatError.h"
#include "formats/psd/detail/PsdBandPipeline.h"
#include "formats/psd/detail/PsdBytes.h"
#include "formats/psd/detail/PsdFillWriter.h"
#include "formats/psd/detail/PsdNumbers.h"
#include "formats/psd/detail/PsdPathWriter.h"
#include "formats/psd/detail/PsdStrokeWriter.h"
#include "storage/ChannelId.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// A layer's byte-counted name: the local 8-bit encoding in at most 255 bytes, cut between
// characters (a multi-byte sequence cut short reads as other characters or none); "luni" keeps
// the whole name.
QByteArray pascalName(const QString& name)
{
    // A character takes a byte at least (a UTF-16 pair too): past 510 units none can fit.
    QString text = name.left(510);
    // The limit applies to encoded bytes, so the text is shortened and encoded again until it
    // fits: 300 ASCII letters lose 45.
    QByteArray bytes = text.toLocal8Bit();
    while (bytes.size() > 255) {
        // A surrogate pair goes in one step, since half a pair is no character and would encode as
        // a replacement.
        text.chop(text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
        bytes = text.toLocal8Bit();
    }
    return bytes;
}

QByteArray hdrToningBlock()
{
    QByteArray b("hdrt", 4);
    AppendU32(b, 3);
    AppendFloat(b, 0.5f);
    AppendU32(b, 2);
    // The count 8 covers the seven letters of "Default" and the zero unit appended after the loop.
    AppendU32(b, 8);
    for (char c : QByteArray("Default"))
        AppendU16(b, quint16(quint8(c)));
    AppendU16(b, 0);
    AppendU16(b, 2);
    AppendU16(b, 2);
    AppendU32(b, 0);
    AppendU16(b, 255);
    AppendU16(b, 255);
    AppendU16(b, 257);
    AppendU32(b, 0);
    AppendU32(b, 0);
    AppendFloat(b, 16.0f);
    AppendU32(b, 1);
    AppendFloat(b, 0.0f);
    AppendFloat(b, 1.0f);
    return b;
}

// Bit 0x10 overrides the rest and sets the top bit alone. Otherwise the lowest and third bits
// change places: 0x1 gives 4, 0x4 gives 1, and 0x3 gives 6.
quint32 lockBits(quint32 locks)
{
    if (locks & 0x10)
        return 0x80000000u;
    return (locks & 0x4 ? 1u : 0u) | (locks & 0x2 ? 2u : 0u) | (locks & 0x1 ? 4u : 0u);
}

}  // namespace

PsdFileWriter::PsdFileWriter(QIODevice* device, quint16 fileVersion) : PsdFileStruct(device, fileVersion) {}

PsdFileWriter::~PsdFileWriter() = default;

// The mask drops bit 0 and bits 13 and up, so 0x201C is matched as 0x001C and gives mode 3. The
// match is exact: a set with a further bit in between gives -1.
int PsdFileWriter::ColorModeOfChannels(unsigned set)
{
    switch (set & 0x1FFEu) {
    case 0x0002u: return 1;
    case 0x001Cu: return 3;
    case 0x01E0u: return 4;
    case 0x0E00u: return 9;
    default: return -1;
    }
}

// Fills in a length field that was written as zeros earlier, then returns to the old position so
// that writing goes on at the end. A width other than 8 or 4 is written as two bytes.
void PsdFileWriter::patch(qint64 at, quint64 value, int bytes)
{
    // A PSD section past 4 GB cannot be told in its length: the file would be unreadable.
    if ((bytes == 4 && value > 0xFFFFFFFFu) || (bytes == 2 && value > 0xFFFFu))
        ThrowFileFormatError("Write error!");
    const qint64 back = GetPos();
    if (!SetPos(at))
        ThrowFileFormatError("Write error!");
    if (bytes == 8)
        WriteU64(value);
    else if (bytes == 4)
        WriteU32(quint32(value));
    else
        WriteU16(quint16(value));
    if (!SetPos(back))
        ThrowFileFormatError("Write error!");
}

// Writes the 26 bytes that ReadHeader expects, with the six reserved ones as zeros. The section
// writers after it continue from the current position, so they must run in file order.
void PsdFileWriter::WriteHeader()
{
    SetPos(0);
    WriteBytes("8BPS", 4);
    WriteU16(version);
    WriteBytes("\0\0\0\0\0\0", 6);
    WriteU16(channels);
    WriteU32(height);
    WriteU32(width);
    WriteU16(depth);
    WriteU16(colorMode);
}

// The toning block goes out for 32-bit depth; other depths get an empty section, which is just a
// zero length.
void PsdFileWriter::WriteColorModeData()
{
    if (depth != 32) {
        WriteU32(0);
        return;
    }
    const QByteArray block = hdrToningBlock();
    WriteU32(quint32(block.size()));
    WriteBytes(block.constData(), block.size());
}

// The two zero bytes are the name's length and its pad. The stored size leaves out the final pad
// byte, which the reader adds back by itself.
void PsdFileWriter::writeResource(quint16 id, const QByteArray& data)
{
    WriteBytes("8BIM", 4);
    WriteU16(id);
    WriteU16(0);  // empty name, padded
    WriteU32(quint32(data.size()));
    WriteBytes(data.constData(), data.size());
    if (data.size() & 1)
        WriteU8(0);
}

void PsdFileWriter::WriteImageResources()
{
    // The section length is unknown until the resources are written, so zeros hold its place until
    // the patch at the end.
    const qint64 at = GetPos();
    WriteU32(0);
    QByteArray res;
    for (double r : {xResolution, yResolution}) {
        // Fixed point with 16 fraction bits: 72 becomes 4718592. The loop writes horizontal, then
        // vertical, 8 bytes for each, which makes the 16 that the reader asks for.
        AppendU32(res, quint32(RoundToInt(r * 65536.0)));
        // Reverses the reader's mapping: resolutionUnit 2 is stored as 1, anything else as 2.
        AppendU16(res, resolutionUnit == 2 ? 1 : 2);
        AppendU16(res, 3);
    }
    writeResource(1005, res);
    if (withLayerResources) {
        QByteArray target;
        AppendU16(target, 0);
        writeResource(1024, target);
    }
    if (!iptc.isEmpty())
        writeResource(1028, iptc);
    if (!guides.isEmpty())
        writeResource(1032, guides);
    if (!software.isEmpty())
        writeResource(1035, software);
    if (!thumbnailData.isEmpty()) {
        QByteArray t;
        const PsdThumbnailInfo& i = thumbnailInfo;
        // Six 32-bit and two 16-bit values make a 28-byte header in front of the thumbnail data.
        for (quint32 v : {i.format, i.width, i.height, i.widthBytes, i.totalSize, i.compressedSize})
            AppendU32(t, v);
        AppendU16(t, i.bitsPerPixel);
        AppendU16(t, i.planes);
        writeResource(1036, t + thumbnailData);
    }
    if (!iccProfile.isEmpty())
        writeResource(1039, iccProfile);
    if (!alphaIds.empty()) {
        QByteArray ids;
        for (quint32 id : alphaIds)
            AppendU32(ids, id);
        writeResource(1053, ids);
    }
    if (!exif.isEmpty())
        writeResource(1058, exif);
    if (!xmp.isEmpty())
        writeResource(1060, xmp);
    if (withLayerResources && !selectedRecordIds.empty()) {
        QByteArray sel;
        AppendU16(sel, quint16(selectedRecordIds.size()));
        for (quint32 id : selectedRecordIds)
            AppendU32(sel, id);
        writeResource(1069, sel);
    }
    if (!docPaths.empty()) {
        const QByteArray framed = WritePathResources(docPaths, width, height);
        // These bytes already carry their resource framing, so they go out directly and not
        // through writeResource.
        WriteBytes(framed.constData(), framed.size());
    }
    patch(at, quint64(GetPos() - at - 4), 4);
}

// Layers of 8-bit files go into the ordinary layer info. For other depths that part gets a zero
// length, and the layers follow the empty global mask in an "Lr16" or "Lr32" block. The outer
// length is patched last, over everything after its own field.
void PsdFileWriter::WriteLayerAndMaskInfo()
{
    const int L = LengthBytes();
    const qint64 at = GetPos();
    WriteBytes("\0\0\0\0\0\0\0\0", L);
    if (depth == 8 && !records.empty()) {
        writeLayerInfo(1);
    } else {
        WriteBytes("\0\0\0\0\0\0\0\0", L);
    }
    WriteU32(0);  // no global layer mask
    if (depth != 8 && !records.empty()) {
        WriteBytes("8BIM", 4);
        WriteBytes(depth == 16 ? "Lr16" : "Lr32", 4);
        writeLayerInfo(3);
    }
    patch(at, quint64(GetPos() - at - L), L);
}

// The length field, the records, the channel data, padding to 4; then the records again.
void PsdFileWriter::writeLayerInfo(int compression)
{
    const int L = LengthBytes();
    const qint64 at = GetPos();
    WriteBytes("\0\0\0\0\0\0\0\0", L);
    const qint64 start = GetPos();
    // This first pass reserves the room of the records so that the channel data lands behind them.
    WriteLayerRecords();
    WriteLayerChannels(compression);
    while ((GetPos() - start) % 4)
        WriteU8(0);
    const qint64 end = GetPos();
    // The padding lies inside the stored length, while the length field itself does not.
    patch(at, quint64(end - start), L);
    if (!SetPos(start))
        ThrowFileFormatError("Write error!");
    // Goes over the first pass with the values the records hold now. Both passes must write the
    // same number of bytes, or this one would run into the channel data.
    WriteLayerRecords();
    if (!SetPos(end))
        ThrowFileFormatError("Write error!");
}

void PsdFileWriter::WriteLayerRecords()
{
    const int count = int(records.size());
    if (count > 32767)
        ThrowFileFormatError("Write error!");
    // A negative count marks a merged image with transparency, as SkipLayerAndMaskInfo reads it:
    // three layers give -3, stored as 0xFFFD. The limit of 32767 above keeps the count within 16
    // signed bits.
    WriteU16(quint16(qint16(mergedAlpha ? -count : count)));
    for (const PsdWriteRecord& r : records) {
        WriteU32(quint32(r.rect.top));
        WriteU32(quint32(r.rect.left));
        WriteU32(quint32(r.rect.bottom));
        WriteU32(quint32(r.rect.right));
        WriteU16(quint16(r.channels.size()));
        for (const PsdChannelEntry& e : r.channels) {
            WriteU16(quint16(e.psdId));
            if (version == 2)
                WriteU64(e.length);
            else if (e.length > 0xFFFFFFFFu)
                ThrowFileFormatError("Write error!");
            else
                WriteU32(quint32(e.length));
        }
        WriteBytes("8BIM", 4);
        // The record itself shows "norm" for a pass-through group; the real key goes into the
        // "lsct" block.
        WriteU32(r.blendKey == PsdKey("pass") ? PsdKey("norm") : r.blendKey);
        WriteU8(quint8(RoundToInt(double(r.opacity) * 255.0)));
        WriteU8(r.clipping);
        WriteU8(r.flags);
        WriteU8(0);
        WriteRecordExtraData(r);
    }
}

void PsdFileWriter::WriteRecordExtraData(const PsdWriteRecord& r)
{
    const qint64 at = GetPos();
    WriteU32(0);
    // An empty or inverted mask rectangle is written as no mask, with a zero length. Otherwise the
    // 20 bytes are four coordinates, colour, flags and two bytes of padding.
    if (r.hasMask && r.maskRect.left < r.maskRect.right && r.maskRect.top < r.maskRect.bottom) {
        WriteU32(20);
        WriteU32(quint32(r.maskRect.top));
        WriteU32(quint32(r.maskRect.left));
        WriteU32(quint32(r.maskRect.bottom));
        WriteU32(quint32(r.maskRect.right));
        WriteU8(r.maskDefaultColor);
        WriteU8(r.maskFlags);
        WriteU16(0);
    } else {
        WriteU32(0);
    }
    // 40 bytes are the record's own 8 plus four neutral ranges of 8, whatever number of channels
    // the layer has.
    WriteU32(40);
    WriteBytes(r.blendRanges, 8);
    static const quint8 plain[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    for (int i = 0; i < 4; ++i)
        WriteBytes(plain, 8);
    const QByteArray name = pascalName(r.name);
    WriteU8(quint8(name.size()));
    WriteBytes(name.constData(), name.size());
    // The length byte counts towards the padding: a name of 5 bytes takes 6 and gets two zeros to
    // reach 8.
    for (int n = name.size() + 1; n % 4; ++n)
        WriteU8(0);
    WriteAdditionalInfo(r);
    patch(at, quint64(GetPos() - at - 4), 4);
}

// Adds no padding, so the stored length is exactly the size of the data. The key has to hold at
// least four bytes.
void PsdFileWriter::writeBlock(const QByteArray& key, const QByteArray& data)
{
    WriteBytes("8BIM", 4);
    WriteBytes(key.constData(), 4);
    WriteU32(quint32(data.size()));
    WriteBytes(data.constData(), data.size());
}

// Padded inside the length, so readers that align blocks to 2 or 4 agree.
void PsdFileWriter::writePaddedBlock(const QByteArray& key, QByteArray data)
{
    // Example: 13 bytes grow to 16, and the block's length says 16.
    while (data.size() % 4)
        data.append('\0');
    writeBlock(key, data);
}

void PsdFileWriter::writeVectorBlocks(const PsdWriteRecord& r)
{
    if (r.nameSource == PsdKey("shap") && r.shape) {
        const ShapesLayer::sDataHolder& shape = *r.shape;
        // Mode 2 is the gradient, the same value that ReadGradientFill sets; other modes are
        // written as a solid colour.
        if (shape.fill.mode == 2)
            writePaddedBlock("GdFl", WriteGradientFill(shape.fill));
        else
            writePaddedBlock("SoCo", WriteSolidColorFill(shape.fill.color));
        if (PsdNeedsVectorStroke(shape.fill, shape.stroke))
            writePaddedBlock("vstk", WriteVectorStroke(shape.fill, shape.stroke, xResolution));
    }
    // Does not depend on the shape branch: a layer of another kind with vector paths gets its mask
    // too.
    if (r.vectorPaths) {
        QByteArray b;
        AppendU32(b, 3);
        AppendU32(b, r.vectorMaskFlags);
        b += WritePathRecords(*r.vectorPaths, r.vectorPlacement, width, height);
        writePaddedBlock("vmsk", b);
    }
}

void PsdFileWriter::WriteAdditionalInfo(const PsdWriteRecord& r)
{
    QByteArray b;
    // The count is in UTF-16 units and excludes the padding: a name of three units takes 4 + 6 =
    // 10 bytes and is padded to 12.
    AppendU32(b, quint32(r.name.size()));
    for (QChar c : r.name)
        AppendU16(b, c.unicode());
    while (b.size() % 4)
        b.append('\0');
    writeBlock("luni", b);
    if (r.adjustmentKey.size() == 4)
        writeBlock(r.adjustmentKey, r.adjustmentData);
    b.clear();
    AppendU32(b, r.nameSource);
    writeBlock("lnsr", b);
    b.clear();
    AppendU32(b, r.id);
    writeBlock("lyid", b);
    if (r.fillOpacity <= 0.99f) {
        // Truncated; a value read from a file (k / 255 as a float) still comes back as k.
        const double level = double(r.fillOpacity) * 255.0;
        b = QByteArray(4, '\0');
        // Truncation in numbers: 0.5 gives 127.5 and is stored as 127. The level is held to 0..255
        // before the cast, and the other three bytes stay zero.
        b[0] = char(quint8(level > 0.0 ? int(std::min(level, 255.0)) : 0));
        writeBlock("iOpa", b);
    }
    if (r.sectionType != 0) {
        b.clear();
        AppendU32(b, quint32(r.sectionType));
        // Type 3 carries the type alone, 4 bytes; the others add a signature and the blend key and
        // take 12.
        if (r.sectionType != 3) {
            b.append("8BIM", 4);
            AppendU32(b, r.blendKey);
        }
        writeBlock("lsct", b);
    }
    if (r.blendClipped) {
        b = QByteArray(4, '\0');
        b[0] = char(r.blendClipped);
        writeBlock("clbl", b);
    }
    b.clear();
    AppendU32(b, lockBits(r.locks));
    writeBlock("lspf", b);
    if (!r.excluded.empty()) {
        b.clear();
        for (quint32 i : r.excluded)
            AppendU32(b, i);
        writeBlock("brst", b);
    }
    if (!r.effects.isEmpty()) {
        b.clear();
        AppendU32(b, 0);
        // Two words, 8 bytes in all, stand before the effects data and are padded together with
        // it.
        AppendU32(b, 16);
        writePaddedBlock("lfx2", b + r.effects);
    }
    if (!r.typeTool.isEmpty())
        writeBlock("TySh", r.typeTool);
    writeVectorBlocks(r);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
