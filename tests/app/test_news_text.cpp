// The rich text of news items: what the feed's markup may show and load, and which of its links a
// click opens. The feed is outside input: its markup can name local files (a picture, a style
// sheet, /dev/zero), and its links any scheme the desktop has a handler for.

#include "app_test_support.h"

#include "app/NewsContainer.h"
#include "app/NewsNotifications.h"
#include "app/NewsRichText.h"
#include "app/NewsWidgets.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

using namespace Orvex::GUI;

namespace {

// Qt's own reading of a text, with the resources it asks for counted (and none given).
class CountingDocument : public QTextDocument
{
public:
    explicit CountingDocument(const QString& html)
    {
        setHtml(html);
        setTextWidth(300);
        (void)documentLayout()->documentSize(); // images are asked for while laying out
    }
    QVariant loadResource(int, const QUrl& url) override
    {
        asked << url.toString();
        return QVariant();
    }
    QStringList asked;
};

// Qt's plain text of a document without the object characters that stand for images.
QString plainOf(const QString& html)
{
    CountingDocument document(html);
    QString text = document.toPlainText().remove(QChar::ObjectReplacementCharacter);
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// Records every address the desktop is asked to open, whatever its scheme.
class OpenRecorder : public QObject
{
    Q_OBJECT
public:
    OpenRecorder()
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~OpenRecorder() override
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }

private:
    static constexpr const char* kSchemes[] = {"http", "https", "file", "javascript", "ftp", "mailto", "data", ""};
};

QSharedPointer<Notification> newsItem(const QString& title, const QString& link, const QString& description)
{
    auto item = QSharedPointer<Notification>::create();
    item->date = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    item->title = title;
    item->link = link;
    item->description = description;
    return item;
}

} // namespace

// Every case keeps Qt's text of the markup; nothing the markup names is asked for when the result
// is laid out, though the original asks for it.
TEST(NewsRichText, KeepsTheTextAndLoadsNothingTheMarkupNames)
{
    OrvexTest::testApplication();
    struct Case
    {
        const char* name;
        const char* html;
        bool originalLoads;  // the markup itself names a resource
        const char* kept;    // a piece of markup the result keeps
    } const cases[] = {
        {"plain", "Fish &amp; chips &lt; 5", false, "Fish &amp; chips &lt; 5"},
        {"paragraphs", "<p>One</p><p>Two <b>bold</b> <i>it</i> <u>un</u></p>", false, "<b>bold</b>"},
        {"link", "see <a href=\"https://example.org/a?b=1&amp;c=2\">here</a>", false,
         "<a href=\"https://example.org/a?b=1&amp;c=2\">here</a>"},
        {"endless file picture", "<img src=\"file:///dev/zero\">after", true, "after"},
        {"local picture", "<p>a<img src=\"/etc/hostname\">b</p>", true, "ab"},
        {"huge picture", "<p>a<img src=\"/etc/hostname\" width=\"5000\" height=\"5000\">b</p>", false, "ab"},
        {"remote picture", "<img src=\"https://127.0.0.1:9/x.png\">remote", true, "remote"},
        {"data picture", "<img src=\"data:image/png;base64,iVBORw0KGgo=\">data", true, "data"},
        {"style sheet", "<link rel=\"stylesheet\" type=\"text/css\" href=\"file:///dev/zero\"><p>styled</p>", true, ""},
        {"backgrounds",
         "<table background=\"file:///dev/zero\"><tr><td background=\"/dev/zero\">cell</td></tr></table>"
         "<p style=\"background-image:url(file:///dev/zero)\">bg</p>",
         true, "cell"},
        {"script", "<script>alert(1)</script>text", false, "text"},
        {"control characters", "a\x01" "b\x7f" "c", false, "a"},
        {"unclosed tag", "text<a href=\"https://example.org/", false, "text"},
        {"stray brackets", "<<<< a > b </ </>", false, ""},
        {"odd character references", "&#0;&#xD800;&#xFFFFFFFF;&#99999999999;&bogus;x", false, "x"},
        {"not UTF-8 as Latin-1", "caf\xe9 \xff\xfe", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString html = QString::fromUtf8(c.html);
        const QString safe = safeNewsHtml(html);
        EXPECT_EQ(plainOf(safe), plainOf(html));
        EXPECT_TRUE(safe.contains(QString::fromUtf8(c.kept))) << safe.toStdString();
        EXPECT_EQ(CountingDocument(html).asked.isEmpty(), !c.originalLoads);
        const CountingDocument shown(safe);
        EXPECT_TRUE(shown.asked.isEmpty()) << shown.asked.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(safe.contains(QLatin1String("dev/zero")));
    }
}

// Markup nested far deeper than any page is shown as its text, without the quadratic time Qt's
// parser takes over it (15,000 open tables: 14 s on the GUI thread); nesting of ordinary depth
// keeps its markup.
TEST(NewsRichText, DeepNestingFallsBackToTheText)
{
    OrvexTest::testApplication();
    struct Case
    {
        const char* open;
        int depth;
        bool markupKept;
    } const cases[] = {
        {"<span>", 15000, false}, {"<table><tr><td>", 15000, false}, {"<div>", 15000, false},
        {"<b><i>", 50, true},     {"<p>", 15000, true},              {"<br>", 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.open) + " x" + std::to_string(c.depth));
        QString html = QStringLiteral("<b>start</b>");
        for (int i = 0; i < c.depth; ++i)
            html += QLatin1String(c.open);
        html += QStringLiteral("deep");
        const QString safe = safeNewsHtml(html);
        EXPECT_EQ(safe.contains(QStringLiteral("<b>start</b>")), c.markupKept);
        EXPECT_TRUE(plainOf(safe).contains(QStringLiteral("start")));
        EXPECT_TRUE(plainOf(safe).contains(QStringLiteral("deep")));
    }
}

// A text far longer than any news is cut after 10,000 characters with an ellipsis: a label lays a
// text out at several widths, and 3 MiB of words kept the window busy for more than ten minutes.
TEST(NewsRichText, LongTextsAreCut)
{
    OrvexTest::testApplication();
    struct Case
    {
        const char* unit;   // repeated to 3 MiB
        const char* shown;  // the plain text of one unit
    } const cases[] = {{"word ", "word "}, {"<b>x</b> ", "x "}, {"<p>para</p>", "para\n"}, {"a&amp;", "a&"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const QString unit = QString::fromLatin1(c.unit);
        const QString text = unit.repeated((3 << 20) / unit.size());
        const QString plain = plainOf(safeNewsHtml(text));
        ASSERT_TRUE(plain.endsWith(QChar(0x2026))) << plain.right(20).toStdString();
        EXPECT_LE(plain.size(), 10001 + 10000 / 4);  // a paragraph break counts once, shows once
        EXPECT_GE(plain.size(), 9000);
        const QString shown = QString::fromLatin1(c.shown);
        EXPECT_EQ(plain.chopped(1), shown.repeated(plain.size() / shown.size() + 1).left(plain.size() - 1));
    }
    NewsItem widget(newsItem(QStringLiteral("title"), QString(), QStringLiteral("word ").repeated(600000)),
                    QStringLiteral("en"));
    EXPECT_LT(widget.descriptionLabel->text().size(), 20000);
}

// A picture that a news item names on the local disk is not read into its label: the label is no
// taller than its text (before, a 600-pixel picture of the test's folder showed there).
TEST(NewsWidgets, AnItemShowsNoPictureOfTheLocalDisk)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage tall(20, 600, QImage::Format_RGB32);
    tall.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("tall.png"));
    ASSERT_TRUE(tall.save(path));
    const QString picture = QStringLiteral("<img src=\"%1\">").arg(QUrl::fromLocalFile(path).toString());
    NewsItem widget(newsItem(QStringLiteral("title") + picture, QString(), QStringLiteral("text") + picture),
                    QStringLiteral("en"));
    widget.resize(300, 800);
    widget.show();
    QApplication::processEvents();
    EXPECT_LT(widget.descriptionLabel->sizeHint().height(), 300);
    EXPECT_LT(widget.titleLabel->sizeHint().height(), 300);
}

// Showing the list marks its items read, and that change comes back to the list: each item's
// widget is made once per showing, not once for the showing and again for the change.
TEST(NewsWidgets, ShowingTheListMakesEachItemOnce)
{
    OrvexTest::testApplication();
    Notifications news;
    QByteArray feed = "<rss><channel>";
    for (const char* date : {"Mon, 2 Mar 2026 10:00:00", "Tue, 3 Mar 2026 10:00:00", "Wed, 4 Mar 2026 10:00:00"})
        feed += QByteArray("<item><title>t</title><pubDate>") + date + "</pubDate></item>";
    news.container->buffer = feed + "</channel></rss>";
    news.container->Merge();
    ASSERT_EQ(news.container->unreadCount(), 3);
    std::unique_ptr<NewsWidgetsContainer> list(news.listWidget(nullptr));
    list->show();
    // the widgets of earlier builds are deleted later: all of them are still here
    EXPECT_EQ(list->findChildren<NewsItem*>().size(), 3);
    EXPECT_EQ(news.container->unreadCount(), 0);
    EXPECT_EQ(list->itemWidgets().size(), 3);
}

// A click on a news link opens web addresses only; a local file, a script or another handler's
// scheme is not handed to the desktop.
TEST(NewsWidgets, AClickOpensOnlyWebAddresses)
{
    OrvexTest::testApplication();
    struct Case
    {
        const char* link;
        bool opens;
    } const cases[] = {
        {"https://example.org/news/1", true},
        {"http://example.org/news/2", true},
        {"HTTPS://EXAMPLE.ORG/news/3", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/x", false},
        {"mailto:someone@example.org", false},
        {"data:text/html,<b>x</b>", false},
        {"relative/page.html", false},
        {"https:///no-host", false},
    };
    for (const bool inDescription : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.link) + (inDescription ? " in the description" : " as the title's link"));
            const QString link = QString::fromUtf8(c.link);
            const QString words = QStringLiteral("WWWWWWWWWWWWWWWWWWWW");
            const QString anchor = QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toHtmlEscaped(), words);
            NewsItem widget(inDescription ? newsItem(QStringLiteral("title"), QString(), anchor)
                                          : newsItem(words, link, QStringLiteral("text")),
                            QStringLiteral("en"));
            QLabel* label = inDescription ? widget.descriptionLabel : widget.titleLabel;
            widget.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
            OpenRecorder recorder;
            // the words fill the label's middle, left to right
            const QPoint middle(label->width() / 2, label->height() / 2);
            QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, middle);
            ASSERT_LE(recorder.opened.size(), 1);
            EXPECT_EQ(recorder.opened.size() == 1, c.opens);
            if (c.opens) {
                EXPECT_EQ(recorder.opened.front(), QUrl(link));
            }
        }
    }
}

#include "test_news_text.moc"
