#pragma once
// Where the tags of a profile being written go: tags whose bytes are equal share one block of data.
#include <QByteArray>
#include <QtGlobal>

#include <vector>

namespace Orvex::CMM {

// The reader takes over a tag from an earlier one of the same data only within one family: the
// lookup tables of A2B0 to A2B2, of B2A0 to B2A2, of gamt and pre0 to pre2, and each other kind.
quint32 tagReadFamily(quint32 signature);

class cTagLayout
{
public:
    void add(quint32 signature, QByteArray bytes);
    // Lays the data out from `first` (relative to the profile's start), each block on four bytes.
    void plan(qint64 first);

    int count() const { return int(m_tags.size()); }
    quint32 signature(int i) const { return m_tags[size_t(i)].signature; }
    qint64 offset(int i) const { return m_tags[size_t(i)].offset; }
    qint64 size(int i) const { return m_tags[size_t(i)].bytes.size(); }
    // whether tag i's bytes are written, the first tag of its block
    bool ownsData(int i) const { return m_tags[size_t(i)].source == i; }
    const QByteArray &bytes(int i) const { return m_tags[size_t(i)].bytes; }
    qint64 total() const { return m_total; }

private:
    struct sTag {
        quint32 signature, family;
        QByteArray bytes;
        int source;
        qint64 offset;
    };
    void share(bool acrossFamilies);
    qint64 layout(qint64 first);
    qint64 readerClaims() const;

    std::vector<sTag> m_tags;
    qint64 m_total = 0;
};

} // namespace Orvex::CMM
