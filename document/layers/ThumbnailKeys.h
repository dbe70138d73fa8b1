#pragma once
// Keys of stored thumbnails: "Thumbnail_<document tag>:<object tag>:<object id>@<n>", tags in
// hexadecimal, n a process-wide counter that grows by one for every key made (from 1). A picture
// without a key counts as missing; the number after the last "@" orders pictures in time. Any
// thread.

#include <QImage>
#include <QString>

#include <vector>

namespace Orvex {
struct Tagged;
}

namespace Orvex::Document {

QString MakeThumbnailKey(const Tagged& document, const Tagged& object, unsigned objectId);
// The counter of a key; 0 for an empty key or one without "@".
qint64 ThumbnailKeyCounter(const QString& key);

// ---- A stored picture list: the first image is the one the thumbnail thread made (at most 256
// pixels on its longer side), later ones are other sizes derived from it on request.

// The text entry under which an image carries its key.
extern const char* const kThumbnailText;
// Replaces the list by the image (scaled down to 256 when larger) under the key; an empty list
// for a null image without a key.
void StoreThumbnail(std::vector<QImage>& list, const QImage& image, const QString& key);
// size < 0: the first image; otherwise an image whose longer side is the size, else the first
// scaled to it and appended. False (and a null image) for an empty list.
bool ThumbnailOfSize(std::vector<QImage>& list, QImage& out, int size);
// The key of the first image; empty for an empty list.
QString ThumbnailListKey(const std::vector<QImage>& list);
// Whether the list needs a key: not empty and rekey asked or its first image without one.
bool ThumbnailListNeedsKey(const std::vector<QImage>& list, bool rekey);
void SetThumbnailListKey(std::vector<QImage>& list, const QString& key);

} // namespace Orvex::Document
