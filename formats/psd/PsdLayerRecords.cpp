#include "document/layers/Layer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/framework/LargestDocument.h"
#include "formats/psd/detail/PsdEngineDataParser.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdPlacedLayerReader.h"
#include "formats/psd/detail/PsdRowSource.h"
#include "formats/psd/detail/PsdSamples.h"
#include "storage/ChannelId.h"

#include <QCoreApplication>
#include <QTextCodec>

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// The byte-counted name in the local 8-bit encoding, the one the writer stores it in (writers
// without "luni", ImageMagick among them, store UTF-8 there); bytes that encoding cannot read
// (an older Mac or Windows character set) are kept one character per byte. A full field (255
// bytes) may end inside a character its writer cut: that character is left out.
QString recordName(const QByteArray& bytes)
{
    if (QTextCodec* local = QTextCodec::codecForLocale()) {
        QTextCodec::ConverterState state;
        const QString text = local->toUnicode(bytes.constData(), bytes.size(), &state);
        if (state.invalidChars == 0 && (state.remainingChars == 0 || bytes.size() == 255))
            return text;
    }
    return QString::fromLatin1(bytes);
}

// Real writers end the layer section one byte past its length field.
constexpr qint64 SectionSlack = 1;

// The smallest record: bounds, no channel, signature, key, four bytes, extra length and its
// three (empty) parts.
constexpr qint64 SmallestRecord = 16 + 2 + 12 + 4 + 4 + 4 + 1;

void damaged()
{
    ThrowFileFormatError("Damaged file!");
}

}  // namespace

int PsdFileStruct::channelIdOf(qint16 psdId) const
{
    if (psdId == -1)
        return ChannelIds::Alpha;
    if (psdId == -2 || psdId == -3)
        return 14;
    static const int first[] = {0, 1, 2, 5, 9, 12};
    const int count = colorChannelCount();
    return psdId >= 0 && psdId < count && colorKind > 0 ? first[colorMode == 2 ? 5 : colorKind] + psdId : 0;
}

std::vector<int> PsdFileStruct::colorChannelIds() const
{
    std::vector<int> ids;
    for (int i = 0; i < colorChannelCount(); ++i)
        ids.push_back(channelIdOf(qint16(i)));
    return ids;
}

quint64 PsdFileStruct::readBlockLength(quint32 k)
{
    static const quint32 wide[] = {PsdKey("LMsk"), PsdKey("Lr16"), PsdKey("Lr32"), PsdKey("Layr"), PsdKey("Mt16"),
                                   PsdKey("Mt32"), PsdKey("Mtrn"), PsdKey("Alph"), PsdKey("FMsk"), PsdKey("lnk2"),
                                   PsdKey("FEid"), PsdKey("FXid"), PsdKey("PxSD")};
    if (version == 2 && std::find(std::begin(wide), std::end(wide), k) != std::end(wide))
        return ReadU64();
    return ReadU32();
}

void PsdFileStruct::ReadLayerAndMaskInfo()
{
    layers.clear();
    if (!SetPos(qint64(layerInfoOffset) + LengthBytes()))
        ThrowFileFormatError("Read error!");
    const qint64 end = std::min<qint64>(qint64(imageDataOffset) + SectionSlack, GetSize());
    if (qint64(imageDataOffset) == GetPos())
        return;
    const quint64 infoLength = version == 2 ? ReadU64() : ReadU32();
    const qint64 infoStart = GetPos();
    if (infoLength > quint64(end - infoStart))
        damaged();
    const qint64 infoEnd = infoStart + qint64(infoLength);
    if (infoLength > 0)
        readLayerInfo(infoEnd);
    // The global layer mask, then blocks; 16- and 32-bit files keep their layers in one of them.
    if (!SetPos(infoEnd) || GetPos() + 4 > end)
        return;
    const quint32 maskLength = ReadU32();
    if (maskLength > quint64(end - GetPos()))
        return;
    Skip(maskLength);
    ReadGlobalBlocks(end);
}

void PsdFileStruct::ReadGlobalBlocks(qint64 end)
{
    while (GetPos() + 12 <= end) {
        const quint32 signature = ReadU32();
        if (signature != PsdKey("8BIM") && signature != PsdKey("8B64"))
            break;
        const quint32 k = ReadU32();
        const quint64 length = readBlockLength(k);
        const qint64 data = GetPos();
        if (length > quint64(end - data))
            damaged();
        if ((k == PsdKey("Lr16") || k == PsdKey("Lr32") || k == PsdKey("Layr")) && layers.empty() && length > 0)
            readLayerInfo(data + qint64(length));
        if (k == PsdKey("Txt2")) {
            const QByteArray text = ReadByteArray(std::min<qint64>((qint64(length) + 3) & ~qint64(3), end - data));
            EngineDataParser(text, 0, text.size()).Parse("Txt2", globalTextData);
        }
        if (!SetPos(data + ((qint64(length) + 3) & ~qint64(3))))
            break;
    }
}

void PsdFileStruct::readLayerInfo(qint64 end)
{
    ReadLayerRecords(end);
    ReadLayerChannels(end);
    if (!layers.empty())
        NormalizeLayerRecords();
}

void PsdFileStruct::ReadLayerRecords(qint64 end)
{
    const qint16 signedCount = qint16(ReadU16());
    const int count = signedCount < 0 ? -int(signedCount) : signedCount;
    if (qint64(count) * SmallestRecord > end - GetPos())
        damaged();
    layers.assign(size_t(count), PsdLayerRecord());
    for (int i = 0; i < count; ++i) {
        layers[size_t(i)].id = quint32(i);
        layers[size_t(i)].index = quint32(i);
        readLayerRecord(layers[size_t(i)], end);
    }
}

void PsdFileStruct::ReadLayerChannels(qint64 end)
{
    for (PsdLayerRecord& record : layers)
        ReadLayerChannelData(record, end);
}

void PsdFileStruct::ReadLayerChannelData(PsdLayerRecord& record, qint64 end)
{
    for (PsdChannelEntry& entry : record.channels)
        ReadChannel(record, entry, end);
}

void PsdFileStruct::readLayerRecord(PsdLayerRecord& r, qint64 end)
{
    if (GetPos() + 18 > end)
        damaged();
    r.rect.top = qint32(ReadU32());
    r.rect.left = qint32(ReadU32());
    r.rect.bottom = qint32(ReadU32());
    r.rect.right = qint32(ReadU32());
    const quint16 count = ReadU16();
    if (count > 56 || GetPos() + qint64(count) * (2 + LengthBytes()) + 16 > end)
        damaged();
    r.channels.resize(count);
    for (PsdChannelEntry& c : r.channels) {
        c.psdId = qint16(ReadU16());
        c.systemId = channelIdOf(c.psdId);
        c.length = version == 2 ? ReadU64() : ReadU32();
    }
    // A record without transparency (a background) is locked in place and transparency.
    const bool transparent = std::any_of(r.channels.begin(), r.channels.end(),
                                         [](const PsdChannelEntry& c) { return c.psdId == -1; });
    if (!transparent)
        r.locks = Layer::LockTransparency | Layer::LockPosition;
    const quint32 signature = ReadU32();
    if (signature != PsdKey("8BIM") && signature != PsdKey("8B64"))
        damaged();
    r.blendKey = ReadU32();
    r.opacity = ReadU8() / 255.0f;
    r.clipping = ReadU8();
    r.flags = ReadU8();
    if (r.flags & 0x01)
        r.locks |= Layer::LockTransparency;
    ReadU8();
    const quint32 extra = ReadU32();
    const qint64 extraStart = GetPos();
    if (extra > quint64(end - extraStart))
        damaged();
    const qint64 extraEnd = extraStart + extra;
    const quint32 maskLength = extra >= 4 ? ReadU32() : 0;
    if (maskLength > quint64(extraEnd - GetPos()))
        damaged();
    const qint64 maskEnd = GetPos() + maskLength;
    if (maskLength >= 18) {
        r.hasMask = true;
        r.maskRect.top = qint32(ReadU32());
        r.maskRect.left = qint32(ReadU32());
        r.maskRect.bottom = qint32(ReadU32());
        r.maskRect.right = qint32(ReadU32());
        r.maskDefaultColor = ReadU8();
        r.maskFlags = ReadU8();
        readRealMask(r, maskLength);
    }
    SetPos(maskEnd);
    if (GetPos() + 4 > extraEnd)
        damaged();
    const quint32 rangesLength = ReadU32();
    if (rangesLength > quint64(extraEnd - GetPos()))
        damaged();
    const qint64 rangesEnd = GetPos() + rangesLength;
    if (rangesLength >= 8) {
        for (quint8& b : r.blendRanges)
            b = ReadU8();
        // Each range non-decreasing from its top value down, as "Blend If" reads them.
        for (quint8* range : {r.blendRanges, r.blendRanges + 4})
            for (int i = 2; i >= 0; --i)
                range[i] = std::min(range[i], range[i + 1]);
    }
    SetPos(rangesEnd);
    if (GetPos() + 1 > extraEnd)
        damaged();
    const quint8 nameLength = ReadU8();
    const QByteArray name = ReadByteArray(std::min<qint64>(nameLength, extraEnd - GetPos()));
    r.name = recordName(name);
    // Writers that leave out "lsct" still name a group's divider so.
    if (name.startsWith("</Layer group>"))
        r.sectionType = 3;
    const qint64 padded = ((1 + qint64(nameLength) + 3) & ~qint64(3)) - 1 - nameLength;
    Skip(padded);
    readLayerBlocks(r, extraEnd);
    if (r.name.isEmpty() && !transparent && r.sectionType == 0)
        r.name = QCoreApplication::translate("Document", "Background");
    if (!SetPos(extraEnd))
        ThrowFileFormatError("Read error!");
}

// After the flags of a mask data of 36 bytes or more: the real flags, default colour and rectangle
// (the mask parameters, with flags 0x10, follow them).
void PsdFileStruct::readRealMask(PsdLayerRecord& r, qint64 length)
{
    if (length < 36)
        return;
    r.realMaskFlags = ReadU8();
    r.realMaskDefaultColor = ReadU8();
    r.realMaskRect.top = qint32(ReadU32());
    r.realMaskRect.left = qint32(ReadU32());
    r.realMaskRect.bottom = qint32(ReadU32());
    r.realMaskRect.right = qint32(ReadU32());
    r.hasRealMask = true;
}

// Blocks of unknown layout, or a signature lost to a writer's padding, end the walk quietly:
// the record's own fields are already read.
void PsdFileStruct::readLayerBlocks(PsdLayerRecord& r, qint64 end)
{
    while (GetPos() + 12 <= end) {
        const quint32 signature = ReadU32();
        if (signature != PsdKey("8BIM") && signature != PsdKey("8B64"))
            return;
        const quint32 k = ReadU32();
        const quint64 length = readBlockLength(k);
        const qint64 data = GetPos();
        if (length > quint64(end - data))
            damaged();
        if (k == PsdKey("luni") && length >= 4) {
            const quint32 chars = ReadU32();
            if (quint64(chars) * 2 > length - 4)
                damaged();
            QString text(int(chars), Qt::Uninitialized);
            for (quint32 i = 0; i < chars; ++i)
                text[int(i)] = QChar(ReadU16());
            while (text.endsWith(QChar(0)))
                text.chop(1);
            // An empty Unicode name leaves the byte name.
            if (!text.isEmpty())
                r.name = text;
        } else if ((k == PsdKey("lsct") || k == PsdKey("lsdk")) && length >= 4) {
            r.sectionType = int(ReadU32());
            if (length >= 12 && ReadU32() == PsdKey("8BIM"))
                r.blendKey = ReadU32();
        } else if (k == PsdKey("lyid") && length >= 4) {
            r.id = ReadU32();
        } else if (k == PsdKey("lnsr") && length >= 4) {
            r.nameSource = ReadU32();
        } else if (k == PsdKey("clbl") && length >= 1) {
            r.blendClipped = ReadU8();
        } else if (k == PsdKey("lspf") && length >= 4) {
            const qint32 protection = qint32(ReadU32());
            r.locks = protection < 0 ? Layer::LockAll
                                     : (protection & 1 ? Layer::LockTransparency : 0u) |
                                           (protection & 2 ? Layer::LockPixels : 0u) |
                                           (protection & 4 ? Layer::LockPosition : 0u);
        } else if (k == PsdKey("brst")) {
            for (quint64 i = 0; i + 4 <= length; i += 4)
                r.excluded.insert(ReadU32());
        } else if (k == PsdKey("iOpa") && length >= 1) {
            r.fillOpacity = ReadU8() / 255.0f;
        } else {
            r.blocks[k] = ReadByteArray(qint64(length));
            if (k == PsdKey("PlLd"))
                r.placed = ReadPlacedLayerBlock(r.blocks[k]);
        }
        if (!SetPos(data + qint64(length)))
            return;
    }
}

void PsdFileStruct::ReadChannel(PsdLayerRecord& r, PsdChannelEntry& entry, qint64 end)
{
    const qint64 start = GetPos();
    if (entry.length > quint64(end - start))
        damaged();
    const qint64 channelEnd = start + qint64(entry.length);
    // A user mask stored without a rectangle of its own covers the layer's.
    const bool noRect = r.maskRect.Width() <= 0 || r.maskRect.Height() <= 0;
    if (entry.psdId == -2 && noRect && entry.length > 2)
        r.maskRect = r.rect;
    // The real user mask lies in the second rectangle of the mask data (the first one when there
    // is none).
    const PsdRect& rect = entry.psdId == -3 ? (r.hasRealMask ? r.realMaskRect : r.maskRect)
                        : entry.psdId == -2 ? r.maskRect : r.rect;
    const qint64 w = rect.Width(), h = rect.Height();
    if (w > LargestDocument::Side || h > LargestDocument::Side)
        damaged();
    if (entry.length == 2 && w > 0 && h > 0 && entry.systemId != 0) {
        // The compression code alone: the channel of the rectangle, with nothing to read into it.
        if (!LargestDocument::Admits(w, h))
            damaged();
        entry.data = std::make_shared<DataChannel>(ISize(int(w), int(h)), channelType);
    } else if (entry.length > 2 && w > 0 && h > 0 && entry.systemId != 0) {
        if (!LargestDocument::Admits(w, h))
            damaged();
        const int compression = ReadU16();
        const qint32 rowBytes = PsdRowSource::RowBytes(quint32(w), depth);
        PsdRowSource rows(*this, compression, depth, rowBytes, h, version == 2, channelEnd);
        auto channel = std::make_shared<DataChannel>(ISize(int(w), int(h)), channelType);
        const bool inverted = colorKind == 3 && depth != 32 && entry.systemId != ChannelIds::Alpha && !IsUserMaskEntry(entry);
        ReadLayerChannel(rows, *channel, inverted);
        entry.data = channel;
    }
    if (!SetPos(channelEnd))
        ThrowFileFormatError("Read error!");
}

// Rows go to the tiles a tile row at a time.
void PsdFileStruct::ReadLayerChannel(PsdRowSource& rows, DataChannel& channel, bool inverted)
{
    const int w = channel.width(), h = channel.height();
    const int k = channelType == ChannelU16 ? 2 : channelType == ChannelF32 ? 4 : 1;
    const size_t stride = size_t(w) * size_t(k);
    std::vector<quint8> packed(size_t(PsdRowSource::RowBytes(quint32(w), depth)) + 4), band(stride * TileSide);
    for (int y0 = 0; y0 < h; y0 += TileSide) {
        const int n = std::min<int>(TileSide, h - y0);
        for (int y = 0; y < n; ++y) {
            rows.ReadRow(packed.data());
            UnpackPsdRow(packed.data(), band.data() + stride * size_t(y), quint32(w), depth, inverted);
            progress->Step();
        }
        setData(channel, IRect(0, y0, w, y0 + n), band.data(), unsigned(stride));
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
