/*
 * Reads an ICC profile from a seekable stream into header fields and a map of parsed tags, and
 * writes it back with offsets, size and ID worked out afresh. The file and memory loaders both end
 * in read, which checks the header, then the whole directory, and only then parses tags. The media
 * white and black points are derived from tags, so read and setTag recompute them through
 * updateWhiteBlack. The typed find methods all go through findTag and give null for a missing tag
 * or one of another type.
 */
#include "cmm/engine/Profile.h"

#include "cmm/engine/CmmLog.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/TagLayout.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <algorithm>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace Orvex::CMM {

void refPtrAddRef(const cProfile* profile) noexcept
{
    profile->addRef();
}

void refPtrRelease(const cProfile* profile) noexcept
{
    profile->releaseRef();
}

cProfile::cProfile()
    : m_colorSpace(sig("RGB ")), m_pcs(sig("XYZ ")), m_cmm(sig("ORVX")), m_platform(sig("MSFT")),
      m_manufacturer(sig("ORVX")), m_creator(sig("ORVX"))
{
}

cProfile::~cProfile() = default;

bool cProfile::loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        CMM_WARN() << QStringLiteral("Failed to open file %1: %2\n").arg(path, file.errorString());
        return false;
    }
    QDataStream s(&file);
    const bool ok = read(s, path);
    file.close();
    if (!ok)
        CMM_DEBUG() << "Failed load profile: \"" << path << "\"\n";
    return ok;
}

bool cProfile::fromMemoryBlock(const void *data, qint64 size)
{
    // The upper bound is there because the size is narrowed to int below. The bytes are copied, so
    // the caller's block need not outlive the call.
    if (!data || size <= 0 || size > std::numeric_limits<int>::max()) {
        CMM_WARN() << "Invalid 'MemoryBlock' profile header\n";
        return false;
    }
    QByteArray bytes(static_cast<const char *>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QDataStream s(&buffer);
    return read(s, QStringLiteral("MemoryBlock"));
}

namespace {
// Signed 16.16 fixed point to float: 63190 / 65536 gives 0.9642. The write method reverses it with
// rounding.
float s15(qint32 v) { return float(v / 65536.0); }

struct sDirEntry {
    quint32 signature, offset, size;
};

// Directory entries may repeat or overlap each other's data. A range already read as the same
// kind of tag is taken over, and the distinct ranges together may claim at most twice the data,
// so that a short directory cannot make the reader copy or expand the same bytes without end.
class cTagRanges
{
public:
    // With 1000 bytes of data the budget is 2000, so three different ranges of 900 bytes leave
    // 1100, then 200, then -700, and the third claim fails.
    explicit cTagRanges(qint64 data) : m_budget(2 * data) {}

    const TagValue *find(const sDirEntry &e) const
    {
        const auto it = m_read.find(key(e));
        return it == m_read.end() ? nullptr : &it->second;
    }
    bool claim(const sDirEntry &e)
    {
        m_budget -= qint64(e.size);
        return m_budget >= 0;
    }
    void keep(const sDirEntry &e, const TagValue &value) { m_read.emplace(key(e), value); }

private:
    // The family is part of the key because the same bytes parse to different values when read as
    // another kind of tag.
    static std::tuple<quint32, quint32, quint32> key(const sDirEntry &e)
    {
        return {e.offset, e.size, tagReadFamily(e.signature)};
    }
    std::map<std::tuple<quint32, quint32, quint32>, TagValue> m_read;
    qint64 m_budget;
};
} // namespace

bool cProfile::read(QDataStream &s, const QString &name)
{
    s.setByteOrder(QDataStream::BigEndian);
    QIODevice *dev = s.device();
    // Tags are reached by seeking and checked against the device size, neither of which a
    // sequential device offers.
    if (!dev || dev->isSequential()) {
        CMM_WARN() << "Invalid '" << name << "' profile header\n";
        return false;
    }
    // The profile may start anywhere in the device; tag offsets count from this position, not from
    // the start of the device.
    const qint64 base = dev->pos();
    const qint64 available = dev->size() - base;

    quint32 size = 0, cmm = 0, version = 0, cls = 0, cs = 0, pcs = 0, magic = 0, platform = 0, flags = 0,
            manufacturer = 0, model = 0, attrHi = 0, attrLo = 0, intent = 0, creator = 0;
    quint16 date[6] = {};
    qint32 ill[3] = {};
    // The fields must be read in exactly this order and width: 24 bytes here, 12 of date, 32 up to
    // the intent, 16 up to the creator and 44 of rest make up the 128-byte header.
    s >> size >> cmm >> version >> cls >> cs >> pcs;
    for (quint16 &d : date)
        s >> d;
    s >> magic >> platform >> flags >> manufacturer >> model >> attrHi >> attrLo >> intent;
    s >> ill[0] >> ill[1] >> ill[2] >> creator;
    char rest[44];
    if (s.readRawData(rest, 44) != 44 && s.status() == QDataStream::Ok)
        s.setStatus(QDataStream::ReadPastEnd);
    // A wrong signature does not return here but marks the stream as corrupt, which makes the next
    // test fail.
    if (s.status() != QDataStream::Ok || magic != sig("acsp")) {
        s.setStatus(QDataStream::ReadCorruptData);
        CMM_WARN() << "Corrupted profile header\n";
    }
    if (s.status() != QDataStream::Ok || size < 128) {
        s.setStatus(QDataStream::ReadCorruptData);
        CMM_WARN() << "Invalid '" << name << "' profile header\n";
        return false;
    }
    // A block cut short (embedded profiles whose APP2 or iCCP data ended early) keeps the tags
    // that lie before the cut; nothing past the data is read.
    const bool cut = qint64(size) > available;
    if (cut)
        CMM_WARN() << "Profile '" << name << "' is cut short: " << available << " of " << size << " bytes\n";
    // The fields are assigned before the directory is checked, so a read that fails later has
    // already changed them.
    m_cmm = cmm;
    m_version = version;
    m_class = cls;
    m_colorSpace = cs;
    m_pcs = pcs;
    m_created = makeDateTime(date[0], date[1], date[2], date[3], date[4], date[5]);
    m_platform = platform;
    m_flags = flags;
    m_manufacturer = manufacturer;
    m_model = model;
    m_attributes = attrHi;
    m_intent = intent;
    m_illuminant = {s15(ill[0]), s15(ill[1]), s15(ill[2])};
    // Brings an illuminant stored on a scale of 100 down to a scale of 1: (96.42, 100, 82.49)
    // takes two rounds to reach (0.9642, 1, 0.8249). The loop stops as soon as one component is 2
    // or less, so normal values pass unchanged.
    while (m_illuminant.X > 2 && m_illuminant.Y > 2 && m_illuminant.Z > 2) {
        m_illuminant.X /= 10;
        m_illuminant.Y /= 10;
        m_illuminant.Z /= 10;
    }
    m_creator = creator;
    std::copy(rest, rest + 16, reinterpret_cast<char *>(m_id));

    // Leaves the stream marked as corrupt for the caller. The warning is logged only if the stream
    // was still Ok, so an error it already carries does not get a second message.
    auto structureFailure = [&]() {
        if (s.status() == QDataStream::Ok) {
            s.setStatus(QDataStream::ReadCorruptData);
            CMM_WARN() << "Corrupted '" << name << "' profile structure\n";
        }
        return false;
    };

    quint32 count = 0;
    s >> count;
    // the directory must lie within the size field and within the data: a size field that
    // overstates the block must not size the directory's memory
    const qint64 dirEnd = 128 + 4 + 12 * qint64(count);
    // The signed cast turns away a count of 0 as well as counts of 0x80000000 and above.
    if (s.status() != QDataStream::Ok || qint32(count) <= 0 || qint64(size) < dirEnd - 4 || dirEnd > available)
        return structureFailure();

    std::vector<sDirEntry> dir(count);
    for (quint32 i = 0; i < count; ++i)
        s >> dir[i].signature >> dir[i].offset >> dir[i].size;
    if (s.status() != QDataStream::Ok)
        return structureFailure();
    // The whole directory is checked before the first tag is parsed, and one bad entry rejects the
    // profile. Ends are compared with the declared size, not the data present, so entries beyond a
    // cut pass here and are skipped one by one below. The sums are 64-bit because offset plus size
    // can exceed 32 bits.
    for (quint32 i = 0; i < count; ++i) {
        const sDirEntry &e = dir[i];
        const bool outside = qint64(e.offset) < dirEnd || qint64(e.offset) + qint64(e.size) > qint64(size);
        if (e.offset < 128 || e.size == 0 || outside) {
            CMM_WARN() << QString::asprintf("Invalid icTags%d[%p], offset: %d, size: %d\n", int(i + 1),
                                            static_cast<const void *>(&dir[i]), int(e.offset), int(e.size));
            return structureFailure();
        }
    }
    // Tags may share or overlap their data (compact profiles nest small tags inside others); each
    // tag is parsed on its own within its own bounds, so only the header and directory are off limits.
    m_tags.clear();
    cTagRanges ranges(std::min(qint64(size), available));
    for (quint32 i = 0; i < count; ++i) {
        const sDirEntry &e = dir[i];
        if (cut && qint64(e.offset) + qint64(e.size) > available) {
            CMM_WARN() << "Tag " << sigToString(e.signature) << " lies past the end of '" << name << "'\n";
            continue;
        }
        // A reused range costs no budget and no parsing. If a signature occurs twice, the later
        // entry replaces the earlier one.
        if (const TagValue *same = ranges.find(e)) {
            m_tags[e.signature] = *same;
            continue;
        }
        if (!ranges.claim(e)) {
            CMM_WARN() << "Tags of '" << name << "' claim more data than the profile holds\n";
            return structureFailure();
        }
        if (!dev->seek(base + e.offset))
            return structureFailure();
        sTagReadContext ctx{this, &s, e.signature, base, e.offset, e.size};
        TagValue value;
        if (!readTag(ctx, value))
            return structureFailure();
        // A parser that reads on into the next tag's bytes causes no stream error, so the end
        // position is compared with the tag's own bounds.
        if (dev->pos() > ctx.end()) {
            CMM_WARN() << "Tag " << sigToString(e.signature) << " runs past its size in '" << name << "'\n";
            return structureFailure();
        }
        // This takes a copy, so it has to come before the value is moved into the tag map.
        ranges.keep(e, value);
        m_tags[e.signature] = std::move(value);
    }
    // Only a cut block is held to this test; a complete one loads even if it lacks tags its class
    // needs.
    if (cut && !hasClassTags())
        return structureFailure();
    // This value matches none of the signatures updateWhiteBlack looks for, so both points are
    // refreshed.
    updateWhiteBlack(0xFFFFFFFFu);
    return true;
}

bool cProfile::hasClassTags() const
{
    auto has = [this](const char (&sg)[5]) { return m_tags.count(sig(sg)) != 0; };
    if (m_class == sig("link") || m_class == sig("abst"))
        return has("A2B0");
    if (m_class == sig("nmcl"))
        return has("ncl2");
    if (m_class == sig("prtr") || m_class == sig("spac"))
        return has("A2B0") && has("B2A0");
    // input and display profiles: a table, or the matrix-shaper of their colour space
    if (has("A2B0"))
        return true;
    if (m_colorSpace == sig("GRAY"))
        return has("kTRC");
    // The matrix-shaper counts only when complete, with three colorants and three curves. Any
    // other colour space, such as CMYK, has no substitute for the table and ends in false.
    if (m_colorSpace == sig("RGB "))
        return has("rXYZ") && has("gXYZ") && has("bXYZ") && has("rTRC") && has("gTRC") && has("bTRC");
    return false;
}

// Reopens the device for reading too, because write reads its own output back to compute the ID.
// Old content is truncated. The device stays open after success and is closed if writing fails.
bool cProfile::save(QIODevice &device) const
{
    if (device.isOpen())
        device.close();
    if (!device.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        CMM_WARN() << "Cannot open the profile device for writing\n";
        return false;
    }
    QDataStream s(&device);
    if (!write(s)) {
        device.close();
        return false;
    }
    return true;
}

bool cProfile::serializeTag(quint32 signature, const TagValue &value, QByteArray &bytes) const
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    QDataStream s(&buffer);
    s.setByteOrder(QDataStream::BigEndian);
    sTagWriteContext ctx{this, &s, signature};
    return writeTag(ctx, value) && s.status() == QDataStream::Ok;
}

bool cProfile::write(QDataStream &s) const
{
    s.setByteOrder(QDataStream::BigEndian);
    QIODevice *dev = s.device();
    if (!dev)
        return false;
    const qint64 start = dev->pos();
    // The size is not known yet, so a zero holds its place until the data has been written.
    s << quint32(0) << m_cmm << m_version << m_class << m_colorSpace << m_pcs;
    writeDateTimeFields(s, m_created);
    s << sig("acsp") << m_platform << m_flags << m_manufacturer << m_model << m_attributes << quint32(0) << m_intent;
    for (float v : {m_illuminant.X, m_illuminant.Y, m_illuminant.Z})
        s << qint32(roundHalfAway(double(v) * 65536.0));
    s << m_creator;
    const char zeros[44] = {};
    s.writeRawData(zeros, 44);
    // Tags that were read from shared data (A2B0 to A2B2 of one table, say) serialise to the same
    // bytes; they share them again so that the profile does not grow with every save.
    cTagLayout layout;
    // Every tag is serialised before the directory goes out, since the directory precedes the data
    // and needs the final offsets and sizes.
    for (const auto &[signature, value] : m_tags) {
        QByteArray bytes;
        if (!serializeTag(signature, value, bytes)) {
            CMM_WARN() << "Cannot write tag " << sigToString(signature) << "\n";
            return false;
        }
        layout.add(signature, std::move(bytes));
    }
    layout.plan(128 + 4 + 12 * qint64(layout.count()));
    s << quint32(layout.count());
    for (int i = 0; i < layout.count(); ++i)
        s << layout.signature(i) << quint32(layout.offset(i)) << quint32(layout.size(i));
    // Only entries that own their bytes are written; the others point at an owner's offset. The
    // data must land exactly where the directory already says it does.
    for (int i = 0; i < layout.count(); ++i) {
        if (!layout.ownsData(i))
            continue;
        s.writeRawData(layout.bytes(i).constData(), int(layout.size(i)));
        // Pads to a four-byte bound counted from the profile's start: data ending at 266 leaves
        // 266 % 4 = 2 and gets two zero bytes, so the next tag starts at 268.
        for (qint64 p = dev->pos() - start; p % 4; ++p)
            s << quint8(0);
    }
    if (s.status() != QDataStream::Ok)
        return false;
    const qint64 total = dev->pos() - start;
    if (!dev->seek(start))
        return false;
    s << quint32(total);

    // From version 4 on, the ID is an MD5 of the finished profile, so this must follow the size
    // patch above.
    if (m_version > 0x03FFFFFFu) {
        if (!dev->seek(start))
            return false;
        QCryptographicHash md5(QCryptographicHash::Md5);
        qint64 done = 0;
        char block[1024];
        while (done < total) {
            const qint64 want = std::min<qint64>(1024, total - done);
            const qint64 got = dev->read(block, want);
            if (got <= 0)
                return false;
            for (qint64 i = 0; i < got; ++i) {
                // The position is counted from the profile's start, not within the block, so short
                // reads do not shift the masked ranges. Flags (44 to 47), rendering intent (64 to
                // 67) and the ID itself (84 to 99) are hashed as zeros, as the ICC format
                // requires.
                const qint64 at = done + i;
                if ((at >= 44 && at < 48) || (at >= 64 && at < 68) || (at >= 84 && at < 100))
                    block[i] = 0;
            }
            md5.addData(block, int(got));
            done += got;
        }
        const QByteArray id = md5.result();
        // The const method also updates the mutable m_id, so profileID() returns what was last
        // written.
        std::copy(id.constBegin(), id.constEnd(), reinterpret_cast<char *>(m_id));
        if (!dev->seek(start + 84))
            return false;
        s.writeRawData(id.constData(), 16);
    } else {
        std::fill(m_id, m_id + 16, 0);
    }
    // Goes back to the end, so that a caller can go on writing after the profile.
    if (!dev->seek(start + total))
        return false;
    return s.status() == QDataStream::Ok;
}

// Builds a display name from up to three texts. With a description D and a maker M it gives "M -
// D", or just D if M is empty or already contained in it. Without a description it falls back to
// the model N, giving "N - M" unless N is longer than 30 characters or starts with the first eight
// of M. Texts that hold a web address instead of a name are dropped.
QString cProfile::description() const
{
    auto text = [&](const char (&sg)[5]) {
        const QString *t = findText(sig(sg));
        return t ? *t : QString();
    };
    QString desc = text("desc");
    if (desc.startsWith(QLatin1String("Copyrig")))
        desc.clear();
    QString maker = text("dmnd");
    if (maker.contains(QLatin1String("http"), Qt::CaseInsensitive))
        maker.clear();
    if (!desc.isEmpty()) {
        if (maker.isEmpty())
            return desc;
        if (!desc.contains(maker, Qt::CaseInsensitive))
            return QStringLiteral("%1 - %2").arg(maker, desc);
        return desc;
    }
    QString model = text("dmdd");
    if (model.contains(QLatin1String("http"), Qt::CaseInsensitive))
        model.clear();
    if (!maker.isEmpty() && model.size() <= 30 && !model.startsWith(maker.left(8)))
        return QStringLiteral("%1 - %2").arg(model, maker);
    return model;
}

// The signature names the tag that changed. Before version 4 a white or black point tag refreshes
// only its own point, a chad tag changes nothing, and the values are used as stored. From version
// 4 on, both points are reset from their tags and then taken back through the inverse of the
// adaptation matrix: a chad that scales Z by 1.5 turns a stored Z of 0.825 into 0.55.
void cProfile::updateWhiteBlack(quint32 sg)
{
    const bool v2 = m_version < 0x04000000u;
    if (sg == sig("chad") && v2)
        return;
    const sXYZ *w = findXYZ(sig("wtpt"));
    const sXYZ *b = findXYZ(sig("bkpt"));
    if (!v2) {
        // version 4: start from the tag values every time so that no point is adapted twice
        m_mediaWhite = w ? *w : kD50;
        m_mediaBlack = b ? *b : sXYZ{0, 0, 0};
    } else {
        if (sg != sig("bkpt"))
            m_mediaWhite = w ? *w : kD50;
        if (sg != sig("wtpt"))
            m_mediaBlack = b ? *b : sXYZ{0, 0, 0};
        return;
    }
    // A chad tag takes precedence. Without one, a matrix is computed for display profiles and for
    // those with flag bit 0 set; for the rest the identity leaves the points as stored.
    sMat3 m = identity3();
    if (const sChadMatrix *c = findChad(sig("chad")))
        m = c->m;
    else if (m_class == sig("mntr") || (m_flags & 1))
        bradfordMatrix(m_mediaWhite, m_illuminant, m);
    sMat3 inv;
    // A matrix that cannot be inverted leaves both points at their tag values.
    if (!invert3(m, inv))
        return;
    m_mediaWhite = mulVec3(inv, m_mediaWhite);
    m_mediaBlack = mulVec3(inv, m_mediaBlack);
}

// The other tag setters end here. The points are refreshed with the version, class, flags and
// illuminant of that moment, so those should be set before the tags. In version 4, wtpt and chad
// may then come in either order.
void cProfile::setTag(quint32 sg, TagValue value)
{
    m_tags[sg] = std::move(value);
    if (sg == sig("bkpt") || sg == sig("chad") || sg == sig("wtpt"))
        updateWhiteBlack(sg);
}

void cProfile::removeTag(quint32 sg) { m_tags.erase(sg); }

void cProfile::setLUTTag(quint32 sg, const cLUT &table) { setTag(sg, table); }
void cProfile::setText(quint32 sg, const QString &text) { setTag(sg, text); }
void cProfile::setCurve(quint32 sg, const sToneCurve &curve) { setTag(sg, curve); }
void cProfile::setXYZ(quint32 sg, const sXYZ &value) { setTag(sg, value); }

// The pointer refers into the tag map. It survives the addition of other tags but not the removal
// of this one, and setting the same signature again changes the value behind it.
const TagValue *cProfile::findTag(quint32 sg) const
{
    const auto it = m_tags.find(sg);
    return it == m_tags.end() ? nullptr : &it->second;
}

namespace {

// The tag's value when it holds a T, else null (also for no tag).
template <typename T>
const T *tagAs(const TagValue *t)
{
    return t ? std::get_if<T>(t) : nullptr;
}

} // namespace

const QString *cProfile::findText(quint32 sg) const { return tagAs<QString>(findTag(sg)); }
const sXYZ *cProfile::findXYZ(quint32 sg) const { return tagAs<sXYZ>(findTag(sg)); }
const sToneCurve *cProfile::findCurve(quint32 sg) const { return tagAs<sToneCurve>(findTag(sg)); }
const cLUT *cProfile::findLUT(quint32 sg) const { return tagAs<cLUT>(findTag(sg)); }
const sChadMatrix *cProfile::findChad(quint32 sg) const { return tagAs<sChadMatrix>(findTag(sg)); }

} // namespace Orvex::CMM
