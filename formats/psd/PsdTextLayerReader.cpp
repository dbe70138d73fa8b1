/*
 * Turns a type tool block into a node tree, and that tree into a text document with position,
 * rotation, scale, shear and warp. ReadTypeToolBlock() does the byte work and ReadPsdText() runs a
 * TextBuilder over the result. The builder first collects fonts, paragraph runs and style runs,
 * then merges the two kinds of run while inserting text, and last derives the placement from the
 * laid out size. Its steps share member state, so their order in Build() matters. Features that
 * can't be reproduced mark the result but do not stop it, while missing text or paragraph
 * properties give a result without data.
 */
#include "formats/psd/detail/PsdTextLayerReader.h"

#include "document/text/WarpStyles.h"
#include "formats/framework/FormatLog.h"
#include "formats/psd/detail/PsdDescriptorReader.h"
#include "formats/psd/detail/PsdEngineDataParser.h"
#include "formats/psd/detail/PsdFontLookup.h"
#include "formats/psd/detail/PsdNodePresence.h"
#include "formats/psd/detail/PsdNumbers.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Version, six transform doubles, text version, descriptor version.
constexpr int kTextDescriptorAt = 2 + 48 + 2 + 4;

// Builds a path step for a list item: head "RunArray/", index 3 and tail "/StyleSheet" give
// "RunArray/[3]/StyleSheet".
QByteArray indexed(const QByteArray& head, int i, const QByteArray& tail)
{
    return head + '[' + QByteArray::number(i) + ']' + tail;
}

// Reads a big-endian double. There is no bounds check here: the caller must make sure that eight
// bytes follow `at`. The bits go through memcpy because a pointer cast would break the aliasing
// rules.
double be64(const QByteArray& b, int at)
{
    const quint64 bits = qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(b.constData()) + at);
    double v;
    memcpy(&v, &bits, sizeof v);
    return v;
}

// What a character run falls back on when its own sheet lacks a property. The initial values hold
// when the document's default sheet lacks it too.
struct DefaultStyle
{
    // Index into fonts_, not a font number from elsewhere; readDefaultStyle() keeps it in range,
    // so charFormat() can use it unchecked.
    int font = 0;
    double pointSize = 12;
    bool underline = false, strikeOut = false;
    QFont::Capitalization caps = QFont::MixedCase;
    QTextCharFormat::VerticalAlignment baseline = QTextCharFormat::AlignNormal;
    QBrush brush = QBrush(QColor(0, 0, 0, 255));
};

// The four values are alpha, red, green, blue in the range 0 to 1, while Qt wants alpha last: 1,
// 1, 0, 0 is opaque red. Values outside the range are clamped, because QColor rejects them.
QBrush fillBrush(const ContainerNode::ptr_t& sheet, const QBrush& fallback)
{
    const DataNode::ptr_t v = sheet->FindChild("FillColor")->FindDataNode("Values");
    if (!NodePresent(v))
        return fallback;
    auto unit = [&](int i) { return std::clamp(NodeDoubleAt(v, i), 0.0, 1.0); };
    return QBrush(QColor::fromRgbF(unit(1), unit(2), unit(3), unit(0)));
}

class TextBuilder
{
public:
    // A resolution that is zero, negative or NaN becomes 72, so toPoints() never divides by zero
    // and then leaves sizes unchanged.
    TextBuilder(const ContainerNode::ptr_t& tree, double left, double top, double xRes, double yRes)
        : tree_(tree), left_(left), top_(top), xRes_(xRes > 0 ? xRes : 72), yRes_(yRes > 0 ? yRes : 72)
    {
    }

    // The order is a chain of dependencies: the antialias flag and the fonts come before the
    // default style, the default style before the character runs, and all runs before fill().
    // place() needs the filled document for its size, and the baseline that fill() measured. On an
    // early return result.data stays null, which BuildTextLayer() takes as no text layer.
    PsdTextResult Build()
    {
        PsdTextResult result;
        if (!NodePresent(tree_))
            return result;
        const DataNode::ptr_t textNode = tree_->FindPath("/TxLr/EngineData/EngineDict/Editor")->FindDataNode("Text");
        text_ = NodePresent(textNode) ? textNode->GetValueAt(0).toString() : QString();
        // One closing line end is dropped, since inserting it would open an extra empty block at
        // the end. The run lengths still count it, so the last run may reach one character past
        // text_; readParagraphs() and fill() allow for that.
        if (text_.endsWith(QLatin1Char('\r')) || text_.endsWith(QLatin1Char('\n')))
            text_.chop(1);
        if (text_.isEmpty()) {
            qCWarning(lcFileFormat) << "Text not found";
            return result;
        }
        data_ = TextLayer::sDataHolder::ptr_t(new TextLayer::sDataHolder());
        // Undo is off while the text is built, so the import leaves no steps that a user could
        // undo; it is switched on again once the data is complete.
        data_->document->setUndoRedoEnabled(false);
        data_->positionX = left_;
        data_->positionY = top_;
        readOrientation();
        readFrame();
        data_->SetResolution(xRes_, yRes_);
        readFonts();
        readDefaultStyle();
        if (!readParagraphs())
            return result;
        readStyles();
        fill();
        place();
        readWarp();
        data_->document->setUndoRedoEnabled(true);
        result.data = data_;
        result.marked = marked_;
        return result;
    }

private:
    // Records that the text is reproduced only in part. Building goes on, and BuildTextLayer()
    // then hides the text layer and lets the caller add the record's pixels.
    void mark(const QString& why)
    {
        qCWarning(lcFileFormat).noquote() << why;
        marked_ = true;
    }

    // Engine lengths are pixels at the vertical resolution: 24 at 144 ppi is 12 points.
    double toPoints(double v) const { return v * 72.0 / yRes_; }
    // A damaged size (not a positive finite number) keeps the fallback.
    static double soundSize(double v, double fallback) { return v > 0 && std::isfinite(v) ? v : fallback; }

    // A missing orientation counts as horizontal. The antialias flag has to be known before
    // readDefaultStyle(), which puts it into the default font.
    void readOrientation()
    {
        const DataNode::ptr_t o = tree_->FindPath("/TxLr/Ornt")->FindDataNode("Ornt");
        if (NodePresent(o) && NodeByteArrayAt(o, 0) != "Hrzn")
            mark(QStringLiteral("Orient != Horizontal"));
        const ContainerNode::ptr_t engine = tree_->FindPath("/TxLr/EngineData/EngineDict");
        const DataNode::ptr_t aa = engine->FindDataNode("AntiAlias");
        if (NodePresent(aa))
            data_->antialiased = NodeUIntAt(aa, 0) != 0;
    }

    // The position set here is provisional: place() replaces it whenever the tree has a Transform.
    // The box size lasts, and decides in measureBaseline() and place() whether the text is treated
    // as box or point text.
    void readFrame()
    {
        const ContainerNode::ptr_t c =
            tree_->FindPath("/TxLr/EngineData/EngineDict/Rendered/Shapes/Children/[0]/Cookie/Photoshop");
        const DataNode::ptr_t box = c->FindDataNode("BoxBounds");
        const DataNode::ptr_t point = c->FindDataNode("PointBase");
        if (NodePresent(box)) {
            data_->positionX = NodeDoubleAt(box, 0);
            data_->positionY = NodeDoubleAt(box, 1);
            data_->boxWidth = NodeDoubleAt(box, 2);
            data_->boxHeight = NodeDoubleAt(box, 3);
        } else if (NodePresent(point)) {
            data_->positionX = left_ + NodeDoubleAt(point, 0);
            data_->positionY = top_ + NodeDoubleAt(point, 1);
        } else {
            mark(QStringLiteral("BoxBounds or PointBase not found"));
        }
        // A text width makes the document wrap its lines; point text gets none and breaks only at
        // its own line ends.
        if (IsBoxNonEmpty(data_->boxWidth, data_->boxHeight))
            data_->document->setTextWidth(data_->boxWidth);
    }

    void readFonts()
    {
        const ContainerNode::ptr_t set = tree_->FindPath("/TxLr/EngineData/ResourceDict/FontSet");
        for (int i = 0; i < set->childCount(); ++i) {
            const DataNode::ptr_t name = set->FindPath(indexed("", i, ""))->FindDataNode("Name");
            if (NodePresent(name))
                fonts_.push_back(FindFontByPostScriptName(name->GetValueAt(0).toString()));
        }
        // fonts_ must never be empty after this step, because readDefaultStyle() takes its front
        // and charFormat() falls back on an index into it.
        if (fonts_.empty()) {
            mark(QStringLiteral("FontSet not found"));
            fonts_.push_back(QFont());
        }
    }

    void readDefaultStyle()
    {
        const ContainerNode::ptr_t s = tree_->FindPath("/TxLr/EngineData/ResourceDict/StyleSheetSet/[0]/StyleSheetData");
        if (NodePresent(s->FindDataNode("Font"))) {
            const unsigned f = NodeUIntAt(s->FindDataNode("Font"), 0);
            // An index past the end falls back to font 0, which readFonts() guarantees to exist.
            style_.font = f < fonts_.size() ? int(f) : 0;
        }
        if (NodePresent(s->FindDataNode("FontSize")))
            style_.pointSize = soundSize(toPoints(NodeDoubleAt(s->FindDataNode("FontSize"), 0)), 12);
        if (NodePresent(s->FindDataNode("Underline")))
            style_.underline = NodeBoolAt(s->FindDataNode("Underline"), 0);
        if (NodePresent(s->FindDataNode("Strikethrough")))
            style_.strikeOut = NodeBoolAt(s->FindDataNode("Strikethrough"), 0);
        if (NodeUIntAt(s->FindDataNode("FontCaps"), 0) == 2)
            style_.caps = QFont::AllUppercase;
        const int base = NodeIntAt(s->FindDataNode("FontBaseline"), 0);
        if (base == 1 || base == 2)
            style_.baseline = base == 1 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignSubScript;
        style_.brush = fillBrush(s, style_.brush);
        // The document's default font carries the antialias choice, and place() measures the
        // baseline with it when no text was inserted.
        QFont font = fonts_.front();
        font.setStyleStrategy(data_->antialiased ? QFont::StyleStrategy(QFont::PreferQuality | QFont::PreferAntialias)
                                                 : QFont::StyleStrategy(QFont::PreferQuality | QFont::NoAntialias));
        data_->document->setDefaultFont(font);
    }

    // Justification values without a case here leave the alignment unset, so Qt's default applies.
    QTextBlockFormat blockFormat(const ContainerNode::ptr_t& p) const
    {
        QTextBlockFormat f;
        const DataNode::ptr_t j = p->FindDataNode("Justification");
        if (NodePresent(j)) {
            switch (NodeIntAt(j, 0)) {
            case 0: f.setAlignment(Qt::AlignLeft); break;
            case 1: f.setAlignment(Qt::AlignRight); break;
            case 2: f.setAlignment(Qt::AlignHCenter); break;
            case 6: f.setAlignment(Qt::AlignJustify); break;
            default: break;
            }
        }
        // Converts a length to whole points and hands it to the given setter: 25 pixels at 144 ppi
        // are 12.5 points and round to 13. An absent length leaves the property unset.
        auto length = [&](const char* key, void (QTextBlockFormat::*set)(qreal)) {
            const DataNode::ptr_t d = p->FindDataNode(key);
            // "nan" and "inf" are numbers to the parser; the layout gets no such length.
            const double v = std::round(toPoints(NodeDoubleAt(d, 0)));
            if (NodePresent(d) && std::isfinite(v))
                (f.*set)(v);
        };
        length("FirstLineIndent", &QTextBlockFormat::setTextIndent);
        length("StartIndent", &QTextBlockFormat::setLeftMargin);
        length("EndIndent", &QTextBlockFormat::setRightMargin);
        length("SpaceBefore", &QTextBlockFormat::setTopMargin);
        length("SpaceAfter", &QTextBlockFormat::setBottomMargin);
        return f;
    }

    // False: a run without properties, which makes no text layer.
    bool readParagraphs()
    {
        // Walks the paragraph runs with `last` as the index of the current run's final character,
        // hence the start at -1. For "ab\rcd" with lengths 3 and 3, `last` is first 2, the '\r',
        // and then 5, past the end, which makes that run the closing one. Separators are rewritten
        // in text_ on the way, so this must run before fill().
        const ContainerNode::ptr_t run = tree_->FindPath("/TxLr/EngineData/EngineDict/ParagraphRun");
        const DataNode::ptr_t lengths = run->FindDataNode("RunLengthArray");
        qint64 last = -1;
        bool soft = false;
        for (int i = 0; lengths && i < lengths->valueCount(); ++i) {
            ContainerNode::ptr_t p = run->FindPath(indexed("RunArray/", i, "/ParagraphSheet/Properties"));
            // A run without properties of its own takes the sheet at the same index in the
            // resources; when that is missing too, the whole text is given up.
            if (!NodePresent(p))
                p = tree_->FindPath(indexed("/TxLr/EngineData/ResourceDict/ParagraphSheetSet/", i, "/Properties"));
            if (!NodePresent(p))
                return false;
            QTextBlockFormat f = blockFormat(p);
            // The first paragraph's justification stands for the whole layer when place() works
            // out the anchor of point text.
            if (i == 0)
                justification_ = NodeIntAt(p->FindDataNode("Justification"), 0);
            const int length = NodeIntAt(lengths, i);
            last += length;
            // The previous run ended in a soft break, so this one continues the same paragraph on
            // a new line: a first-line indent or a space above would show as a gap inside it.
            if (soft) {
                f.setTextIndent(0);
                f.setTopMargin(0);
            }
            // The run reaches the end of the text, so it has no separator to rewrite, and runs
            // after it are ignored. An empty closing run adds no block.
            if (last >= text_.size()) {
                if (length > 0) {
                    if (soft)
                        f.setBottomMargin(0);
                    appendParagraph(length, f);
                }
                break;
            }
            // Leading runs of zero length have no final character yet, and text_ must not be
            // indexed with -1.
            if (last < 0)
                continue;
            const QChar c = text_[int(last)];
            // QTextCursor::insertText() opens a new block at '\n' but not at a lone '\r', so
            // without this change the paragraphs would merge into one block.
            if (c == QLatin1Char('\r')) {
                text_[int(last)] = QLatin1Char('\n');
                soft = false;
            } else if (c.unicode() == 0x03) {
                // A soft break also becomes a block of its own, through the paragraph separator
                // 0x2029. Dropping the margin below, and the one above the next block, keeps the
                // two lines looking like one paragraph.
                f.setBottomMargin(0);
                text_[int(last)] = QChar(0x2029);
                soft = true;
            }
            appendParagraph(length, f);
        }
        if (blocks_.empty())
            mark(QStringLiteral("Block's formats not found"));
        return true;
    }

    // Keeps paragraphLengths_ and blocks_ the same size, as fill() reads both with one index. A
    // negative length counts as empty.
    void appendParagraph(int length, const QTextBlockFormat& f)
    {
        paragraphLengths_.push_back(std::max(0, length));
        blocks_.push_back(f);
    }

    void readStyles()
    {
        const ContainerNode::ptr_t run = tree_->FindPath("/TxLr/EngineData/EngineDict/StyleRun");
        const DataNode::ptr_t lengths = run->FindDataNode("RunLengthArray");
        // Shared by all runs, so that charFormat() can tell the first baseline shift from later
        // ones.
        bool shiftSeen = false;
        for (int i = 0; lengths && i < lengths->valueCount(); ++i) {
            styleLengths_.push_back(std::max(0, NodeIntAt(lengths, i)));
            const ContainerNode::ptr_t s = run->FindPath(indexed("RunArray/", i, "/StyleSheet/StyleSheetData"));
            if (!NodePresent(s)) {
                qCWarning(lcFileFormat) << "Char's formats not found";
                continue;
            }
            chars_.push_back(charFormat(s, shiftSeen));
        }
        if (chars_.empty())
            mark(QStringLiteral("Char's formats not found"));
    }

    // Besides returning the run's format, this sets lineHeight_ and baselineShift_ for the whole
    // layer and may mark the text, so it is not a pure conversion. fill() and place() read those
    // members afterwards.
    QTextCharFormat charFormat(const ContainerNode::ptr_t& s, bool& shiftSeen)
    {
        auto has = [&](const char* key) { return NodePresent(s->FindDataNode(key)); };
        auto num = [&](const char* key) { return NodeDoubleAt(s->FindDataNode(key), 0); };
        auto flag = [&](const char* key) { return NodeBoolAt(s->FindDataNode(key), 0); };
        // Leading counts only when automatic leading is explicitly off. One value is kept for the
        // layer, and the last such run wins.
        if (has("AutoLeading") && !flag("AutoLeading") && has("Leading"))
            lineHeight_ = toPoints(num("Leading"));
        // Scaled glyphs are not reproduced. A deviation of up to a tenth is tolerated: 1.05
        // passes, 1.2 marks the text.
        if (has("HorizontalScale") && std::fabs(num("HorizontalScale") - 1) > 0.1)
            mark(QStringLiteral("Detected Horizontal Scale: ") + QString::number(num("HorizontalScale")));
        if (has("VerticalScale") && std::fabs(num("VerticalScale") - 1) > 0.1)
            mark(QStringLiteral("Detected Vertical Scale: ") + QString::number(num("VerticalScale")));
        const unsigned index = NodeUIntAt(s->FindDataNode("Font"), 0);
        // A run without a font, or with an index outside fonts_, uses the default style's font.
        QFont font = has("Font") && index < fonts_.size() ? fonts_[index] : fonts_[size_t(style_.font)];
        // The unconverted size is kept because the tracking below is relative to it, not to the
        // size in points.
        const double rawSize = has("FontSize") ? num("FontSize") : 0;
        font.setPointSizeF(has("FontSize") ? soundSize(toPoints(rawSize), style_.pointSize) : style_.pointSize);
        if (flag("FauxBold"))
            font.setWeight(QFont::Bold);
        if (flag("FauxItalic"))
            font.setItalic(true);
        QTextCharFormat f;
        f.setFont(font);
        f.setFontUnderline(flag("Underline") || style_.underline);
        f.setFontStrikeOut(flag("Strikethrough") || style_.strikeOut);
        const unsigned caps = NodeUIntAt(s->FindDataNode("FontCaps"), 0);
        // 1 gives mixed case even where the default style has capitals; a value other than 1 or 2
        // inherits the default.
        f.setFontCapitalization(caps == 1 ? QFont::MixedCase : caps == 2 ? QFont::AllUppercase : style_.caps);
        const int base = NodeIntAt(s->FindDataNode("FontBaseline"), 0);
        f.setVerticalAlignment(base == 1   ? QTextCharFormat::AlignSuperScript
                               : base == 2 ? QTextCharFormat::AlignSubScript
                                           : style_.baseline);
        f.setForeground(fillBrush(s, style_.brush));
        if (has("BaselineShift")) {
            const double shift = num("BaselineShift");
            // The layer has room for a single shift, which place() adds to the baseline. The first
            // one found is kept, and a later run that differs marks the text.
            if (!shiftSeen) {
                shiftSeen = true;
                baselineShift_ = shift;
            } else if (std::fabs(shift - baselineShift_) > 0.0001) {
                mark(QStringLiteral("BaselineShift is different"));
            }
        }
        // Tracking is in thousandths of the font size: 50 at a size of 24 adds 1.2 to each
        // letter's advance.
        const double spacing = num("Tracking") * rawSize / 1000.0;
        if (has("Tracking") && std::isfinite(spacing)) {
            f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            f.setFontLetterSpacing(spacing);
        }
        return f;
    }

    // Merges two independent divisions of the text. p is the next character to insert, q the end
    // of the current paragraph and e the end of the current style run; each piece ends at the
    // nearer of the two. With paragraphs of 3 and 3, styles of 4 and 2 and five characters of
    // text, the pieces are 0-3, 3-4 and 4-5.
    void fill()
    {
        if (blocks_.empty() || chars_.empty() || styleLengths_.empty())
            return;
        QTextCursor cursor(data_->document.get());
        qint64 p = 0, q = 0, e = styleLengths_[0];
        size_t s = 0;
        for (size_t k = 0; k < blocks_.size(); ++k) {
            QTextBlockFormat block = blocks_[k];
            if (lineHeight_ > 0.0001)
                block.setLineHeight(lineHeight_, QTextBlockFormat::SingleHeight);
            // The cursor already stands in the block for this paragraph: the separator that closed
            // the previous one opened it. The format therefore has to be set before the text goes
            // in.
            cursor.setBlockFormat(block);
            // Gives an empty paragraph a character format too, so that its height follows the
            // style run in force.
            if (s < chars_.size())
                cursor.setBlockCharFormat(chars_[s]);
            q += paragraphLengths_[k];
            while (p < std::min<qint64>(e < q ? e : q, text_.size())) {
                // The run lengths may add up to more than the text holds, at least by the dropped
                // line end, so each piece is cut at its size.
                const qint64 end = std::min<qint64>(e < q ? e : q, text_.size());
                const QTextCharFormat f = s < chars_.size() ? chars_[s] : QTextCharFormat();
                cursor.insertText(text_.mid(int(p), int(end - p)), f);
                // Pieces of the first paragraph alone decide the baseline, which place() measures
                // down from the top of the text.
                if (k == 0)
                    measureBaseline(f.font());
                if (end >= e && s < styleLengths_.size()) {
                    ++s;
                    if (s < styleLengths_.size())
                        e += styleLengths_[s];
                }
                p = end;
            }
        }
    }

    // Keeps the largest value over the measured pieces: 20 and then 30 gives 30. The first piece
    // replaces the initial zero instead of competing with it. The metrics are taken on the layer's
    // layout device, not on the screen.
    void measureBaseline(const QFont& font)
    {
        const QFontMetricsF m(font, &data_->layoutDevice);
        double candidate = m.ascent() + m.leading();
        if (IsBoxNonEmpty(data_->boxWidth, data_->boxHeight))
            candidate -= m.tightBoundingRect(QStringLiteral("^")).height();
        baseline_ = inserted_ ? std::max(baseline_, candidate) : candidate;
        inserted_ = true;
    }

    // The transform's origin lies on the first baseline, at the left, middle or right of point
    // text depending on justification, while the layer wants the top left corner of the
    // transformed box. For centred text 100 wide and 20 high with baseline 15, no rotation and an
    // offset of 200, 50, the box spans -50 to 50 and -15 to 5, so the position is 150, 35.
    void place()
    {
        // Without inserted text nothing was measured, so the default font supplies the baseline.
        if (!inserted_) {
            const QFontMetricsF m(data_->document->defaultFont(), &data_->layoutDevice);
            baseline_ = std::max(0.0, m.ascent() + m.leading());
        }
        baseline_ += baselineShift_;
        const DataNode::ptr_t t = tree_->FindDataNode("Transform");
        if (!NodePresent(t))
            return;
        const double xx = NodeDoubleAt(t, 0), xy = NodeDoubleAt(t, 1), yx = NodeDoubleAt(t, 2), yy = NodeDoubleAt(t, 3);
        const double tx = NodeDoubleAt(t, 4), ty = NodeDoubleAt(t, 5);
        // This is the size of the laid out text, which is why fill() must have run.
        const QSizeF size = data_->BaseSize();
        const double w = size.width(), h = size.height(), b = baseline_;
        const double a = IsBoxNonEmpty(data_->boxWidth, data_->boxHeight) ? 0 : justification_ == 1 ? w : justification_ == 2 ? w / 2 : 0;
        // The corners relative to the anchor, in the order bottom left, top left, top right,
        // bottom right.
        const double cx[] = {-a, -a, w - a, w - a}, cy[] = {h - b, -b, -b, h - b};
        double minX = 0, minY = 0;
        for (int i = 0; i < 4; ++i) {
            const double x = xx * cx[i] + yx * cy[i], y = xy * cx[i] + yy * cy[i];
            minX = i == 0 ? x : std::min(minX, x);
            minY = i == 0 ? y : std::min(minY, y);
        }
        data_->positionX = minX + tx;
        data_->positionY = minY + ty;
        // The length of the transformed x axis, which is the horizontal scale; the divisions below
        // need it to be positive and finite.
        const double p10 = std::hypot(xx, xy);
        // A degenerate first column has no rotation or scale of its own: keep the defaults.
        if (!(p10 > 0) || !std::isfinite(p10))
            return;
        // atan() covers just half a turn, so the signs of the scales carry the rest: a turn of 180
        // degrees (xx and yy both -1) comes out as angle 0 with both scales -1. With xx at zero
        // the quotient is undefined, and the sign of xy picks 90 or -90.
        data_->angle = xx != 0 ? float(std::atan(xy / xx) * 57.29577951308232) : float(xy > 0 ? 90 : -90);
        data_->scaleX = p10 * (xx < 0 ? -1 : 1);
        // The determinant is the area of the transformed unit square; divided by the length of its
        // base it gives the height, so shear does not inflate the vertical scale.
        data_->scaleY = std::fabs(xx * yy - xy * yx) * (yy < 0 ? -1 : 1) / p10;
        const double p01 = std::hypot(yx, yy);
        // The two diagonals of the transformed unit square. They are equal exactly when its sides
        // are perpendicular, and then there is no shear.
        const double d11 = std::hypot(xx + yx, xy + yy), d = std::hypot(yx - xx, yy - xy);
        data_->shearX = 0;
        if (std::fabs(d11 - d) > 0.00001 && p01 > 0) {
            // The law of cosines gives the cosine of the angle between the axes, and the next step
            // its cotangent, which is the shear. For xx 1, xy 0, yx 1, yy 1 the cosine is 0.7071
            // and the shear 1. Parallel axes have a cosine of 1 or -1 and would divide by zero, so
            // they keep shear 0.
            const double c = (p01 * p01 + p10 * p10 - d * d) / (2 * p10 * p01);
            if (std::fabs(c) < 1)
                data_->shearX = c / std::sqrt(1 - c * c);
        }
        // Rotation, two scales and one shear already account for the four matrix values, so the
        // second shear stays zero.
        data_->shearY = 0;
    }

    void readWarp()
    {
        const ContainerNode::ptr_t warp = tree_->FindChild("warp");
        if (!NodePresent(warp))
            return;
        const DataNode::ptr_t style = warp->FindChild("warpStyle")->FindDataNode("warpStyle");
        data_->warp.style = NodePresent(style) ? WarpStyleFromKey(QString::fromLatin1(NodeByteArrayAt(style, 0))) : 0;
        // Style 0 means no warp, and its amounts are not read. A missing amount leaves the field
        // at its existing value.
        if (data_->warp.style != 0) {
            auto setInt = [&](const char* key, int32_t& field) {
                const DataNode::ptr_t d = warp->FindDataNode(key);
                if (NodePresent(d))
                    field = NodeIntAt(d, 0);
            };
            setInt("warpValue", data_->warp.bend);
            setInt("warpPerspective", data_->warp.horizontalDistortion);
            setInt("warpPerspectiveOther", data_->warp.verticalDistortion);
        }
        const DataNode::ptr_t rotate = warp->FindChild("warpRotate")->FindDataNode("Ornt");
        data_->warp.orientation = NodePresent(rotate) && NodeByteArrayAt(rotate, 0) == "Vrtc" ? 1 : 0;
    }

    ContainerNode::ptr_t tree_;
    double left_, top_, xRes_, yRes_;
    TextLayer::sDataHolder::ptr_t data_;
    QString text_;
    bool marked_ = false;
    std::vector<QFont> fonts_;
    DefaultStyle style_;
    // Parallel to blocks_: one length per paragraph format, counting the separator that ends it.
    std::vector<int> paragraphLengths_;
    std::vector<QTextBlockFormat> blocks_;
    int justification_ = 0;
    std::vector<int> styleLengths_;
    std::vector<QTextCharFormat> chars_;
    // Values for the whole layer, not per run: lineHeight_ is in points, and baseline_ is the
    // distance from the top of the text to its first baseline.
    double lineHeight_ = 0, baselineShift_ = 0, baseline_ = 0;
    // Set by measureBaseline(); it tells place() whether baseline_ holds a measurement.
    bool inserted_ = false;
};

}  // namespace

// Gathers the transform, the text descriptor, the warp descriptor and the rectangle in one tree. A
// block that ends early returns what was read up to there, so the later parts are optional for the
// caller.
ContainerNode::ptr_t ReadTypeToolBlock(const QByteArray& block)
{
    ContainerNode::ptr_t tree = ContainerNode::Create("TySh");
    // Covers the six transform doubles, which end at byte 50, as well as the start of the
    // descriptor, so the be64() calls below stay inside the block.
    if (block.size() <= kTextDescriptorAt)
        return tree;
    DataNode::ptr_t transform = DataNode::CreateWithValue("Transform", be64(block, 2));
    // The values sit at bytes 2, 10, 18, 26, 34 and 42; place() reads them by index as xx, xy, yx,
    // yy, tx, ty.
    for (int i = 1; i < 6; ++i)
        transform->AppendValue(be64(block, 2 + 8 * i));
    tree->SetDataNode(transform);
    qint64 at = PsdDescriptorReader::Read(block, kTextDescriptorAt, tree);
    // The warp: its version and descriptor version, the descriptor, then the rectangle.
    if (at < 0 || at + 6 >= block.size())
        return tree;
    at = PsdDescriptorReader::Read(block, at + 6, tree);
    // Four 32-bit floats need 16 bytes; a shorter rest leaves the rectangle out without failing
    // the read.
    if (at >= 0 && at + 16 <= block.size()) {
        DataNode::ptr_t rect = DataNode::CreateEmpty();
        rect->setName("Rectangle");
        for (int i = 0; i < 4; ++i) {
            const quint32 bits = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(block.constData()) + at + 4 * i);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            rect->AppendValue(double(v));
        }
        tree->SetDataNode(rect);
    }
    return tree;
}

// The builder lives for one call, so no fonts, runs or marks carry over from one text to the next.
PsdTextResult ReadPsdText(const ContainerNode::ptr_t& tree, double left, double top, double xResolution,
                          double yResolution)
{
    return TextBuilder(tree, left, top, xResolution, yResolution).Build();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
