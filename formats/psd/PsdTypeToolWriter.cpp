/*
 * Turns a text layer into the bytes of a type tool block: a transform, a text descriptor carrying
 * the engine data, a warp descriptor and four bounds. BuildTypeToolTree drives it. It first splits
 * the QTextDocument into paragraph and style runs held in one Runs object, which the engine data
 * writers then read, so both splitting steps must finish before anything is written. The engine
 * data is a nested tree: a named container or array element is closed by End and an array by
 * EndArray, in strict reverse order of opening. WriteTypeToolBlock finally lays the parts out in
 * their fixed order.
 */
#include "formats/psd/detail/PsdTypeToolWriter.h"

#include "document/text/WarpStyles.h"
#include "formats/psd/detail/PsdBytes.h"
#include "formats/psd/detail/PsdDescriptorWriter.h"
#include "formats/psd/detail/PsdEngineDataWriter.h"
#include "formats/psd/detail/PsdFontLookup.h"
#include "formats/psd/detail/PsdNumbers.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

// Characters that must not begin a line under the strict Japanese line breaking set. It holds the
// whole soft list and adds the small kana, the long vowel mark, ASCII closing punctuation and unit
// signs.
QString KinsokuHardNoStart()
{
    return QString::fromUtf16(u"\u3001\u3002\uFF0C\uFF0E\u30FB\uFF1A\uFF1B\uFF1F\uFF01\u30FC\u2015\u2019\u201D\uFF09"
                              u"\u3015\uFF3D\uFF5D\u3009\u300B\u300D\u300F\u3011\u30FD\u30FE\u309D\u309E\u3005"
                              u"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u30A1\u30A3\u30A5"
                              u"\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6\u309B\u309C?!)]},.:;"
                              u"\u2103\u2109\u00A2\uFF05\u2030");
}

// Opening brackets and quotes that must not end a line. The strict set adds the ASCII brackets and
// signs such as currency marks to the soft one.
QString KinsokuHardNoEnd()
{
    return QString::fromUtf16(u"\u2018\u201C\uFF08\u3014\uFF3B\uFF5B\u3008\u300A\u300C\u300E\u3010([{\uFFE5\uFF04"
                              u"\u00A3\uFF20\u00A7\u3012\uFF03");
}

QString KinsokuSoftNoStart()
{
    return QString::fromUtf16(u"\u3001\u3002\uFF0C\uFF0E\u30FB\uFF1A\uFF1B\uFF1F\uFF01\u2019\u201D\uFF09\u3015\uFF3D"
                              u"\uFF5D\u3009\u300B\u300D\u300F\u3011\u30FD\u30FE\u309D\u309E\u3005");
}

QString KinsokuSoftNoEnd()
{
    return QString::fromUtf16(u"\u2018\u201C\uFF08\u3014\uFF3B\uFF5B\u3008\u300A\u300C\u300E\u3010");
}

// Written into both the hard and the soft set, as is the hanging list below, so a change here
// alters both.
QString KinsokuKeep()
{
    return QString::fromUtf16(u"\u2015\u2025");
}

QString KinsokuHanging()
{
    return QString::fromUtf16(u"\u3001\u3002.,");
}

namespace {

// Name and flags together identify a font. Bit 2 of the flags lets a bold run be written as faux
// bold, and bit 1 does the same for italic.
struct FontEntry
{
    QString name;
    int flags = 0;
};

// Two groups of parallel vectors: paragraphs with blocks, and styles with formats and fontIndex.
// Entries of a group must be added together, because the writers emit lengths from one vector and
// properties from another. Lengths count UTF-16 units, and fontIndex points into fonts.
struct Runs
{
    QString text;
    std::vector<int> paragraphs;
    std::vector<QTextBlockFormat> blocks;
    std::vector<int> styles;
    std::vector<QTextCharFormat> formats;
    std::vector<int> fontIndex;
    std::vector<FontEntry> fonts;
};

// Paragraphs end at line and paragraph separators, which become 0x03 and a carriage return.
void splitParagraphs(const QTextDocument& doc, Runs& r)
{
    // The raw text keeps the separators U+2028 and U+2029, which the loop below relies on;
    // toPlainText would have turned them into newlines.
    r.text = doc.toRawText();
    int count = 0;
    for (QChar& c : r.text) {
        // Counted before the test, so a separator belongs to the paragraph it ends: "ab", a
        // paragraph separator and "c" give lengths 3 and 1.
        ++count;
        if (c.unicode() == 0x2028 || c.unicode() == 0x2029) {
            c = QChar(c.unicode() == 0x2028 ? 0x03 : 0x0D);
            r.paragraphs.push_back(count);
            count = 0;
        }
    }
    // The last paragraph has no separator of its own. An empty document adds no run at all, so
    // blocks may be empty and later code must check for that.
    if (count >= 1)
        r.paragraphs.push_back(count);
    // Readers take one carriage return off the end: an empty last paragraph gets its own, or
    // the text would lose its last line end on every save.
    if (count == 0 && r.text.endsWith(QLatin1Char('\r'))) {
        r.text.append(QLatin1Char('\r'));
        r.paragraphs.push_back(1);
    }
    // Each run takes the format of the block holding its first character. Runs split at a line
    // separator lie in the same block and so repeat its format.
    int start = 0;
    for (int n : r.paragraphs) {
        r.blocks.push_back(doc.findBlock(start).blockFormat());
        start += n;
    }
}

// Returns the index of the font in the table and adds it on first use. Indices stay valid because
// entries are only appended.
int fontIndexOf(Runs& r, const QFont& font)
{
    FontEntry e;
    if (!FontToPostScriptName(font, e.name, &e.flags)) {
        // A failed lookup is reset to an empty name and no flags, so that all unresolved fonts
        // compare equal and share one entry.
        e.name.clear();
        e.flags = 0;
    }
    for (size_t i = 0; i < r.fonts.size(); ++i)
        if (r.fonts[i].name == e.name && r.fonts[i].flags == e.flags)
            return int(i);
    r.fonts.push_back(e);
    return int(r.fonts.size() - 1);
}

// Fills the style runs from the document's fragments. Neighbouring fragments of equal format
// become one run, even across a block boundary.
void styleRuns(const QTextDocument& doc, Runs& r)
{
    QTextCharFormat previous;
    auto add = [&](int length, const QTextCharFormat& f) {
        // The check for an empty list matters: a first fragment with a default format would equal
        // the initial value of previous and extend a run that does not exist.
        if (!r.formats.empty() && f == previous) {
            r.styles.back() += length;
            return;
        }
        r.styles.push_back(length);
        r.formats.push_back(f);
        r.fontIndex.push_back(fontIndexOf(r, f.font()));
        previous = f;
    };
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // A block's length includes its separator, which no fragment covers. For a block "ab" the
        // length is 3 and the fragments sum to 2, so the remaining 1 goes to the last run. A block
        // without fragments becomes a run of its own with the block's character format.
        int sum = 0;
        bool any = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid())
                continue;
            add(f.length(), f.charFormat());
            sum += f.length();
            any = true;
        }
        if (!any)
            add(b.length(), b.charFormat());
        else if (b.length() > sum)
            r.styles.back() += b.length() - sum;
    }
}

// A font sized in points reports a pixel size of -1, so its points are scaled by q instead: 12
// points at 144 dpi, where q is 2, give 24.
double fontSize(const QFont& f, double q)
{
    return f.pixelSize() > 0 ? double(f.pixelSize()) : f.pointSizeF() * q;
}

void colour(EngineDataWriter& w, const char* key, const std::vector<double>& values)
{
    w.WriteNamedContainer(key);
    w.Int("Type", 1);
    w.Reals("Values", values);
    w.End();
}

// A null block format writes the defaults, as the shared "Normal RGB" paragraph sheet needs.
// Indents and spacing are scaled by q like the font sizes.
void paragraphProperties(EngineDataWriter& w, const QTextBlockFormat* b, double q)
{
    w.WriteNamedContainer("Properties");
    int justification = 0;
    if (b && b->alignment() != 0) {
        // The mask keeps Qt's left, right, centre and justify bits and drops the vertical ones.
        // Right (2) is written as 1, centre (4) as 2, justify (8) as 6, and the rest as 0.
        const int low = int(b->alignment()) & 0xF;
        justification = low == 2 ? 1 : low == 4 ? 2 : low == 8 ? 6 : 0;
    }
    w.Int("Justification", justification);
    w.Real("FirstLineIndent", b ? b->textIndent() * q : 0.0);
    w.Real("StartIndent", b ? b->leftMargin() * q : 0.0);
    w.Real("EndIndent", b ? b->rightMargin() * q : 0.0);
    w.Real("SpaceBefore", b ? b->topMargin() * q : 0.0);
    w.Real("SpaceAfter", b ? b->bottomMargin() * q : 0.0);
    w.Bool("AutoHyphenate", false);
    w.Int("HyphenatedWordSize", 6);
    w.Int("PreHyphen", 2);
    w.Int("PostHyphen", 2);
    w.Int("ConsecutiveHyphens", 8);
    w.Real("Zone", 36);
    w.Reals("WordSpacing", {0.8, 1, 1.33});
    w.Reals("LetterSpacing", {0, 0, 0});
    w.Reals("GlyphSpacing", {1, 1, 1});
    w.Real("AutoLeading", 1.2);
    w.Int("LeadingType", 0);
    w.Bool("Hanging", false);
    w.Bool("Burasagari", false);
    w.Int("KinsokuOrder", 0);
    w.Bool("EveryLineComposer", false);
    w.End();
}

void adjustments(EngineDataWriter& w)
{
    w.WriteNamedContainer("Adjustments");
    w.Reals("Axis", {1, 0, 1});
    w.Reals("XY", {0, 0});
    w.End();
}

// The defaults describe plain text: first font of the table, automatic leading, and opaque black,
// with alpha as the first of the four fill values.
struct StyleValues
{
    int font = 0;
    double size = 0, leading = 0;
    bool fauxBold = false, fauxItalic = false, autoLeading = true, underline = false, strike = false;
    int tracking = 0, caps = 0, baseline = 0, direction = 1;
    std::vector<double> fill{1, 0, 0, 0};
};

// Used for each style run and for the default style sheet. Settings that StyleValues does not
// carry are written as constants.
void styleSheetData(EngineDataWriter& w, const StyleValues& v)
{
    w.WriteNamedContainer("StyleSheetData");
    w.Int("Font", v.font);
    w.Real("FontSize", v.size);
    w.Bool("FauxBold", v.fauxBold);
    w.Bool("FauxItalic", v.fauxItalic);
    w.Bool("AutoLeading", v.autoLeading);
    w.Real("Leading", v.leading);
    w.Real("HorizontalScale", 1);
    w.Real("VerticalScale", 1);
    w.Int("Tracking", v.tracking);
    w.Bool("AutoKerning", true);
    w.Int("Kerning", 0);
    w.Real("BaselineShift", 0);
    w.Int("FontCaps", v.caps);
    w.Int("FontBaseline", v.baseline);
    w.Bool("Underline", v.underline);
    w.Bool("Strikethrough", v.strike);
    w.Bool("Ligatures", true);
    w.Bool("DLigatures", false);
    w.Int("BaselineDirection", v.direction);
    w.Real("Tsume", 0);
    w.Int("StyleRunAlignment", 2);
    w.Int("Language", 0);
    w.Bool("NoBreak", false);
    w.Bool("FillFlag", true);
    w.Bool("StrokeFlag", false);
    w.Bool("FillFirst", false);
    w.Int("YUnderline", 1);
    w.Real("OutlineWidth", 1);
    colour(w, "FillColor", v.fill);
    colour(w, "StrokeColor", {1, 0, 0, 0});
    w.End();
}

// The index i selects matching entries of the parallel run vectors. The leading is passed in
// because one value serves all runs of the layer.
StyleValues styleOf(const Runs& r, size_t i, double q, double leading)
{
    const QTextCharFormat& f = r.formats[i];
    const QFont font = f.font();
    const FontEntry& e = r.fonts[size_t(r.fontIndex[i])];
    StyleValues v;
    v.font = r.fontIndex[i];
    v.size = fontSize(font, q);
    // A bold font is not enough: its table entry must carry the flag too. The same flags go out as
    // "Synthetic" in the font set, so the two agree.
    v.fauxBold = font.bold() && (e.flags & 2);
    v.fauxItalic = font.italic() && (e.flags & 1);
    // A leading of zero means no line height was set and leaves the spacing automatic.
    v.autoLeading = !(leading > 0.0001);
    v.leading = leading;
    // Thousandths of an em, within the type tools' tracking range (a tiny font with a wide
    // spacing would leave the int range).
    const double t = std::clamp(v.size > 0 ? 1000.0 * font.letterSpacing() / v.size : 0.0, -1000.0, 10000.0);
    // The cast truncates towards zero, so half is added away from zero first: 62.5 becomes 63 and
    // -62.5 becomes -63.
    v.tracking = int(t < 0 ? t - 0.5 : t + 0.5);
    v.caps = font.capitalization() == QFont::AllUppercase ? 2 : font.capitalization() == QFont::SmallCaps ? 1 : 0;
    v.baseline = f.verticalAlignment() == QTextCharFormat::AlignSuperScript ? 1
                 : f.verticalAlignment() == QTextCharFormat::AlignSubScript ? 2
                                                                            : 0;
    v.underline = font.underline();
    v.strike = font.strikeOut();
    // A format without a foreground yields Qt's default brush, whose colour is opaque black.
    const QColor c = f.foreground().color();
    v.fill = {c.alphaF(), c.redF(), c.greenF(), c.blueF()};
    return v;
}

void kinsoku(EngineDataWriter& w, const char* name, const QString& noStart, const QString& noEnd)
{
    w.Element();
    w.String("Name", QString::fromLatin1(name));
    w.String("NoStart", noStart);
    w.String("NoEnd", noEnd);
    w.String("Keep", KinsokuKeep());
    w.String("Hanging", KinsokuHanging());
    w.End();
}

// Writes the shared tables that the runs refer to by index. The fonts must go out in the order of
// r.fonts, since each run's "Font" value is a position in that list, and the "Normal RGB" sheets
// must stay at index 0, which the default sheet entries name.
void resourceDict(EngineDataWriter& w, const Runs& r, const QTextDocument& doc, double q)
{
    w.WriteNamedContainer("ResourceDict");
    w.Int("TheNormalStyleSheet", 0);
    w.Int("TheNormalParagraphSheet", 0);
    w.Real("SuperscriptSize", 0.583);
    w.Real("SuperscriptPosition", 0.333);
    w.Real("SubscriptSize", 0.583);
    w.Real("SubscriptPosition", 0.333);
    w.Real("SmallCapSize", 0.7);
    w.Array("KinsokuSet");
    kinsoku(w, "PhotoshopKinsokuHard", KinsokuHardNoStart(), KinsokuHardNoEnd());
    kinsoku(w, "PhotoshopKinsokuSoft", KinsokuSoftNoStart(), KinsokuSoftNoEnd());
    w.EndArray();
    w.Array("MojiKumiSet");
    for (int i = 1; i <= 4; ++i) {
        w.Element();
        w.String("InternalName", QStringLiteral("Photoshop6MojiKumiSet%1").arg(i));
        w.End();
    }
    w.EndArray();
    w.Array("ParagraphSheetSet");
    w.Element();
    w.String("Name", QStringLiteral("Normal RGB"));
    w.Int("DefaultStyleSheet", 0);
    paragraphProperties(w, nullptr, q);
    w.End();
    w.EndArray();
    w.Array("StyleSheetSet");
    w.Element();
    w.String("Name", QStringLiteral("Normal RGB"));
    const QFont d = doc.defaultFont();
    // The font index stays 0 and the leading automatic; only size and decorations come from the
    // document's default font.
    StyleValues v;
    v.size = d.pointSizeF() * q;
    v.fauxBold = d.bold();
    v.fauxItalic = d.italic();
    v.underline = d.underline();
    v.strike = d.strikeOut();
    v.direction = 2;
    styleSheetData(w, v);
    w.End();
    w.EndArray();
    w.Array("FontSet");
    for (const FontEntry& e : r.fonts) {
        w.Element();
        w.String("Name", e.name);
        w.Int("Script", 0);
        w.Int("FontType", 1);
        w.Int("Synthetic", e.flags);
        w.End();
    }
    w.EndArray();
    w.End();
}

// Box text is written as shape type 1 with its bounds, point text as type 0 with a base point at
// the origin. The list of lines is left empty and the base transform is the identity.
void rendered(EngineDataWriter& w, bool box, double width, double height)
{
    w.WriteNamedContainer("Rendered");
    w.Int("Version", 1);
    w.WriteNamedContainer("Shapes");
    w.Int("WritingDirection", 0);
    w.Array("Children");
    w.Element();
    w.Int("ShapeType", box ? 1 : 0);
    w.Int("Procession", 0);
    w.WriteNamedContainer("Lines");
    w.Int("WritingDirection", 0);
    w.Ints("Children", {});
    w.End();
    w.WriteNamedContainer("Cookie");
    w.WriteNamedContainer("Photoshop");
    w.Int("ShapeType", box ? 1 : 0);
    if (box)
        w.Reals("BoxBounds", {0, 0, width, height});
    else
        w.Reals("PointBase", {0, 0});
    w.WriteNamedContainer("Base");
    w.Int("ShapeType", box ? 1 : 0);
    w.Reals("TransformPoint0", {1, 0});
    w.Reals("TransformPoint1", {0, 1});
    w.Reals("TransformPoint2", {0, 0});
    w.End();
    w.End();
    w.End();
    w.End();
    w.EndArray();
    w.End();
    w.End();
}

// The document must not be null, which the caller has checked. The size w_ by h_ is used only for
// the bounds of box text.
QByteArray engineData(const TextLayer::sDataHolder& h, const Runs& r, double q, double w_, double h_)
{
    const bool box = IsBoxNonEmpty(h.boxWidth, h.boxHeight);
    // Only the first block's line height counts. It is divided by the vertical scale because the
    // block's transform applies that scale as well: height 30 with q 2 and scale 1.5 gives 40. A
    // zero scale is treated as 1, and no blocks give 0.
    const double leading =
        r.blocks.empty() ? 0.0 : q * r.blocks.front().lineHeight() / (h.scaleY != 0 ? h.scaleY : 1.0);
    EngineDataWriter w;
    w.WriteNamedContainer("EngineDict");
    w.Int("AntiAlias", h.antialiased ? 3 : 0);
    w.Bool("UseFractionalGlyphWidths", true);
    w.WriteNamedContainer("Editor");
    w.String("Text", r.text);
    w.End();
    w.WriteNamedContainer("ParagraphRun");
    w.Ints("RunLengthArray", r.paragraphs);
    w.Int("IsJoinable", 1);
    w.WriteNamedContainer("DefaultRunData");
    w.WriteNamedContainer("ParagraphSheet");
    w.Int("DefaultStyleSheet", 0);
    w.WriteNamedContainer("Properties");
    w.End();
    w.End();
    adjustments(w);
    w.End();
    w.Array("RunArray");
    // One element per entry of the length array above, in the same order; readers pair them by
    // position.
    for (const QTextBlockFormat& b : r.blocks) {
        w.Element();
        w.WriteNamedContainer("ParagraphSheet");
        w.Int("DefaultStyleSheet", 0);
        paragraphProperties(w, &b, q);
        w.End();
        adjustments(w);
        w.End();
    }
    w.EndArray();
    w.End();
    w.WriteNamedContainer("StyleRun");
    w.Ints("RunLengthArray", r.styles);
    w.Int("IsJoinable", 2);
    w.WriteNamedContainer("DefaultRunData");
    w.WriteNamedContainer("StyleSheet");
    w.WriteNamedContainer("StyleSheetData");
    w.End();
    w.End();
    w.End();
    w.Array("RunArray");
    for (size_t i = 0; i < r.formats.size(); ++i) {
        w.Element();
        w.WriteNamedContainer("StyleSheet");
        styleSheetData(w, styleOf(r, i, q, leading));
        w.End();
        w.End();
    }
    w.EndArray();
    w.End();
    w.WriteNamedContainer("GridInfo");
    w.Bool("GridIsOn", false);
    w.Bool("ShowGrid", false);
    w.Real("GridSize", 18);
    w.Real("GridLeading", 22);
    w.Bool("AlignLineHeightToGridFlags", false);
    colour(w, "GridColor", {0, 0, 0, 1});
    colour(w, "GridLeadingFillColor", {0, 0, 0, 1});
    w.End();
    rendered(w, box, w_, h_);
    w.End();
    // Written after the engine dictionary is closed, so it stands beside it and not inside.
    resourceDict(w, r, *h.document, q);
    return w.Finish();
}

// Ascent and leading of the first line (point text) or of the first format's font (box text).
double baselineOffset(const TextLayer::sDataHolder& h, const Runs& r)
{
    double b = 0;
    if (IsBoxNonEmpty(h.boxWidth, h.boxHeight)) {
        const QFont font = r.formats.empty() ? h.document->defaultFont() : r.formats.front().font();
        // Measured against the layer's layout device so that the metrics follow its resolution.
        // The cast is needed because Qt takes a non-const paint device.
        const QFontMetricsF m(font, const_cast<QImage*>(&h.layoutDevice));
        b = m.ascent() + m.leading() - m.tightBoundingRect(QStringLiteral("^")).height();
    } else if (const QTextLayout* l = h.document->begin().layout(); l && l->lineCount() > 0) {
        b = l->lineAt(0).ascent() + l->lineAt(0).leading();
    }
    return b > 0 ? b : 0.0;
}





}  // namespace

bool FontToPostScriptName(const QFont& font, QString& name, int* flags)
{
    return GetPostScriptName(font, name, flags);
}

QByteArray WarpStyleToDescriptorName(int style)
{
    return QByteArray(WarpStyleKey(style));
}

// Replaces record.typeTool with a new block. A layer without a document returns early and leaves
// the record as it was.
void BuildTypeToolTree(PsdWriteRecord& record, const TextLayer::sDataHolder& h)
{
    if (!h.document)
        return;
    Runs r;
    splitParagraphs(*h.document, r);
    styleRuns(*h.document, r);
    // Pixels per point: 1 at 72 dpi, 2 at 144. A resolution of zero or less counts as 72.
    const double q = (h.resolutionY > 0 ? h.resolutionY : 72.0) / 72.0;
    const bool warped = h.IsWarped();
    // The box, warped or not: the laid-out size of warped box text would replace the box on reading.
    const QSizeF size = h.BaseSize();
    const double w = size.width(), hh = size.height();
    const double b = baselineOffset(h, r);
    // Distance from the left edge of the text to its anchor. Centred point text 200 wide is
    // anchored at 100 and right-aligned text at 200, while box text keeps 0.
    double a = 0;
    if (!IsBoxNonEmpty(h.boxWidth, h.boxHeight) && !r.blocks.empty()) {
        const int align = int(r.blocks.front().alignment());
        a = align == 2 ? w : align == 4 ? w * 0.5 : 0.0;
    }
    // M = (rotation x shear) x scale.
    const double t = double(h.angle) * 0.017453292519943295;
    const double R[2][2] = {{std::cos(t), -std::sin(t)}, {std::sin(t), std::cos(t)}};
    const double H[2][2] = {{1, h.shearX}, {h.shearY, 1}};
    double RH[2][2], M[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            RH[i][j] = R[i][0] * H[0][j] + R[i][1] * H[1][j];
    // Scaling the columns applies the scale to a point before the shear and rotation.
    for (int i = 0; i < 2; ++i) {
        M[i][0] = RH[i][0] * h.scaleX;
        M[i][1] = RH[i][1] * h.scaleY;
    }
    // Corners of the unscaled text relative to its anchor on the first baseline, so the top lies
    // at -b and the bottom at hh - b.
    const double corners[4][2] = {{-a, hh - b}, {-a, -b}, {w - a, -b}, {w - a, hh - b}};
    // The smallest transformed x and y give the upper left of the box that encloses the turned
    // text.
    double mx = 1e300, my = 1e300;
    for (const auto& c : corners) {
        mx = std::min(mx, M[0][0] * c[0] + M[0][1] * c[1]);
        my = std::min(my, M[1][0] * c[0] + M[1][1] * c[1]);
    }
    // The text position, not the record's rectangle: that is the ink bounds, and a reader that
    // places the text by "Transform" would see it move by their offset on every save.
    const double ox = double(float(h.positionX));
    const double oy = double(float(h.positionY));

    const QByteArray engine = engineData(h, r, q, w, hh);
    PsdDescriptor text("TxLr");
    text.Text("Txt ", r.text);
    text.Long("TextIndex", 0);
    text.Enum("textGridding", "textGridding", "None");
    text.Enum("Ornt", "Ornt", "Hrzn");
    text.Enum("AntA", "Annt", "antiAliasSharp");
    text.RawData("EngineData", engine);
    PsdDescriptor warp("warp");
    warp.Double("warpValue", h.warp.bend);
    warp.Double("warpPerspective", h.warp.horizontalDistortion);
    warp.Double("warpPerspectiveOther", h.warp.verticalDistortion);
    warp.Enum("warpStyle", "warpStyle", WarpStyleToDescriptorName(h.warp.style));
    warp.Enum("warpRotate", "Ornt", h.warp.orientation == 1 ? "Vrtc" : "Hrzn");

    // Reaches the block only for warped text; otherwise the bounds are four zeros.
    const QSizeF box = IsBoxNonEmpty(h.boxWidth, h.boxHeight) ? QSizeF(h.boxWidth, h.boxHeight) : h.document->size();
    // The matrix goes out column by column, then the translation. Subtracting mx and my puts the
    // enclosing box's upper left at the layer position: with no rotation, shear or scaling,
    // left-aligned text with b = 40 has my = -40, so the anchor lands 40 below positionY, on the
    // baseline.
    const double transform[6] = {M[0][0], M[1][0], M[0][1], M[1][1], ox - mx, oy - my};
    const double bounds[4] = {0.0, 0.0, warped ? box.width() : 0.0, warped ? box.height() : 0.0};
    record.typeTool.clear();
    WriteTypeToolBlock(record.typeTool, transform, &text, &warp, bounds);
}

// Appends to out and returns the number of bytes added, pad included. A null descriptor is left
// out, but the version fields before it are still written.
qint64 WriteTypeToolBlock(QByteArray& out, const double (&transform)[6], const PsdDescriptor* text,
                          const PsdDescriptor* warp, const double (&bounds)[4])
{
    // The buffer may already hold data, so length and parity are taken from here: a block of 101
    // bytes is padded to 102 wherever it starts.
    const qint64 start = out.size();
    AppendU16(out, 1);
    for (double v : transform)
        AppendDouble(out, v);
    AppendU16(out, 50);
    AppendU32(out, 16);
    if (text)
        out.append(text->WriteDescriptor());
    AppendU16(out, 1);
    AppendU32(out, 16);
    if (warp)
        out.append(warp->WriteDescriptor());
    for (double v : bounds)
        AppendFloat(out, float(v));
    // Even, the pad byte counted in the block's length.
    if ((out.size() - start) % 2)
        out.append('\0');
    return out.size() - start;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
