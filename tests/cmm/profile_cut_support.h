#pragma once
// What a profile block cut short must still load, worked out from its own tag table: the tags
// that lie wholly before the cut, and whether those include what the profile's class needs
// (ICC.1: a table for links, abstracts and named colours, both directions for output and colour
// space profiles, a table or the matrix-shaper of the colour space for input and display ones).
#include <QByteArray>
#include <QtEndian>

#include <set>
#include <vector>

namespace cmmtest {

struct TagEntry {
    quint32 signature, offset, size;
};

inline quint32 be32At(const QByteArray &b, int at) { return qFromBigEndian<quint32>(b.constData() + at); }

inline quint32 tagSig(const char (&s)[5])
{
    return (quint32(quint8(s[0])) << 24) | (quint32(quint8(s[1])) << 16) | (quint32(quint8(s[2])) << 8) | quint8(s[3]);
}

inline std::vector<TagEntry> tagTable(const QByteArray &full)
{
    std::vector<TagEntry> t;
    const quint32 n = be32At(full, 128);
    for (quint32 i = 0; i < n && int(132 + 12 * i + 12) <= full.size(); ++i)
        t.push_back({be32At(full, int(132 + 12 * i)), be32At(full, int(136 + 12 * i)), be32At(full, int(140 + 12 * i))});
    return t;
}

// The tags that lie wholly inside the first `cut` bytes.
inline std::set<quint32> tagsBefore(const QByteArray &full, qint64 cut)
{
    std::set<quint32> s;
    for (const TagEntry &e : tagTable(full))
        if (qint64(e.offset) + qint64(e.size) <= cut)
            s.insert(e.signature);
    return s;
}

inline bool classNeedsAreMet(const QByteArray &full, const std::set<quint32> &tags)
{
    const quint32 cls = be32At(full, 12), space = be32At(full, 16);
    auto has = [&](const char (&s)[5]) { return tags.count(tagSig(s)) != 0; };
    if (cls == tagSig("link") || cls == tagSig("abst"))
        return has("A2B0");
    if (cls == tagSig("nmcl"))
        return has("ncl2");
    if (cls == tagSig("prtr") || cls == tagSig("spac"))
        return has("A2B0") && has("B2A0");
    if (has("A2B0"))
        return true;
    if (space == tagSig("GRAY"))
        return has("kTRC");
    if (space == tagSig("RGB "))
        return has("rXYZ") && has("gXYZ") && has("bXYZ") && has("rTRC") && has("gTRC") && has("bTRC");
    return false;
}

// Whether the first `cut` bytes of an intact profile must load: the header and the whole tag
// directory are there, and the tags before the cut meet the class's needs.
inline bool cutMustLoad(const QByteArray &full, qint64 cut)
{
    if (cut < 132 || cut < 132 + 12 * qint64(be32At(full, 128)))
        return false;
    return cut >= full.size() || classNeedsAreMet(full, tagsBefore(full, cut));
}

} // namespace cmmtest
