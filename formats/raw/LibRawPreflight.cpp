/*
 * Walks the directories of a TIFF-marked file and turns it down when a 36-cell colour filter
 * pattern comes without a matching 6 x 6 repeat entry. LibRawCanParse works through a growing list
 * of directory offsets; TiffWalk checks one directory at a time and appends the next one and the
 * sub-directories it names. A file without the II or MM mark passes, and a directory running past
 * the end of the file is skipped without a verdict.
 */
#include "formats/raw/detail/LibRawPreflight.h"

#include <QtEndian>

#include <set>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Raw {

namespace {

constexpr quint16 kSubIfds = 330, kCfaRepeat = 33421, kCfaPattern = 33422;
constexpr int kMostDirectories = 256, kMostSubIfds = 32;

class TiffWalk
{
public:
    explicit TiffWalk(const QByteArray& file) : m_file(file), m_big(file.startsWith("MM")) {}

    bool Valid() const { return m_file.size() >= 8 && (m_file.startsWith("II") || m_file.startsWith("MM")); }
    // The reads check no bounds: callers test the range with Holds first, and Valid covers the
    // offset at byte 4.
    quint32 U32(quint32 at) const
    {
        const char* p = m_file.constData() + at;
        return m_big ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
    quint16 U16(quint32 at) const
    {
        const char* p = m_file.constData() + at;
        return m_big ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    bool Holds(quint64 at, quint64 bytes) const { return at + bytes <= quint64(m_file.size()); }

    // False at the first directory LibRaw could not take; the directories found under it are
    // queued.
    bool Directory(quint32 at, std::vector<quint32>& queue) const
    {
        if (!Holds(at, 2))
            return true;
        const quint16 count = U16(at);
        if (!Holds(quint64(at) + 2, quint64(count) * 12 + 4))
            return true;
        bool sixBySix = false;
        quint32 cells = 0;
        for (quint32 i = 0; i < count; ++i) {
            const quint32 e = at + 2 + 12 * i;
            const quint16 tag = U16(e), type = U16(e + 2);
            const quint32 n = U32(e + 4);
            if (tag == kCfaRepeat)
                sixBySix = type == 3 && n == 2 && U16(e + 8) == 6 && U16(e + 10) == 6;
            else if (tag == kCfaPattern)
                cells = n;
            else if (tag == kSubIfds && (type == 4 || type == 13))
                SubDirectories(e, n, queue);
        }
        queue.push_back(U32(at + 2 + quint32(count) * 12));
        // Judged after the loop, so the two tags may come in either order. A 2 x 2 pattern with 4
        // cells passes without a repeat entry.
        return cells != 36 || sixBySix;
    }

private:
    void SubDirectories(quint32 entry, quint32 n, std::vector<quint32>& queue) const
    {
        // A single offset sits in the entry itself; several lie in an array that the entry points
        // to.
        if (n == 1) {
            queue.push_back(U32(entry + 8));
            return;
        }
        const quint32 at = U32(entry + 8);
        for (quint32 k = 0; k < n && k < quint32(kMostSubIfds) && Holds(quint64(at) + 4 * k, 4); ++k)
            queue.push_back(U32(at + 4 * k));
    }

    const QByteArray& m_file;
    bool m_big;
};

}  // namespace

bool LibRawCanParse(const QByteArray& file)
{
    const TiffWalk tiff(file);
    if (!tiff.Valid())
        return true;
    std::vector<quint32> queue{tiff.U32(4)};
    std::set<quint32> seen;
    for (size_t i = 0; i < queue.size() && seen.size() < size_t(kMostDirectories); ++i) {
        const quint32 at = queue[i];
        // Zero ends a chain, and the set keeps directories that point back at each other from
        // looping.
        if (at == 0 || !seen.insert(at).second)
            continue;
        if (!tiff.Directory(at, queue))
            return false;
    }
    return true;
}

}  // namespace Raw
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
