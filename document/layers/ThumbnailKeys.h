#pragma once
// Keys of stored thumbnails: "Thumbnail_<document tag>:<object tag>:<object id>@<n>", tags in
// hexadecimal, n a process-wide counter that grows by one for every key made (from 1). A picture
// without a key counts as missing; the number after the last "@" orders pictures in time. Any
// thread.

#include <QString>

namespace Orvex {
struct Tagged;
}

namespace Orvex::Document {

QString MakeThumbnailKey(const Tagged& document, const Tagged& object, unsigned objectId);
// The counter of a key; 0 for an empty key or one without "@".
qint64 ThumbnailKeyCounter(const QString& key);

} // namespace Orvex::Document
