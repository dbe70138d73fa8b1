/*
 * Makes the text keys that mark stored pictures and manages the picture lists that carry them.
 * StoreThumbnail starts a list with one image, ThumbnailOfSize extends it with scaled copies under
 * the same key, and MakeThumbnailKey draws each number from one atomic counter shared by the
 * process.
 */
#include "document/layers/ThumbnailKeys.h"

#include "foundation/Tagged.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Orvex::Document {

namespace {

std::atomic<qint64> g_keyCounter{0};

// Half away from zero, as the thumbnail sizes are rounded.
int roundHalfAway(double v)
{
    return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

// The shorter side follows the ratio and is at least 1: 1000 x 300 at side 256 gives 76.8, so 256
// x 77, while 1000 x 1 gives 256 x 1.
QImage scaledToLongerSide(const QImage& image, int side)
{
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return image;
    QSize target;
    if (w >= h)
        target = QSize(side, std::max(1, roundHalfAway(double(h) * side / w)));
    else
        target = QSize(std::max(1, roundHalfAway(double(w) * side / h)), side);
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

const char* const kThumbnailText = "Thumbnail";

void StoreThumbnail(std::vector<QImage>& list, const QImage& image, const QString& key)
{
    list.clear();
    if (image.isNull() && key.isEmpty())
        return;
    QImage stored = std::max(image.width(), image.height()) > 256 ? scaledToLongerSide(image, 256) : image;
    stored.setText(kThumbnailText, key);
    list.push_back(stored);
}

bool ThumbnailOfSize(std::vector<QImage>& list, QImage& out, int size)
{
    if (list.empty()) {
        out = QImage();
        return false;
    }
    if (size < 0) {
        out = list.front();
        return true;
    }
    // A null image matches whatever size is asked, so it is never scaled.
    for (const QImage& image : list) {
        if (image.isNull() || std::max(image.width(), image.height()) == size) {
            out = image;
            return true;
        }
    }
    // Scaling starts from the first image, not from another derived size, so losses do not add up.
    // The copy is kept for the next request.
    QImage scaled = scaledToLongerSide(list.front(), size);
    scaled.setText(kThumbnailText, list.front().text(kThumbnailText));
    list.push_back(scaled);
    out = scaled;
    return true;
}

QString ThumbnailListKey(const std::vector<QImage>& list)
{
    return list.empty() ? QString() : list.front().text(kThumbnailText);
}

bool ThumbnailListNeedsKey(const std::vector<QImage>& list, bool rekey)
{
    return !list.empty() && (rekey || list.front().text(kThumbnailText).isEmpty());
}

void SetThumbnailListKey(std::vector<QImage>& list, const QString& key)
{
    for (QImage& image : list)
        image.setText(kThumbnailText, key);
}

QString MakeThumbnailKey(const Tagged& document, const Tagged& object, unsigned objectId)
{
    const qint64 n = g_keyCounter.fetch_add(1) + 1;
    return QStringLiteral("Thumbnail_%1:%2:%3@%4")
        .arg(QString::number(uint32_t(document.tag()), 16))
        .arg(QString::number(uint32_t(object.tag()), 16))
        .arg(objectId)
        .arg(n);
}

// A key ending in "@12" gives 12. Text that is no number gives 0, which no made key carries.
qint64 ThumbnailKeyCounter(const QString& key)
{
    const int at = key.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return 0;
    bool ok = false;
    const qint64 n = key.mid(at + 1).toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace Orvex::Document
