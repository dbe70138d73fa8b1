/*
 * Builds a PDF in one forward pass. BeginPage and DrawImage only queue numbered objects in
 * m_pending; EndPage, through FlushPending, turns them into bytes and notes in m_offsets where
 * each one starts. References between objects are written as numbers, so an object may name
 * another that comes later in the output. Finish closes the file with the objects whose content is
 * known last and builds the cross-reference table from m_offsets. The calls run BeginPage,
 * SetPageResolution, DrawImage, EndPage, repeated for each page, then Finish.
 */
#include "formats/pdf/detail/PdfWriter.h"

#include "formats/framework/FileFormatError.h"
#include "formats/pdf/detail/FlateEncode.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QDateTime>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace PDF {

using namespace DataStorage;

namespace {

// The colour channels a page image stores, and their PDF colour space.
struct ImageLayout
{
    const char* space = nullptr;
    std::vector<ChannelId> ids;
};

// The colour bits must match one layout exactly: a plane with red, green and blue plus a further
// bit of the 0x1FFE range leaves space null and is refused, as is a sample type other than U8 or
// U16. Bits outside that range, such as transparency, are masked away first and do not matter.
ImageLayout layoutOf(const PixelPlane& plane)
{
    const unsigned colour = plane.channelMask(0x1FFEu);
    ImageLayout l;
    if (colour == (1u << ChannelIds::Gray))
        l = {"DeviceGray", {ChannelIds::Gray}};
    else if (colour == 0x1Cu)
        l = {"DeviceRGB", {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue}};
    else if (colour == 0x1E0u)
        l = {"DeviceCMYK", {ChannelIds::Cyan, ChannelIds::Magenta, ChannelIds::Yellow, ChannelIds::Black}};
    const ChannelType type = plane.commonType();
    if (!l.space || (type != ChannelU8 && type != ChannelU16))
        ThrowFileFormatError("Unsupported color space!");
    return l;
}

// The plane's colour channels deflated row by row straight to the device, 16-bit samples high
// byte first; the bytes written.
qint64 WritePlane(QIODevice* device, const PixelPlane& plane)
{
    const ImageLayout layout = layoutOf(plane);
    std::vector<ChannelId> ids = layout.ids;
    // PixelFormat gets a bare pointer without a count, so -1 marks the end of the list. It goes on
    // a copy, because layout.ids.size() must keep counting just the colour samples for the row
    // size below.
    ids.push_back(-1);
    const PixelFormat format(ids.data(), plane.commonType());
    const bool wide = plane.commonType() == ChannelU16;
    const int W = plane.width();
    // One packed row: 100 pixels of 16-bit RGB take 100 * 3 * 2 = 600 bytes. The cast to size_t
    // comes first, so the product is not formed in int.
    std::vector<quint8> row(size_t(W) * layout.ids.size() * (wide ? 2 : 1));
    const qint64 start = device->pos();
    Filters::FlateEncode flate(device);
    for (int y = 0; y < plane.height(); ++y) {
        tGetData(plane, IRect(0, y, W, y + 1), row.data(), 0, format);
        // The swap is unconditional, so it relies on the row buffer holding the low byte first.
        if (wide)
            for (size_t i = 0; i + 1 < row.size(); i += 2)
                std::swap(row[i], row[i + 1]);
        if (flate.write(reinterpret_cast<const char*>(row.data()), qint64(row.size())) != qint64(row.size()))
            ThrowFileFormatError("Write error!");
    }
    // Close comes before the position is read, so that bytes the encoder writes on closing count
    // towards the returned length.
    flate.Close();
    return device->pos() - start;
}

}  // namespace

Writer::Writer(QIODevice* device) : m_device(device)
{
    m_pages = MakeDictionary();
    m_pages["Type"] = MakeName("Pages");
    m_pages["Count"] = Object::Int(0);
    m_pages["Kids"] = MakeArray({});
    m_catalog = MakeDictionary();
    m_catalog["Type"] = MakeName("Catalog");
    // The page tree has the fixed number 2 although it is written last; m_counter starts at 2, so
    // the first page gets 3.
    m_catalog["Pages"] = MakeReference(2, &m_pages);
    m_info = MakeDictionary();
    m_offsets[0] = 0;
    // The second line is a comment of bytes above 127, the customary sign to transfer tools that
    // the file is binary.
    put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\xC4\n");
    m_offsets[1] = offsetHere();
    WriteObject(1, m_catalog);
}

Writer::~Writer()
{
    try {
        Finish();
    } catch (...) {
        // Save has reported the failure; the manager keeps the target as it was.
    }
}

void Writer::put(const QByteArray& bytes)
{
    if (m_device->write(bytes) != bytes.size())
        ThrowFileFormatError("Write error!");
}

qint64 Writer::pos() const
{
    return m_device->pos();
}

// Past 4 GiB the offsets would wrap and the file would name the wrong places: refused.
quint32 Writer::offsetHere() const
{
    // Offsets are absolute device positions, while PDF counts them from the start of the file, so
    // the header has to begin at position 0 of the device.
    const qint64 p = pos();
    if (p < 0 || p > qint64(0xFFFFFFFFu))
        ThrowFileFormatError("Unsupported image size!");
    return quint32(p);
}

// May be called at any time before Finish, since m_info is not written until the trailer. Values
// absent from the section leave earlier entries as they are.
void Writer::SetInfo(const MetaData::ptr_t& metadata)
{
    if (!metadata)
        return;
    const MetaDataSection::ptr_t& std = metadata->GetSection("/STD");
    if (!std)
        return;
    for (const char* key : {"Title", "Author", "Creator", "Keywords"})
        if (std->HasValue(key))
            m_info[key] = MakeWString(std->GetValue(key).toString());
    // 5 March 2024, 14:07:09 becomes "D:20240305140709"; an invalid date leaves the entry out.
    if (std->HasValue("CreationDate")) {
        const QDateTime when = std->GetValue("CreationDate").toDateTime();
        if (when.isValid())
            m_info["CreationDate"] = MakeString("D:" + when.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1());
    }
}

// Reserves the numbers of the page and its content stream: 3 and 4 for the first page. With one
// image the page also uses 5 and 6, so the next page starts at 7.
void Writer::BeginPage(const ISize& pixels)
{
    m_page.reset(new PageState);
    m_page->size = pixels;
    m_page->page = m_counter + 1;
    m_page->contents = m_counter + 2;
    m_counter += 2;
    // References into a std::map survive later insertions, so this one and the references made
    // from it hold while DrawImage adds more objects. They end with the clear in FlushPending;
    // after that the Kids entries serve by their number alone.
    Object& contents = m_pending[m_page->contents];
    contents = MakeStream(Map(), QByteArray());
    contents["Length"] = Object::Int(0);
    Object& page = m_pending[m_page->page];
    page = MakeDictionary();
    page["Type"] = MakeName("Page");
    page["Parent"] = MakeReference(2, &m_pages);
    page["Contents"] = MakeReference(m_page->contents, &contents);
    Object resources = MakeDictionary();
    resources["XObject"] = MakeDictionary();
    page["Resources"] = resources;
    updateMediaBox();
    m_pages["Kids"].list()->push_back(MakeReference(m_page->page, &page));
    // The tree is flat, so the number of kids is also the number of pages.
    m_pages["Count"] = Object::Int(int(m_pages["Kids"].list()->size()));
}

// Points for a length in pixels: the largest value of 4 decimals that stays below the pixels at the
// resolution. Raster renderers round extents outwards (a page of exactly 37 pixels and its image
// come out 38 wide in poppler), so a hair less lands them on the pixel grid; 1/10000 point is
// nothing on paper.
double Writer::points(int pixels) const
{
    const double r = m_page->resolution;
    // 37 pixels at 72 per inch first give 37.0, which is not below 37, so the loop steps down once
    // to 36.9999.
    double p = std::floor(pixels * (72.0 / r) * 1e4) / 1e4;
    // Both orders of evaluation are tested because they can round differently, and a reader may
    // use either. Each step works in whole ten-thousandths, so no error builds up. Zero and
    // negative lengths skip the loop.
    while (p > 0 && (p * (r / 72.0) >= pixels || p * r / 72.0 >= pixels))
        p = (std::round(p * 1e4) - 1) / 1e4;
    return p;
}

void Writer::updateMediaBox()
{
    m_pending[m_page->page]["MediaBox"] = MakeArray({Object::Int(0), Object::Int(0),
                                                     Object::Number(points(m_page->size.width)),
                                                     Object::Number(points(m_page->size.height))});
}

// PDF pages are at least 3 units a side (ISO 32000-1, annex C): a resolution that would make the
// page smaller is lowered to the one that gives its shorter side 3 points. Left as it was, a
// bogus resolution of a file (10^8 per inch) gave a media box of 0 by 0 that shows nothing.
void Writer::SetPageResolution(double resolution)
{
    // Call this before DrawImage: placements already in the content stream keep the old scale, and
    // only the media box would change. The negated test also turns away a NaN.
    if (!m_page || !(resolution > 0.01))
        return;
    constexpr double kMinPagePoints = 3.0;
    const int shorter = std::min(m_page->size.width, m_page->size.height);
    // A shorter side of 100 pixels caps the resolution at 100 * 72 / 3 = 2400. A side of 0 would
    // make the cap 0 and points() divide by it, hence the guard.
    m_page->resolution = shorter > 0 ? std::min(resolution, shorter * 72.0 / kMinPagePoints) : resolution;
    updateMediaBox();
}

void Writer::DrawImage(const PixelPlane& plane, const IPoint& position)
{
    if (!m_page)
        return;
    // An unsupported plane throws here, before the page or the counters have changed.
    const ImageLayout layout = layoutOf(plane);
    const QByteArray resource = "Img" + QByteArray::number(++m_images);
    // PDF measures y upwards from the bottom edge: a plane 30 high at y = 10 on a page 100 high
    // has its lower edge at 60. The matrix below stretches the unit square of an image to its size
    // and moves it there; q and Q keep that matrix from reaching the next image.
    const int bottom = m_page->size.height - plane.height() - position.y;
    const QByteArray placement = "q\n   " + FormatReal(points(plane.width())) + " 0 0 " +
                                 FormatReal(points(plane.height())) + " " + FormatReal(points(position.x)) + " " +
                                 FormatReal(points(bottom)) + " cm\n   /" + resource + " Do\nQ";
    Object& contents = m_pending[m_page->contents];
    auto* stream = static_cast<StreamData*>(contents.data());
    // Placements are appended in call order, so a later image paints over an earlier one.
    if (!stream->bytes.isEmpty())
        stream->bytes += '\n';
    stream->bytes += placement;
    contents["Length"] = Object::Int(stream->bytes.size());

    // The length object must have the higher number. FlushPending writes in ascending order, and
    // the compressed length is known only after the image stream has gone out, so the 0 below is
    // replaced just before its own turn.
    const int image = m_counter + 1, length = m_counter + 2;
    m_counter += 2;
    Object& lengthObject = m_pending[length];
    lengthObject = Object::Int(0);
    Object& xobject = m_pending[image];
    // The pixels are not compressed here but when the page is flushed.
    xobject = MakeStream(Map(), plane);
    xobject["Length"] = MakeReference(length, &lengthObject);
    xobject["Type"] = MakeName("XObject");
    xobject["Subtype"] = MakeName("Image");
    xobject["Width"] = Object::Int(plane.width());
    xobject["Height"] = Object::Int(plane.height());
    xobject["ColorSpace"] = MakeName(layout.space);
    xobject["BitsPerComponent"] = Object::Int(plane.commonType() == ChannelU16 ? 16 : 8);
    xobject["Filter"] = MakeName("FlateDecode");
    // The content stream finds the image by this name. m_images runs over the whole file, so names
    // do not repeat between pages.
    m_pending[m_page->page]["Resources"]["XObject"][resource] = MakeReference(image, &xobject);
}

void Writer::EndPage()
{
    FlushPending();
}

void Writer::FlushPending()
{
    m_lastDelimiter = '\n';
    for (auto& [number, object] : m_pending) {
        m_offsets[number] = offsetHere();
        WriteObject(number, object);
    }
    m_pending.clear();
    m_page.reset();
}

void Writer::Finish()
{
    if (m_finished)
        return;
    // Set before writing starts, so a Finish that throws is not run again by the destructor.
    m_finished = true;
    if (m_page)
        EndPage();
    WriteTrailer();
}

void Writer::WriteTrailer()
{
    Object trailer = MakeDictionary();
    if (!m_info.map()->empty()) {
        // An empty dictionary takes no number, which keeps the numbering free of gaps.
        const int number = ++m_counter;
        m_offsets[number] = offsetHere();
        WriteObject(number, m_info);
        trailer["Info"] = MakeReference(number, &m_info);
    }
    // The page tree waits until here because Kids and Count grow with each page.
    m_offsets[2] = offsetHere();
    WriteObject(2, m_pages);
    trailer["Root"] = MakeReference(1, &m_catalog);
    const qint64 xref = offsetHere();
    WriteXref();
    // Size is the highest object number plus one. Numbers run from 0 without gaps, so the entry
    // count equals it: one page with one image and no information gives 0 to 6, hence 7.
    trailer["Size"] = Object::Int(int(m_offsets.size()));
    put("trailer\n");
    m_indent.clear();
    m_lastDelimiter = '\n';
    WriteDictionary(*trailer.map(), false);
    put("\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    m_offsets.clear();
}

void Writer::WriteObject(int number, const Object& object)
{
    put(QByteArray::number(number) + " 0 obj\n");
    WriteValue(object);
    put("\nendobj\n");
    m_lastDelimiter = '\n';
}

void Writer::WriteValue(const Object& o)
{
    switch (o.type()) {
    case None:
        break;
    case Boolean:
        put(o.boolValue() ? "true" : "false");
        break;
    case Integer:
        put(QByteArray::number(o.intValue()));
        break;
    case Real:
        put(FormatReal(o.realValue()));
        break;
    case String:
        put("(" + EscapeString(static_cast<StringData*>(o.data())->bytes) + ")");
        m_lastDelimiter = ')';
        break;
    case WString: {
        const QString& text = static_cast<WStringData*>(o.data())->text;
        // The mark FE FF declares UTF-16 with the high byte first; "A" becomes FE FF 00 41.
        // Characters beyond 16 bits pass as their two surrogates.
        QByteArray bytes("\xFE\xFF", 2);
        for (QChar c : text) {
            bytes += char(c.unicode() >> 8);
            bytes += char(c.unicode() & 0xFF);
        }
        put("(" + EscapeString(bytes) + ")");
        m_lastDelimiter = ')';
        break;
    }
    case Name:
        // Names are written unescaped, so their bytes must already be legal in a PDF name.
        put("/" + static_cast<NameData*>(o.data())->bytes);
        break;
    case Array:
        put("[ ");
        for (const Object& item : *o.list()) {
            WriteValue(item);
            put(" ");
        }
        put("]");
        m_lastDelimiter = ']';
        break;
    case Dictionary:
        // m_lastDelimiter affects layout alone: a dictionary that follows other output starts on a
        // line of its own.
        WriteDictionary(*o.map(), m_lastDelimiter != '\n');
        break;
    case Stream:
        WriteStream(*static_cast<StreamData*>(o.data()));
        break;
    case Reference:
        put(QByteArray::number(static_cast<ReferenceData*>(o.data())->number) + " 0 R");
        m_lastDelimiter = 'R';
        break;
    }
}

void Writer::WriteDictionary(const Map& map, bool newline)
{
    const QByteArray outer = m_indent;
    put(newline ? "\n" + outer + "<<" : outer + "<<");
    m_indent = outer + "   ";
    for (const auto& [key, value] : map) {
        put("\n" + m_indent + "/" + key + " ");
        WriteValue(value);
    }
    m_indent = outer;
    put("\n" + outer + ">>");
    m_lastDelimiter = '>';
}

void Writer::WriteStream(StreamData& stream)
{
    WriteDictionary(stream.map, false);
    put("\nstream\n");
    qint64 length = 0;
    if (stream.holdsPlane) {
        length = WritePlane(m_device, stream.plane);
    } else {
        put(stream.bytes);
        length = stream.bytes.size();
    }
    const auto it = stream.map.find("Length");
    // the length object is a 32-bit integer
    if (length > std::numeric_limits<int>::max())
        ThrowFileFormatError("Unsupported image size!");
    // Image streams refer to a length object, which gets its value now. Content streams hold a
    // plain integer that DrawImage keeps current, and it is already written.
    if (it != stream.map.end() && it->second.type() == Reference)
        *static_cast<ReferenceData*>(it->second.data())->target = Object::Int(int(length));
    put("\nendstream");
    m_lastDelimiter = 'm';
}

void Writer::WriteXref()
{
    put("xref\n");
    auto it = m_offsets.begin();
    // Each pass takes one run of consecutive numbers and heads it with its first number and count,
    // "0 7" for objects 0 to 6. A gap would begin another section.
    while (it != m_offsets.end()) {
        auto end = it;
        int next = it->first;
        while (end != m_offsets.end() && end->first == next) {
            ++end;
            ++next;
        }
        put(QByteArray::number(it->first) + " " + QByteArray::number(next - it->first) + "\n");
        // object 0 heads the list of free objects
        for (; it != end; ++it)
            WriteXrefEntry(it->second, it->first == 0 ? 65535 : 0, it->first == 0 ? 'f' : 'n');
    }
}

// One 20-byte entry of the cross-reference table.
void Writer::WriteXrefEntry(quint32 offset, int generation, char kind)
{
    // Readers jump to entries by size, so the widths are fixed: offset 16 gives "0000000016 00000
    // n", a space and a newline. The largest 32-bit offset has exactly 10 digits.
    put(QByteArray::number(offset).rightJustified(10, '0') + " " + QByteArray::number(generation).rightJustified(5, '0') +
        " " + kind + " \n");
}

}  // namespace PDF
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
