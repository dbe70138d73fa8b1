/*
 * Places tag data in a profile so that equal bytes are stored once. Tags are added first; plan()
 * then finds the owner of each block, assigns offsets and, if a reader would count too much data,
 * does both again with narrower sharing. A later add() needs a new plan().
 */
#include "cmm/engine/TagLayout.h"

#include "cmm/engine/Signatures.h"
#include "cmm/engine/TagTypes.h"

#include <map>
#include <set>
#include <utility>

namespace Orvex::CMM {

quint32 tagReadFamily(quint32 sg)
{
    switch (sg) {
    case sig("A2B0"): case sig("A2B1"): case sig("A2B2"): return sig("A2B0");
    case sig("B2A0"): case sig("B2A1"): case sig("B2A2"): return sig("B2A0");
    case sig("gamt"): case sig("pre0"): case sig("pre1"): case sig("pre2"): return sig("gamt");
    default: return quint32(tagKindOf(sg));
    }
}

void cTagLayout::add(quint32 signature, QByteArray bytes)
{
    const int index = count();
    m_tags.push_back({signature, tagReadFamily(signature), std::move(bytes), index, 0});
}

void cTagLayout::plan(qint64 first)
{
    // Data shared by tags of different families is read once for each of them, and the reader
    // refuses a profile whose tags claim more than twice its size; such sharing then stays out.
    share(true);
    m_total = layout(first);
    if (readerClaims() > 2 * m_total) {
        share(false);
        m_total = layout(first);
    }
}

void cTagLayout::share(bool acrossFamilies)
{
    std::map<std::pair<quint32, QByteArray>, int> owners;
    // The first tag with given bytes becomes the owner, so source is never greater than i;
    // layout() relies on this when it copies an offset already set.
    for (int i = 0; i < count(); ++i) {
        sTag &t = m_tags[size_t(i)];
        const quint32 family = acrossFamilies ? 0 : t.family;
        t.source = owners.emplace(std::make_pair(family, t.bytes), i).first->second;
    }
}

qint64 cTagLayout::layout(qint64 first)
{
    qint64 pos = first;
    for (sTag &t : m_tags) {
        if (&t != &m_tags[size_t(t.source)]) {
            t.offset = m_tags[size_t(t.source)].offset;
            continue;
        }
        t.offset = pos;
        // Rounded up to four: 10 bytes at 132 end at 142, and the next block starts at 144.
        pos = (pos + t.bytes.size() + 3) / 4 * 4;
    }
    return pos;
}

qint64 cTagLayout::readerClaims() const
{
    // A block used twice within one family counts once, by two families twice.
    std::set<std::pair<int, quint32>> read;
    qint64 claims = 0;
    for (const sTag &t : m_tags)
        if (read.emplace(t.source, t.family).second)
            claims += t.bytes.size();
    return claims;
}

} // namespace Orvex::CMM
