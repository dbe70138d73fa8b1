/*
 * Reads the sections of a PSD or PSB file that stand before the merged image data and keeps their
 * values in members. ReadUpToImageData runs the steps in file order, because a section's length
 * tells where the next one starts: resourcesOffset, layerInfoOffset and imageDataOffset are handed
 * on this way. The version read from the header decides the width of later length fields. Bad
 * signatures, sizes and lengths end in ThrowFileFormatError. Whether the merged image has
 * transparency is settled in two places, after the resources and again from the sign of the layer
 * count.
 */
#include "formats/psd/detail/PsdFileStruct.h"

#include "formats/framework/FileFormatError.h"
#include "formats/framework/LargestDocument.h"
#include "formats/psd/detail/PsdCodecs.h"
#include "formats/psd/detail/PsdNumbers.h"

#include <QIODevice>
#include <QTextCodec>

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// The header's limit, which every writer keeps to.
constexpr quint16 MaxChannels = 56;

}  // namespace

PsdFileStruct::PsdFileStruct(QIODevice* device, quint16 fileVersion)
    : BaseReadWrite(device, BigEndianMark), version(fileVersion)
{
    if (!device)
        ThrowFileFormatError("Can not create PsdFileStruct!");
    SetPos(0);
}

PsdFileStruct::~PsdFileStruct() = default;

// An unknown code still installs the plain BaseCodec, so a codec is set even when the result is
// false. Code 0 gets the same codec with a true result.
bool PsdFileStruct::SetCompression(int compression)
{
    std::shared_ptr<Codecs::BaseCodec> codec;
    switch (compression) {
    case 1: codec = std::make_shared<Codecs::PackBitsCodec>(this); break;
    case 2: codec = std::make_shared<Codecs::ZipCodec>(this); break;
    case 3: codec = std::make_shared<Codecs::ZipPredCodec>(this); break;
    default: codec = std::make_shared<Codecs::BaseCodec>(this); break;
    }
    SetCodec(codec);
    return compression >= 0 && compression <= 3;
}

// A null record installs the plain BaseProgressEngine, so progress points to an engine after
// either branch.
void PsdFileStruct::SetProgress(ProgressData* record)
{
    progress.reset();  // the old engine closes its range before the new one opens its own
    if (record)
        progress = std::make_unique<ProgressEngine>(*this, record);
    else
        progress = std::make_unique<BaseProgressEngine>();
}

// Gives the channel bits of a colour kind, or 0 outside 0..5. Kind 2 gives 0x201C, which is bits 2
// to 4 for its three colour channels plus bit 13.
unsigned PsdFileStruct::ChannelSetOf(int kind)
{
    static const unsigned sets[] = {0u, 0x2002u, 0x201Cu, 0x21E0u, 0x2E00u, 0x1000u};
    return kind >= 0 && kind <= 5 ? sets[kind] : 0u;
}

// The width follows version, so this is usable once the constructor or ReadHeader has set it.
quint64 PsdFileStruct::readLength()
{
    return version == 2 ? ReadU64() : ReadU32();
}

void PsdFileStruct::ReadHeader()
{
    if (!SetPos(0) || ReadU32() != 0x38425053u)  // "8BPS"
        ThrowFileFormatError("Bad File Format");
    version = ReadU16();
    if (version != 1 && version != 2)
        ThrowFileFormatError("Bad File Format");
    // Steps over the six reserved bytes that follow the version.
    for (int i = 0; i < 3; ++i)
        ReadU16();
    channels = ReadU16();
    height = ReadU32();
    width = ReadU32();
    depth = ReadU16();
    colorMode = ReadU16();
    if (channels < 1 || channels > MaxChannels)
        ThrowFileFormatError("Bad File Format");
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        ThrowFileFormatError("Unsupported bit depth!");
    // A colour table indexes one byte per pixel; other depths lay their rows out otherwise.
    if (colorMode == 2 && depth != 8)
        ThrowFileFormatError("Unsupported bit depth!");
    // Modes that decode to the same number of colours share a kind; indexed mode 2 joins mode 3
    // because its palette yields three colours. An unlisted mode gets kind 0 and is not refused
    // here.
    switch (colorMode) {
    case 0: case 1: case 8: colorKind = 1; break;
    case 2: case 3: colorKind = 2; break;
    case 4: colorKind = 3; break;
    case 9: colorKind = 4; break;
    default: colorKind = 0;
    }
    channelType = depth == 16 ? -2 : depth == 32 ? -3 : -1;
    // The side limit depends on the version: 30000 pixels for version 1 and 300000 for version 2.
    // It is checked before the dimensions go on to LargestDocument.
    const quint32 side = version == 2 ? 300000u : 30000u;
    if (width < 1 || height < 1 || width > side || height > side)
        ThrowFileFormatError("Unsupported image size!");
    LargestDocument::Check(width, height);
}

void PsdFileStruct::ReadColorModeData()
{
    // The header takes 4 + 2 + 6 + 2 + 4 + 4 + 2 + 2 = 26 bytes; with this section's length field
    // the data starts at 30.
    if (!SetPos(26))
        ThrowFileFormatError("Read error!");
    const quint32 length = ReadU32();
    // Compared as signed 64-bit values, since the right side is negative for a file shorter than
    // 30 bytes.
    if (qint64(length) > GetSize() - 30)
        ThrowFileFormatError("Damaged file!");
    const QByteArray data = ReadByteArray(length);
    if (data.size() != qint64(length))
        ThrowFileFormatError("Read error!");
    // 768 bytes are three planes of 256 entries, all reds first, then greens, then blues. Data of
    // another length is kept raw in colorModeData.
    if (length == 768) {
        const auto* p = reinterpret_cast<const quint8*>(data.constData());
        paletteRed.assign(p, p + 256);
        paletteGreen.assign(p + 256, p + 512);
        paletteBlue.assign(p + 512, p + 768);
    } else {
        colorModeData = data;
    }
    resourcesOffset = 30 + quint64(length);
}

void PsdFileStruct::ReadImageResources()
{
    if (!SetPos(qint64(resourcesOffset)))
        ThrowFileFormatError("Read error!");
    const quint32 length = ReadU32();
    // The length does not count its own four bytes: an offset of 30 and a length of 100 end the
    // section at 134, where the layer section begins.
    const qint64 end = qint64(resourcesOffset) + 4 + length;
    if (end > GetSize())
        ThrowFileFormatError("Damaged file!");
    layerInfoOffset = quint64(end);
    // A block that does not start with a known signature ends the list, as it does for other readers.
    while (GetPos() + 12 <= end) {
        // The smallest block takes 12 bytes: signature 4, id 2, empty name with its pad 2, size 4.
        // Fewer remaining bytes end the loop.
        const quint32 signature = ReadU32();
        if (signature != 0x3842494Du && signature != 0x4D654453u)  // "8BIM", "MeSa"
            break;
        const quint16 id = ReadU16();
        const quint8 nameLength = ReadU8();
        const QByteArray name = ReadByteArray(nameLength);
        // The length byte and the name together fill an even number of bytes: a name of 4 takes 5
        // and needs a pad, a name of 3 takes 4 and needs none.
        if (!(nameLength & 1))
            Skip(1);
        if (GetPos() + 4 > end)
            ThrowFileFormatError("Damaged file!");
        const quint32 size = ReadU32();
        const qint64 data = GetPos();
        if (data + size > end)
            ThrowFileFormatError("Damaged file!");
        readResource(id, name, size);
        // Seeks from the start of the data, so a handler may read less than its block or nothing.
        // An odd size is followed by a pad byte: size 5 moves on by 6.
        if (!SetPos(data + size + (size & 1)))
            ThrowFileFormatError("Read error!");
    }
    MapStandardMetadata();
    // Has to follow the loop, because the resources fill in transparencyIndex, alphaIds and
    // alphaChannelsNamed.
    deriveMergedAlpha();
}

// Example: mode 3 with four channels and none of the naming resources has 4 > 3 channels, so the
// fourth counts as transparency.
void PsdFileStruct::deriveMergedAlpha()
{
    mergedAlpha = transparencyIndex >= 0 || (!alphaIds.empty() && *alphaIds.begin() == 0);
    // An extra channel that no resource names or identifies as a saved channel is the
    // transparency: writers other than the original one leave out resources 1006, 1045 and 1053.
    if (!alphaChannelsNamed && colorKind != 0 && colorMode != 2 && channels > colorChannelCount())
        mergedAlpha = true;
}

// Expects the device at the first data byte and a size already checked against the section. The
// fixed-size cases test size before reading, so a short block leaves the member as it was.
void PsdFileStruct::readResource(quint16 id, const QByteArray& name, qint64 size)
{
    if (id == 1025 || (id >= 2000 && id <= 2998)) {
        // Pascal names in the Mac's character set, as other readers and our writer take them (a
        // UTF-8 locale would turn every byte above 0x7F into U+FFFD); a zero byte ends the name.
        QTextCodec* mac = QTextCodec::codecForName("Apple Roman");
        const int zero = name.indexOf('\0');
        const QByteArray bytes = zero < 0 ? name : name.left(zero);
        pathResources.push_back({id, mac ? mac->toUnicode(bytes) : QString::fromLatin1(bytes), ReadByteArray(size)});
        return;
    }
    switch (id) {
    case 1024:
        if (size >= 2)
            targetLayer = ReadU16();
        break;
    case 1026:
        for (qint64 i = 0; i + 2 <= size; i += 2)
            layerGroupIds.push_back(ReadU16());
        break;
    case 1069:
        if (size >= 2) {
            // The stored count is cut to the ids that fit: a size of 10 holds (10 - 2) / 4 = 2 ids
            // even if the count says 5.
            const qint64 count = std::min<qint64>(ReadU16(), (size - 2) / 4);
            for (qint64 i = 0; i < count; ++i)
                selectedLayerIds.insert(ReadU32());
        }
        break;
    case 1005:
        if (size >= 16) {
            // The value is 16.16 fixed point: 0x00480000 / 65536 gives 72.
            xResolution = ReadU32() / 65536.0;
            const quint16 horizontalUnit = ReadU16();
            ReadU16();
            yResolution = ReadU32() / 65536.0;
            // Both values are per inch whatever unit is shown (Photoshop's and every other
            // writer's reading); the vertical unit is only shown too.
            ReadU16();
            resolutionUnit = horizontalUnit == 1 ? 2 : 3;
        }
        break;
    case 1039:
        iccProfile = ReadByteArray(size);
        if (iccProfile.size() != size)
            iccProfile.clear();
        break;
    case 1036:
        ReadThumbnailHeader(size);
        break;
    case 1037:
        // The cast to a signed type comes first, so 0xFFFFFFA6 is normalised as -90 and not as a
        // huge positive angle.
        if (size >= 4)
            globalAngle = NormalizeAngle180(qint32(ReadU32()));
        break;
    case 1049:
        if (size >= 4)
            globalAltitude = NormalizeAngle180(qint32(ReadU32()));
        break;
    case 1028:
        ReadIptcResource(size);
        break;
    case 1032:
        ReadGridAndGuides(size);
        break;
    case 1058:
    case 1059:
        ReadExifResource(size);
        break;
    case 1060:
        ReadXmpResource(size);
        break;
    default:
        readTransparencyResource(id, size);
        break;
    }
}

// Returns whether the id is one of those handled here, even if the block was too short to give a
// value. For 1006 and 1045 the mere presence counts; their content is not read.
bool PsdFileStruct::readTransparencyResource(quint16 id, qint64 size)
{
    switch (id) {
    case 1046:
        if (size >= 2)
            indexedColorCount = ReadU16();
        return true;
    case 1047:
        // Read as signed, so 0xFFFF becomes -1, which deriveMergedAlpha takes as no transparent
        // index.
        if (size >= 2)
            transparencyIndex = qint16(ReadU16());
        return true;
    case 1053:
        alphaChannelsNamed = true;
        ReadAlphaIdentifiers(size);
        return true;
    case 1006:
    case 1045:
        alphaChannelsNamed = true;
        return true;
    default:
        return false;
    }
}

void PsdFileStruct::SkipLayerAndMaskInfo()
{
    if (!SetPos(qint64(layerInfoOffset)))
        ThrowFileFormatError("Read error!");
    const quint64 length = readLength();
    const quint64 start = layerInfoOffset + quint64(LengthBytes());
    const quint64 size = quint64(GetSize());
    // Testing length alone first keeps the sum from wrapping round when a version 2 file holds a
    // huge 64-bit length.
    if (length > size || start + length > size)
        ThrowFileFormatError("Damaged file!");
    imageDataOffset = start + length;
    // A negative layer count is the writer's mark of a merged image with transparency.
    if (length >= quint64(LengthBytes()) + 2) {
        const quint64 layerInfoLength = readLength();
        if (layerInfoLength >= 2 && qint16(ReadU16()) < 0)
            mergedAlpha = true;
    }
}

void PsdFileStruct::ReadUpToImageData()
{
    ReadHeader();
    ReadColorModeData();
    ReadImageResources();
    SkipLayerAndMaskInfo();
}

// Indexed mode stores one channel of palette indices although its kind 2 stands for three colours,
// so the mode is tested before the table.
int PsdFileStruct::colorChannelCount() const
{
    static const int counts[] = {0, 1, 3, 4, 3, 1};
    return colorMode == 2 ? 1 : counts[colorKind];
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
