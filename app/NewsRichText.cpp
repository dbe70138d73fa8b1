#include "app/NewsRichText.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace Orvex::GUI {

namespace {

// Qt's parser, with every resource refused.
class NoResourceDocument : public QTextDocument
{
public:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

QString fragmentHtml(const QTextCharFormat& format, QString text)
{
    // the object replacement character of an image or other object would show as a box
    text = text.remove(QChar::ObjectReplacementCharacter).toHtmlEscaped();
    text.replace(QChar::LineSeparator, QStringLiteral("<br/>"));
    if (text.isEmpty())
        return text;
    if (format.fontWeight() > QFont::Normal)
        text = QStringLiteral("<b>%1</b>").arg(text);
    if (format.fontItalic())
        text = QStringLiteral("<i>%1</i>").arg(text);
    if (format.fontUnderline() && !format.isAnchor())
        text = QStringLiteral("<u>%1</u>").arg(text);
    if (format.fontStrikeOut())
        text = QStringLiteral("<s>%1</s>").arg(text);
    if (format.isAnchor() && !format.anchorHref().isEmpty())
        text = QStringLiteral("<a href=\"%1\">%2</a>").arg(format.anchorHref().toHtmlEscaped(), text);
    return text;
}

// Fewer than `left` characters of a text, or its start and an ellipsis; `left` is reduced and
// reaches 0 only when the text was cut.
QString takeCharacters(const QString& text, int& left)
{
    if (text.size() < left) {
        left -= text.size();
        return text;
    }
    QString cut = text.left(left);
    if (!cut.isEmpty() && cut.at(cut.size() - 1).isHighSurrogate())
        cut.chop(1);
    left = 0;
    return cut + QChar(0x2026);
}

// Qt's parser takes time in the square of the nesting depth (20,000 open tables: 25 s on the GUI
// thread); no news text nests anywhere near this deep.
constexpr int kMostNesting = 256;
// Of the markup, and of the text shown.
constexpr int kMostMarkup = 256 * 1024;
constexpr int kMostCharacters = 10000;

bool isVoidElement(const QStringRef& name)
{
    static const char* const names[] = {"br", "img", "hr", "meta", "link", "input", "area", "base",
                                        "col", "param", "wbr", "source", "embed", "p", "li"};
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Elements left open at the deepest point, counted from the tags alone (p and li close
// themselves in Qt's reading and are not counted).
bool nestsTooDeep(const QString& text)
{
    int depth = 0;
    for (int i = text.indexOf(QLatin1Char('<')); i >= 0; i = text.indexOf(QLatin1Char('<'), i + 1)) {
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('/')) {
            depth = std::max(0, depth - 1);
            continue;
        }
        int end = i + 1;
        while (end < text.size() && text[end].isLetterOrNumber())
            ++end;
        if (end == i + 1)
            continue;
        const int close = text.indexOf(QLatin1Char('>'), end);
        const bool selfClosing = close > 0 && text[close - 1] == QLatin1Char('/');
        if (!selfClosing && !isVoidElement(text.midRef(i + 1, end - i - 1)) && ++depth > kMostNesting)
            return true;
    }
    return false;
}

// The text between the tags, as it stands.
QString withoutTags(const QString& text)
{
    QString plain;
    int from = 0;
    for (int open = text.indexOf(QLatin1Char('<')); open >= 0; open = text.indexOf(QLatin1Char('<'), from)) {
        plain += text.midRef(from, open - from);
        const int close = text.indexOf(QLatin1Char('>'), open);
        from = close < 0 ? text.size() : close + 1;
    }
    plain += text.midRef(from);
    return plain;
}

} // namespace

QString safeNewsHtml(const QString& text)
{
    // A label lays out a long text again at several widths: 3 MiB of words kept the window busy
    // for more than ten minutes. No news text comes near these bounds.
    const QString markup = text.left(kMostMarkup);
    int left = kMostCharacters;
    if (nestsTooDeep(markup))
        return takeCharacters(withoutTags(markup), left).toHtmlEscaped();
    NoResourceDocument document;
    document.setHtml(markup);
    QStringList paragraphs;
    for (QTextBlock block = document.begin(); block.isValid() && left > 0; block = block.next()) {
        QString paragraph;
        for (auto it = block.begin(); !it.atEnd() && left > 0; ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                paragraph += fragmentHtml(format, takeCharacters(it.fragment().text(), left));
        }
        paragraphs << paragraph;
    }
    while (!paragraphs.isEmpty() && paragraphs.back().isEmpty())
        paragraphs.removeLast();
    return paragraphs.join(QStringLiteral("<br/>"));
}

bool isOpenableNewsLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

} // namespace Orvex::GUI
