/*
 * Translates between Qt fonts and PostScript names by reading the font's own "name" table. In one
 * direction the table is fetched, parsed and, on request, compared with the database face to see
 * whether bold or italic must be synthesised. The other direction runs that same lookup over
 * installed styles whose family begins like the wanted name, then picks an exact match, a
 * "-Regular" one or the closest. Database queries here go through one shared instance, created on
 * first use.
 */
#include "formats/psd/detail/PsdFontLookup.h"

#include "formats/psd/detail/PsdFontNameTable.h"

#include <QRawFont>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Does no bounds check: the caller must make sure that at and at + 1 lie inside the table.
quint16 be16(const QByteArray& t, int at)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(t.constData()) + at);
}

// Leading characters in which two names agree, dashes skipped, up to the shorter length.
int commonScore(const QString& a, const QString& b)
{
    QString x = a, y = b;
    x.remove(QLatin1Char('-'));
    y.remove(QLatin1Char('-'));
    const int n = std::min(x.size(), y.size());
    int i = 0;
    // Case matters here. "Arial-Bold" and "ArialMT" are compared as "ArialBold" and "ArialMT" and
    // score 5.
    while (i < n && x[i] == y[i])
        ++i;
    return i;
}

struct Candidate
{
    int score = 0;
    QString name;
    QFont font;
};

}  // namespace

QFontDatabase& SharedFontDatabase()
{
    static std::once_flag once;
    static std::unique_ptr<QFontDatabase> db;
    std::call_once(once, [] { db.reset(new QFontDatabase()); });
    return *db;
}

// Takes the first record with platform 3 and name ID 6, the Windows PostScript name. On false,
// name is left untouched.
bool PostScriptNameFromNameTable(const QByteArray& table, QString& name)
{
    if (table.size() < 6)
        return false;
    const int count = be16(table, 2);
    const int storage = be16(table, 4);
    for (int i = 0; i < count; ++i) {
        const int at = 6 + i * 12;
        if (at + 12 > table.size())
            return false;
        if (be16(table, at) != 3 || be16(table, at + 6) != 6)
            continue;
        const int length = be16(table, at + 8);
        const int start = storage + be16(table, at + 10);
        // The first test also guarantees that table[start] can be read below when the length is 0.
        if (start >= table.size() || start + length > table.size())
            return false;
        // Big-endian UTF-16 text in the ASCII range starts with a zero byte, so a non-zero first
        // byte is taken to mean one byte per character.
        if (table[start] != '\0') {
            name = QString::fromLatin1(table.constData() + start, length);
        } else {
            QString s;
            for (int k = 0; k + 1 < length; k += 2)
                s += QChar(be16(table, start + k));
            name = s;
        }
        return true;
    }
    return false;
}

bool GetPostScriptName(const QFont& font, QString& name, int* flags)
{
    const bool wantBold = font.weight() > QFont::Medium;
    const bool wantItalic = font.style() != QFont::StyleNormal;
    QString found;
    if (!PostScriptNameFromNameTable(fontNameTable(font), found))
        return false;
    name = found;
    if (flags) {
        // The face's own weight and slant as the database lists them; a synthesised bold or
        // slant does not show there.
        QFont probe(font);
        // A font sized in points reports -1 pixels and the reverse, so only a font with neither
        // size gets 12 points.
        if (probe.pixelSize() <= 0 && probe.pointSizeF() <= 0)
            probe.setPointSize(12);
        const QRawFont raw = QRawFont::fromFont(probe);
        QFontDatabase& db = SharedFontDatabase();
        QString style = raw.styleName();
        if (!db.styles(raw.familyName()).contains(style))
            style = db.styleString(font);
        const QFont face = db.font(raw.familyName(), style, 12);
        // The same threshold as wantBold, so a flag is set only when the request is above Medium
        // and the listed face is not.
        const bool faceBold = face.weight() > QFont::Medium;
        const bool faceItalic = face.style() != QFont::StyleNormal;
        *flags = (wantBold && !faceBold ? FontSynthesizeBold : 0) | (wantItalic && !faceItalic ? FontSynthesizeItalic : 0);
    }
    return true;
}

QFont FindFontByPostScriptName(const QString& wanted)
{
    // "Arial-BoldMT" gives "Ari". An empty name or one starting with a dash gives no prefix, hence
    // no candidates and a default QFont.
    const QString prefix = wanted.section(QLatin1Char('-'), 0, 0).left(3);
    std::vector<Candidate> candidates;
    QFontDatabase& db = SharedFontDatabase();
    if (!prefix.isEmpty()) {
        for (const QString& family : db.families()) {
            if (!family.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            for (const QString& style : db.styles(family)) {
                QList<int> sizes = db.pointSizes(family, style);
                if (sizes.isEmpty())
                    continue;
                QFont font = db.font(family, style, sizes.first());
                QString name;
                if (!GetPostScriptName(font, name))
                    continue;
                // A set style name can override weight and slant, so it is cleared once the
                // PostScript name has been read.
                font.setStyleName(QString());
                const int score = commonScore(name, wanted);
                if (score > 0)
                    candidates.push_back({score, name, font});
            }
        }
    }
    // The score cannot replace this pass: for "Arial", both "Arial" and "Arial-Bold" score 5.
    for (const Candidate& c : candidates)
        if (c.name == wanted)
            return c.font;
    if (!wanted.contains(QLatin1Char('-')))
        for (const Candidate& c : candidates)
            if (c.name == wanted + QLatin1String("-Regular"))
                return c.font;
    if (candidates.empty())
        return QFont();
    // Stable, so equal scores keep the order in which the database listed them.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    return candidates.front().font;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
