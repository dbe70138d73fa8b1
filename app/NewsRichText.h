#pragma once
// The rich text of a news item as the list may show it. The feed comes from the network, so its
// markup is read without loading anything it names (images, style sheets, backgrounds: a local
// path such as /dev/zero would be read to the end) and written again with text, paragraphs, line
// breaks, bold, italic, underline, strike-out and links only, its first 10,000 characters (of the
// first 256 KiB of markup) followed by an ellipsis when cut. A link opens only when it is a web
// address (http or https with a host): a feed must not start local files or other handlers.

#include <QString>

class QUrl;

namespace Orvex::GUI {

QString safeNewsHtml(const QString& text);
bool isOpenableNewsLink(const QUrl& url);

} // namespace Orvex::GUI
