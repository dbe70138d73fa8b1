// The glyph outlines of a text layout: one record per character on its baseline, with the
// character format's colour, decorations and vertical alignment, clipped by lines.
#include "document_test_support.h"

#include "document/text/GlyphOutline.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLayout>

using namespace Orvex::Document;

namespace {

// Gives each test one font and a way to break a layout into lines. The size is in pixels, so it
// does not depend on the screen's resolution. Formats must be set before layOut, as they affect
// the shaping and the line metrics.
class GlyphOutlines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DocTest::ensureApp();
        font.setFamily(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(20);
    }
    // Lines 1000 pixels wide, one below the other.
    void layOut(QTextLayout& layout)
    {
        layout.setFont(font);
        // Without the cache QTextLayout throws most of its layout information away at endLayout,
        // and the tests read the layout after that.
        layout.setCacheEnabled(true);
        layout.beginLayout();
        double y = 0;
        // createLine returns an invalid line once the text is used up, which ends the loop. At
        // 1000 pixels the short texts never wrap, so only line separators start a new line.
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(1000);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
    }
    static QString characters(const QList<GlyphOutline>& out)
    {
        QString s;
        for (const GlyphOutline& g : out)
            s.append(QChar(g.character));
        return s;
    }
    QFont font;
};

TEST_F(GlyphOutlines, EmptyLayoutGivesNothing)
{
    QTextLayout layout(QStringLiteral("abc"));
    QList<GlyphOutline> out;
    out.append(GlyphOutline{}); // the output is appended to, never cleared
    collectGlyphOutlines(layout, QPointF(), QRectF(), out);
    EXPECT_EQ(out.size(), 1);
    collectLineGlyphOutlines(layout, 0, QPointF(), out);
    EXPECT_EQ(out.size(), 1);
}

// The six characters "ab c\td" give five records. The null clip rectangle means that no line is
// left out.
TEST_F(GlyphOutlines, OneRecordPerCharacterOnTheBaselineSkippingTabs)
{
    QTextLayout layout(QStringLiteral("ab c\td"));
    layout.setPosition(QPointF(3, 7));
    layOut(layout);
    QList<GlyphOutline> out;
    collectGlyphOutlines(layout, QPointF(10, 20), QRectF(), out);
    EXPECT_EQ(characters(out), QStringLiteral("ab cd")) << "the tab has no record";
    const QTextLine line = layout.lineAt(0);
    // The origin passed to the call and the layout's own position add up: 20 + 7, then the line's
    // offset and its ascent.
    const double baseline = 20 + 7 + line.y() + line.ascent();
    double lastX = -1e9;
    for (const GlyphOutline& g : out) {
        EXPECT_DOUBLE_EQ(g.baseline, baseline) << QChar(g.character).toLatin1();
        EXPECT_EQ(g.color, 0xff000000u);
        EXPECT_EQ(g.path.fillRule(), Qt::WindingFill);
        // A space keeps its record but has an empty path, so it must skip the box checks, and
        // lastX stays at the letter before it.
        if (g.character == ' ') {
            EXPECT_TRUE(g.path.isEmpty()) << "a space has no outline";
            continue;
        }
        const QRectF box = g.path.boundingRect();
        EXPECT_GT(box.width(), 2.0);
        // y grows downwards, so a top smaller than the baseline means that the letter rises above
        // it.
        EXPECT_LT(box.top(), baseline - 5) << "letters stand on the baseline";
        EXPECT_LE(box.bottom(), baseline + 1);
        EXPECT_GT(box.left(), lastX) << "left to right";
        lastX = box.left();
    }
    // The first glyph starts near the origin plus the layout position.
    EXPECT_NEAR(out[0].path.boundingRect().left(), 13, 3);
}

TEST_F(GlyphOutlines, ForegroundColourAndDecorations)
{
    QTextLayout layout(QStringLiteral("oooo"));
    QTextCharFormat red;
    red.setForeground(QColor(255, 0, 0));
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    QTextCharFormat struck;
    struck.setFontStrikeOut(true);
    QTextCharFormat over;
    over.setFontOverline(true);
    // Each format covers one letter, given as start and length, so every decoration can be
    // compared with three letters that lack it.
    layout.setFormats({{0, 1, red}, {1, 1, underlined}, {2, 1, struck}, {3, 1, over}});
    layOut(layout);
    QList<GlyphOutline> out;
    collectGlyphOutlines(layout, QPointF(), QRectF(), out);
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0].color, 0xffff0000u);
    // A format without a foreground falls back to opaque black.
    EXPECT_EQ(out[1].color, 0xff000000u);

    const QFontMetricsF metrics(font);
    const double y = out[0].baseline;
    // The middle is taken from each glyph's own box, whose width includes a decoration if there is
    // one.
    auto middleX = [&](int i) { return out[i].path.boundingRect().center().x(); };
    // An 'o' has its hole in the middle at half the x-height; decorations fill other places.
    const QPointF below(0, metrics.underlinePos() + metrics.lineWidth() / 2);
    // Negative offsets lie above the baseline. In all three points half a line width is added, so
    // that the probe falls inside the line's thickness and not on its edge.
    const QPointF strike(0, -metrics.ascent() / 3 + metrics.lineWidth() / 2);
    const QPointF above(0, -(metrics.ascent() + 1) + metrics.lineWidth() / 2);
    for (int i = 0; i < 4; ++i) {
        const QPointF base(middleX(i), y);
        // The comparison works both ways: glyph 1 must contain the underline point and the other
        // three must not, and likewise for the overline and glyph 3.
        EXPECT_EQ(out[i].path.contains(base + below), i == 1) << "underline of glyph " << i;
        EXPECT_EQ(out[i].path.contains(base + above), i == 3) << "overline of glyph " << i;
    }
    // The strike-out line crosses the 'o' where its hole is.
    EXPECT_FALSE(out[0].path.contains(QPointF(middleX(0), y + strike.y())));
    // The plain 'o' misses at the same height, so the hit comes from the strike-out line and not
    // from the letter.
    EXPECT_TRUE(out[2].path.contains(QPointF(middleX(2), y + strike.y())));
    // Decorations span the glyph's advance.
    EXPECT_NEAR(out[1].path.boundingRect().width(), metrics.horizontalAdvance(QLatin1Char('o')), 0.75);
}

// The unformatted x supplies the normal baseline for the other two glyphs.
TEST_F(GlyphOutlines, SuperscriptRisesThreeTimesAsFarAsSubscriptSinks)
{
    QTextLayout layout(QStringLiteral("xyz"));
    QTextCharFormat sup;
    sup.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    QTextCharFormat sub;
    sub.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    layout.setFormats({{1, 1, sup}, {2, 1, sub}});
    layOut(layout);
    QList<GlyphOutline> out;
    collectGlyphOutlines(layout, QPointF(), QRectF(), out);
    ASSERT_EQ(out.size(), 3);
    // Both differences are taken so that they come out positive with y growing downwards. The
    // lower bounds that follow also catch shifts of zero, for which the ratio would mean nothing.
    const double raise = out[0].baseline - out[1].baseline;
    const double sink = out[2].baseline - out[0].baseline;
    EXPECT_GT(raise, 3.0);
    EXPECT_GT(sink, 1.0);
    // For an item font 15 pixels high the shifts would be 7.5 and 2.5, a ratio of 3; the tolerance
    // allows for rounding.
    EXPECT_NEAR(raise / sink, 3.0, 0.2) << "half versus a sixth of the item font's height";
    // The raised letter is a y, so even its descender has to end above the normal baseline.
    EXPECT_LT(out[1].path.boundingRect().bottom(), out[0].baseline) << "the raised glyph sits higher";
}

TEST_F(GlyphOutlines, ClipSelectsTheLinesFromTheOneAboveTheClip)
{
    // Line separators end the lines and have no records of their own.
    const QChar separator(QChar::LineSeparator);
    QTextLayout layout(QStringLiteral("aaa") + separator + QStringLiteral("bbb") + separator + QStringLiteral("ccc") +
                       separator + QStringLiteral("ddd"));
    layOut(layout);
    ASSERT_EQ(layout.lineCount(), 4);
    // All four lines use the same font, so line n starts at n * h and the clips can be written as
    // multiples of h.
    const double h = layout.lineAt(0).height();
    struct Case {
        QRectF clip;
        QString characters;
    };
    // In the third case the clip runs from 2h + 1 to 2.5h + 1. "bbb" ends at 2h, just above it,
    // and is where the walk starts; "ccc" lies in the clip, and "ddd" starts at 3h, below it. A
    // clip far under the text still yields the last line, since that one ends above it.
    const Case cases[] = {
        {QRectF(), QStringLiteral("aaabbbcccddd")},
        {QRectF(0, 0, 100, h * 0.5), QStringLiteral("aaa")},
        // The walk starts at the last line that ends above the clip, as the layout's drawing does.
        {QRectF(0, 2 * h + 1, 100, h * 0.5), QStringLiteral("bbbccc")},
        {QRectF(0, 3 * h + 1, 100, h * 0.5), QStringLiteral("cccddd")},
        {QRectF(0, 10 * h, 100, h), QStringLiteral("ddd")},
        {QRectF(0, 0, 0, 5), QStringLiteral("aaabbbcccddd")}, // no width: no clip
    };
    for (const Case& c : cases) {
        QList<GlyphOutline> out;
        collectGlyphOutlines(layout, QPointF(), c.clip, out);
        EXPECT_EQ(characters(out), c.characters) << c.clip.y() << " +" << c.clip.height();
    }
    // One line on its own, with its baseline below the origin.
    QList<GlyphOutline> one;
    collectLineGlyphOutlines(layout, 2, QPointF(0, 100), one);
    EXPECT_EQ(characters(one), QStringLiteral("ccc"));
    EXPECT_DOUBLE_EQ(one[0].baseline, 100 + 2 * h + layout.lineAt(2).ascent());
    collectLineGlyphOutlines(layout, 9, QPointF(), one);
    // The count of 3 is what "ccc" left in the same list.
    EXPECT_EQ(one.size(), 3) << "a line number past the end adds nothing";
}

} // namespace
