#include "formats/jpeg/detail/JpegMarkers.h"

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Detail {

namespace {

// The payload of one marker, read through libjpeg's source and never beyond the payload.
class MarkerReader
{
public:
    explicit MarkerReader(j_decompress_ptr cinfo) : m_cinfo(cinfo)
    {
        const int hi = byte();
        const int lo = byte();
        m_left = std::max(0, ((hi << 8) | lo) - 2);
    }

    int left() const { return m_left; }
    MyJpegSourceMgr& manager() const { return *MyJpegSourceMgr::FromLibjpeg(m_cinfo); }

    // Up to n payload bytes (cut to what the marker still holds) appended to out.
    int read(QByteArray& out, int n)
    {
        n = std::min(n, m_left);
        const int start = out.size();
        out.resize(start + n);
        for (int done = 0; done < n;) {
            fillIfEmpty();
            jpeg_source_mgr* src = m_cinfo->src;
            const int k = int(std::min<size_t>(size_t(n - done), src->bytes_in_buffer));
            std::memcpy(out.data() + start + done, src->next_input_byte, size_t(k));
            src->next_input_byte += k;
            src->bytes_in_buffer -= size_t(k);
            done += k;
        }
        m_left -= n;
        return n;
    }
    // One payload byte, or -1 when the marker holds no more.
    int next()
    {
        if (m_left <= 0)
            return -1;
        --m_left;
        return byte();
    }
    // Up to n bytes as a big-endian number; false when the marker ends first.
    bool number(int n, quint32& value)
    {
        if (m_left < n) {
            skipRest();
            return false;
        }
        value = 0;
        for (int i = 0; i < n; ++i)
            value = (value << 8) | quint32(next());
        return true;
    }
    void skip(int n)
    {
        n = std::min(n, m_left);
        if (n > 0)
            (*m_cinfo->src->skip_input_data)(m_cinfo, long(n));
        m_left -= n;
    }
    void skipRest() { skip(m_left); }

private:
    void fillIfEmpty()
    {
        if (m_cinfo->src->bytes_in_buffer == 0)
            (*m_cinfo->src->fill_input_buffer)(m_cinfo);
    }
    int byte()
    {
        fillIfEmpty();
        jpeg_source_mgr* src = m_cinfo->src;
        --src->bytes_in_buffer;
        return *src->next_input_byte++;
    }

    j_decompress_ptr m_cinfo;
    int m_left = 0;
};

const char kXmpId[] = "http://ns.adobe.com/xap/1.0/";  // 28 characters, a 0 follows in the file

}  // namespace

boolean JpegReadApp1(j_decompress_ptr cinfo)
{
    MarkerReader r(cinfo);
    if (r.left() < 6) {
        r.skipRest();
        return TRUE;
    }
    QByteArray id;
    r.read(id, 4);
    if (id == "Exif") {
        r.skip(2);  // the two bytes after the identifier are not examined
        QByteArray& exif = r.manager().exif;
        exif.clear();
        r.read(exif, r.left());
    } else if (r.left() <= 24 || id != QByteArray(kXmpId, 4)) {
        r.skipRest();
    } else {
        r.read(id, 24);
        if (id == QByteArray(kXmpId, 28)) {
            r.skip(1);
            QByteArray& xmp = r.manager().xmp;
            xmp.clear();
            r.read(xmp, r.left());
        }
        r.skipRest();
    }
    return TRUE;
}

boolean JpegReadApp2(j_decompress_ptr cinfo)
{
    MarkerReader r(cinfo);
    if (r.left() < 14) {
        r.skipRest();
        return TRUE;
    }
    QByteArray id;
    r.read(id, 11);
    if (id != "ICC_PROFILE") {
        r.skipRest();
        return TRUE;
    }
    r.skip(1);
    const int sequence = r.next();
    const int count = r.next();
    std::vector<QByteArray>& table = r.manager().iccChunks;
    if (table.empty())
        table.resize(size_t(count));
    // A number seen before (a profile embedded twice, a header read again) keeps its first chunk:
    // appending the repeat would shift every later byte of the profile.
    if (r.left() > 0 && sequence >= 1 && size_t(sequence) <= table.size() && table[size_t(sequence - 1)].isEmpty())
        r.read(table[size_t(sequence - 1)], r.left());
    r.skipRest();
    return TRUE;
}

namespace {

// The image resources after a Photoshop identifier and its first "8BIM": resources before the
// IPTC one are passed over. Its data fill the IPTC payload (replacing an earlier one); what the
// marker cannot hold is owed to the markers that follow.
void readIptcResource(MarkerReader& r, MyJpegSourceMgr& m)
{
    quint32 signature = 0x3842494Du, resource = 0, nameLength = 0, size = 0;
    while (signature == 0x3842494Du && r.number(2, resource) && r.number(1, nameLength)) {
        // the name's length byte and the name together have an even size
        r.skip(int(nameLength | 1u));
        if (!r.number(4, size))
            return;
        const qint64 even = (qint64(size) + 1) & ~qint64(1);
        if (resource == 0x0404) {
            if (size == 0)
                return;
            m.iptc.clear();
            const int n = r.read(m.iptc, int(std::min<qint64>(even, r.left())));
            m.iptcOwed = std::max<qint64>(0, qint64(size) - n);
            return;
        }
        r.skip(int(std::min<qint64>(even, r.left())));
        if (!r.number(4, signature))
            return;
    }
}

// A resource too large for one marker goes on in the next ones, each with the identifier and no
// resource header of its own, as Photoshop and exiftool split it; head holds the first bytes.
void continueIptc(MarkerReader& r, MyJpegSourceMgr& m, const QByteArray& head, qint64 owed)
{
    const int fromHead = int(std::min<qint64>(owed, head.size()));
    m.iptc.append(head.left(fromHead));
    const int more = r.read(m.iptc, int(std::min<qint64>(owed - fromHead, r.left())));
    m.iptcOwed = owed - fromHead - more;
}

}  // namespace

boolean JpegReadApp13(j_decompress_ptr cinfo)
{
    MarkerReader r(cinfo);
    MyJpegSourceMgr& m = r.manager();
    const qint64 owed = m.iptcOwed;
    m.iptcOwed = 0;
    if (r.left() <= 24) {
        r.skipRest();
        return TRUE;
    }
    QByteArray id;
    for (int i = 0; i < 16; ++i) {
        const int c = r.next();
        if (c < 0)
            break;
        id.append(char(c));
        if (c == 0)
            break;
    }
    if (id.startsWith("Photoshop")) {
        QByteArray head;
        r.read(head, 4);
        if (head == "8BIM")
            readIptcResource(r, m);
        else if (owed > 0)
            continueIptc(r, m, head, owed);
    }
    r.skipRest();
    return TRUE;
}

boolean JpegReadCom(j_decompress_ptr cinfo)
{
    MarkerReader r(cinfo);
    QByteArray text;
    r.read(text, r.left());
    r.manager().comments.append(QString::fromLatin1(text.constData(), text.size()));
    return TRUE;
}

}  // namespace Detail
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
