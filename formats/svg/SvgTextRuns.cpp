// Text glyphs grouped into runs and the runs into text layer records. The pen advances by the
// measured width of each run so far, so a run boundary lands where the next glyph really starts.
#include "formats/svg/SvgFileStruct.h"
#include "document/layers/XFormParams.h"
#include "formats/svg/SvgCharacterReferences.h"
#include "formats/psd/detail/PsdFontLookup.h"
#include "formats/svg/SvgGradient.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <map>
#include <mutex>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Pen differences up to about one millionth of a user unit are rounding, not a move, so an
// explicit x that repeats the pen's place keeps the run whole.
constexpr double kEps = 9.999999974752427e-7;
constexpr int kMeasureWindow = 64;

// White characters take the advance of a plain space in BuildTextRuns, since a bounding box says
// nothing useful about a blank. 133 is the next-line control and 160 the no-break space.
bool isWhite(quint16 u)
{
    return (u >= 9 && u <= 13) || u == 32 || u == 133 || u == 160 || QChar(u).isSpace();
}

// Cuts toward zero, so -3.7 gives -3. NaN, infinities and magnitudes from 1e9 up give 0, because
// casting a double outside the integer's range is undefined.
qint32 truncated(double v)
{
    return std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<qint32>(v) : 0;
}

// The bytes before the first c, all of them without one (QByteArray::left(-1) is empty).
QByteArray bytesBefore(const QByteArray& bytes, char c)
{
    const int at = bytes.indexOf(c);
    return at < 0 ? bytes : bytes.left(at);
}

// The family a "font-family" value names first: up to the first comma, single quotes as spaces.
QString firstFamily(const QByteArray& value, int encoding)
{
    // The comma is cut first and a NUL after it, so "'Open Sans', Arial" leaves "'Open Sans'",
    // which the quote replacement and the trim turn into "Open Sans". Encoding 0 reads the bytes
    // as Latin-1, other values as UTF-8.
    const QByteArray bytes = bytesBefore(bytesBefore(value, ','), '\0');
    QString name = encoding == 0 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    name.replace(QChar('\''), QChar(' '));
    return name.trimmed();
}

// Measures the finished run, stores a copy in runs and, with correctPen, replaces the estimated
// advances in penX (their total is sum) by the font's own advance for the whole text. A pathLength
// above 0 caps measuredWidth; the text itself stays uncut.
void closeRun(std::vector<SvgTextRun>& runs, SvgTextRun& run, double pathLength, double& penX, double sum,
              bool correctPen)
{
    const QFontMetricsF metrics(run.font);
    double width = metrics.boundingRect(run.text).width();
    if (pathLength > 0 && width > pathLength) {
        // The longest prefix that fits, found by halving (one character at a time would measure
        // a long text as often as it has characters).
        int fits = 0, over = run.text.size();
        width = 0;
        // Before each pass the prefix of length fits is known to fit and the one of length over is
        // not, and width belongs to fits. With 10 characters of which 6 fit, mid goes 5, 7, 6 and
        // the loop ends at fits 6, over 7. If not even one character fits, width stays 0.
        while (over - fits > 1) {
            const int mid = (fits + over) / 2;
            const double w = metrics.boundingRect(run.text.left(mid)).width();
            if (w > pathLength) {
                over = mid;
            } else {
                fits = mid;
                width = w;
            }
        }
    }
    run.measuredWidth = width;
    // penX already contains sum, so adding the difference leaves the pen at the run's start plus
    // its real advance. After an explicit move the pen is a position from the file and must not be
    // altered.
    if (correctPen)
        penX += metrics.horizontalAdvance(run.text) - sum;
    runs.push_back(run);
}

// Reduces a fill to the one colour a character format takes here: a gradient gives its first stop,
// and an invalid fill or a gradient without stops gives black.
QColor runColour(const QVariant& fill)
{
    if (fill.userType() == QMetaType::QColor)
        return fill.value<QColor>();
    if (fill.userType() == qMetaTypeId<SVG::Gradient>()) {
        const SVG::Gradient g = fill.value<SVG::Gradient>();
        if (!g.stops.isEmpty())
            return g.stops.front().color.toQColor();
    }
    return QColor(0, 0, 0);
}

}  // namespace

// Reads the parts off the images of the unit square's corners, so translation drops out and
// callers must place the layer separately. The member fifth keeps its 0.
DecomposedTextTransform DecomposeTransform(const DAffineTransform& m)
{
    DecomposedTextTransform d;
    const DPoint p00 = m.map(DPoint(0, 0)), p10 = m.map(DPoint(1, 0));
    const DPoint p01 = m.map(DPoint(0, 1)), p11 = m.map(DPoint(1, 1));
    const double m00 = m.m[0], m01 = m.m[1], m10 = m.m[3], m11 = m.m[4];
    const auto length = [](const DPoint& a, const DPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    const double a = length(p10, p00);
    d.scaleX = m00 < 0 ? -a : a;
    // The area of the mapped square divided by its base is its height across the x edge: scaling
    // by 2 and 3 gives 6 / 2 = 3. A collapsed x edge gives 0 instead of a division by zero.
    const double sy = a > 0 ? std::fabs(m00 * m11 - m10 * m01) / a : 0;
    d.scaleY = m11 < 0 ? -sy : sy;
    // Equal diagonals mean the square is still a rectangle, so there is no shear to compute.
    if (std::fabs(length(p11, p00) - length(p01, p10)) > 1e-5) {
        const double b = length(p01, p00), c = length(p01, p10);
        // The law of cosines gives the cosine k of the angle between the mapped edges, and k /
        // sqrt(1 - k * k) is its cotangent. With x growing by y, a = 1, b = 1.414 and c = 1, so k
        // = 0.707 and the shear is 1. The check on k keeps the root away from zero and negative
        // values.
        const double k = (b * b + a * a - c * c) / (2 * a * b);
        if (std::isfinite(k) && std::fabs(k) < 1)
            d.shear = k / std::sqrt(1 - k * k);
    }
    // atan covers just -90 to 90 degrees; the signs of the scales carry the other half turn. A
    // rotation by 120 degrees comes out as -60 with both scales -1.
    d.angle = m00 != 0 ? std::atan(m01 / m00) * 57.29577951308232 : (m01 < 0 ? -90.0 : 90.0);
    return d;
}

namespace {

// Every installed face by the PostScript name its naming table holds, the first in database
// order kept: files from Illustrator and other PostScript tools name fonts so ("MyriadPro-Bold").
std::map<QString, QFont> facesByPostScriptName()
{
    std::map<QString, QFont> faces;
    QFontDatabase& db = SharedFontDatabase();
    for (const QString& family : db.families()) {
        for (const QString& style : db.styles(family)) {
            const QList<int> sizes = db.smoothSizes(family, style);
            if (sizes.isEmpty())
                continue;
            // The size merely serves to create the font; BuildTextRuns puts the glyph's own point
            // size over it when that is usable.
            const QFont font = db.font(family, style, sizes.first());
            QString name;
            if (GetPostScriptName(font, name))
                faces.emplace(name, font);
        }
    }
    return faces;
}

}  // namespace

// Tries an exact, case-sensitive family name, then a PostScript name, then the serif fallback.
// Both lists are filled once per process under call_once and are read-only afterwards, so
// concurrent callers can share them; fonts installed later are not noticed.
QFont FontFromFamilyName(const QString& family)
{
    static std::once_flag once, facesOnce;
    static QStringList families;
    static std::map<QString, QFont> faces;
    std::call_once(once, [] { families = SharedFontDatabase().families(); });
    if (families.contains(family, Qt::CaseSensitive))
        return QFont(family);
    // Reading every face's naming table waits for the first name that is no family.
    std::call_once(facesOnce, [] { faces = facesByPostScriptName(); });
    const auto face = faces.find(family);
    if (face != faces.end())
        return face->second;
    QFont fallback(QStringLiteral("Times"));
    fallback.setStyleHint(QFont::Serif, QFont::PreferDefault);
    return fallback;
}

// Walks the glyphs with a pen in user units. A glyph that continues the previous one joins the
// open run, any other closes it and opens the next, and some of those also open a new layer. Runs
// on a path are shifted for their anchor at the end, once the full advance is known.
void SvgFileStruct::BuildTextRuns(std::vector<SvgTextRun>& runs, const std::shared_ptr<SvgNodeData>& node)
{
    std::vector<SvgGlyph> glyphs;
    std::vector<SvgPositionLevel> levels;
    int index = 0;
    double startOffset = 0, pathLength = 0;
    CollectGlyphs(glyphs, levels, node, index, startOffset, pathLength, QByteArray(), false);
    const DAffineTransform t = node->GetGlobalTransform();
    // A space takes the paint, path and layer name of the glyph before it, so a blank styled
    // differently between two words does not split the layer. Going forward passes the values
    // along a row of spaces; a leading space keeps its own.
    for (size_t i = 1; i < glyphs.size(); ++i) {
        if (glyphs[i].character == 32) {
            glyphs[i].fill = glyphs[i - 1].fill;
            glyphs[i].strokeColor = glyphs[i - 1].strokeColor;
            glyphs[i].pathId = glyphs[i - 1].pathId;
            glyphs[i].layerName = glyphs[i - 1].layerName;
        }
    }
    const QString elementName = SVG::decodeCharacterReferences(QString::fromUtf8(bytesBefore(node->id, '\0')));

    double penX = 0, previousY = 0, sum = 0, firstX = 0;
    bool haveFirstX = false;
    // Points into glyphs, which must not grow or shrink during the loop.
    const SvgGlyph* previous = nullptr;
    std::unique_ptr<SvgTextRun> run;
    for (const SvgGlyph& q : glyphs) {
        bool moved = false;
        if (q.x) {
            moved = std::fabs(penX - *q.x) > kEps;
            penX = *q.x;
        }
        // The baseline carries over from glyph to glyph, dy included: y = 20 with dy = 5 puts this
        // glyph and the following ones at 25 until another y or dy comes.
        double y = q.y ? *q.y : previousY;
        if (q.dx) {
            moved = moved || std::fabs(*q.dx) > kEps;
            penX += *q.dx;
        }
        if (q.dy)
            y += *q.dy;
        // The exact comparison of y works because a glyph without y or dy gets previousY itself,
        // with no arithmetic in between.
        const bool joins = !moved && previous && q.SameStyle(*previous) && y == previousY;
        if (!joins) {
            // Closing comes before penX is read below, so the new run and its layer start at the
            // corrected pen.
            if (run)
                closeRun(runs, *run, pathLength, penX, sum, !moved);
            if (!haveFirstX) {
                firstX = penX;
                haveFirstX = true;
            }
            sum = 0;
            run = std::make_unique<SvgTextRun>();
            SvgTextRun& r = *run;
            // A change of font alone starts a run but stays in the layer, as another character
            // format. A move, another baseline, alignment or fill, or entering or leaving a path
            // needs a layer of its own. The first glyph has no previous one and so opens a layer
            // too.
            if (moved || !previous || y != previousY || q.alignment != previous->alignment ||
                q.onPath != previous->onPath || q.fill != previous->fill) {
                r.startsLayer = true;
                r.layerName = !q.layerName.isEmpty() ? q.layerName : elementName;
                r.alignment = q.alignment;
                r.transform = t;
                // Takes the layer's origin from the baseline to the top of the text, inside the
                // node's global transform: pen 10, baseline 50 and font size 12 give (10, 38).
                // Text on a path gets its place from the path, so it keeps the global transform
                // alone.
                if (!q.onPath) {
                    r.transform.multiply(DAffineTransform::translation(0, -q.fontSize));
                    r.transform.multiply(DAffineTransform::translation(penX, y));
                }
                r.onPath = q.onPath;
                r.pathId = q.pathId;
                r.x = truncated(penX * scale);
                r.y = truncated(-y * scale);
            }
            r.startOffset = startOffset;
            r.fill = q.fill;
            r.strokeColor = q.strokeColor;
            r.strokeWidth = q.strokeWidth;
            if (!q.fontFamily.isEmpty())
                r.font = FontFromFamilyName(firstFamily(q.fontFamily, encoding));
            // Pixels to points: 16 pixels at 96 per inch make 12 points. A zero or non-finite
            // result leaves the font's size as it was, since Qt accepts only positive point sizes.
            const double points = q.fontSize * 72 / resolutionY;
            if (points > 0 && std::isfinite(points))
                r.font.setPointSizeF(std::min(points, 16384.0));
            r.font.setWeight(int(q.fontWeight));
            r.font.setStyle(QFont::Style(q.fontStyle));
            r.font.setStretch(q.fontStretch);
            r.font.setUnderline(q.underline);
            r.font.setOverline(q.overline);
            r.font.setStrikeOut(q.strikeOut);
            r.font.setLetterSpacing(QFont::AbsoluteSpacing, q.letterSpacing);
        }
        SvgTextRun& r = *run;
        r.text.append(QChar(q.character));
        const QFontMetricsF metrics(r.font);
        // The space's advance also stands for characters whose bounding box is empty.
        double advance = metrics.horizontalAdvance(QChar(32));
        if (!isWhite(q.character)) {
            // The run's width so far less what it advanced; beyond a window the growth of the
            // window's width stands in for it, so a long run costs linear time, not quadratic.
            const int n = r.text.size();
            if (n <= kMeasureWindow) {
                const QRectF box = metrics.boundingRect(r.text);
                // Taking the difference to sum makes each step correct the earlier estimates: if
                // "AB" has advanced 20 and "ABC" measures 31, C advances 11 and sum equals the
                // measured width again.
                if (box.width() > 0 && box.height() > 0)
                    advance = box.width() - sum;
            } else {
                const QString tail = r.text.right(kMeasureWindow);
                const QRectF box = metrics.boundingRect(tail);
                if (box.width() > 0 && box.height() > 0)
                    advance = box.width() - metrics.boundingRect(tail.left(kMeasureWindow - 1)).width();
            }
        }
        penX += advance;
        sum += advance;
        previous = &q;
        previousY = y;
    }
    if (run)
        closeRun(runs, *run, pathLength, penX, sum, false);
    // The anchor applies to the whole text, so a run moves back by what the text advances beyond
    // that run's own width, or by half of it when centred. With 100 advanced and 60 measured, the
    // shift is 40 for alignment 2 and 20 for alignment 4.
    for (SvgTextRun& r : runs) {
        if (!r.onPath)
            continue;
        const double d = penX - firstX - r.measuredWidth;
        const double shift = r.alignment == 2 ? d : r.alignment == 4 ? d * 0.5 : 0;
        r.x = truncated(r.x - shift);
    }
}

// Needs textData with all its text inserted, because the position and the anchor shift depend on
// the measured size.
void SVGLayerStruct::FinishText(const DAffineTransform& m, int alignment)
{
    TextLayer::sDataHolder& data = *textData;
    const QSizeF size = data.BaseSize();
    const double w = size.width(), h = size.height();
    // The transform's origin is the anchor point, so right-aligned text extends a full width to
    // its left and centred text half a width: a width of 80 spans -40 to 40. A fixed box starts at
    // the origin whatever the alignment.
    const double k = data.HasFixedBox() ? 0 : alignment == 2 ? w : alignment == 4 ? w / 2 : 0;
    const DPoint corners[] = {m.map(DPoint(-k, 0)), m.map(DPoint(w - k, 0)), m.map(DPoint(-k, h)),
                              m.map(DPoint(w - k, h))};
    double left = corners[0].x, top = corners[0].y;
    // Under rotation or a flip any corner can be the leftmost or topmost, so all four are
    // compared.
    for (const DPoint& p : corners) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
    }
    x = std::isfinite(left) && std::fabs(left) < 1e9 ? qint32(std::round(left)) : 0;
    y = std::isfinite(top) && std::fabs(top) < 1e9 ? qint32(std::round(top)) : 0;
    const DecomposedTextTransform d = DecomposeTransform(m);
    data.angle = float(d.angle);
    data.scaleX = d.scaleX;
    data.scaleY = d.scaleY;
    data.shearX = d.shear;
    data.shearY = d.fifth;
}

void SVGLayerStruct::FinishTextOnPath(const DAffineTransform& m)
{
    const DecomposedTextTransform d = DecomposeTransform(m);
    TextOnPathLayer::sDataHolder& data = *textOnPathData;
    // The scale goes into the resolution and the font size stays. A zero or non-finite scale is
    // ignored, which keeps the resolution usable.
    if (std::isfinite(d.scaleX) && std::isfinite(d.scaleY) && d.scaleX != 0 && d.scaleY != 0) {
        data.resolutionX *= std::fabs(d.scaleX);
        data.resolutionY *= std::fabs(d.scaleY);
    }
}

// The text-on-path data of a run: its text, font, range on the path by anchor and start
// offset, paints, and the path itself placed where the file draws it.
TextOnPathLayer::DataPtr SvgFileStruct::makeTextOnPath(const SvgTextRun& run, BufferMgr& buffers)
{
    TextOnPathLayer::DataPtr holder(new TextOnPathLayer::sDataHolder());
    TextOnPathLayer::sDataHolder& d = *holder;
    d.text = run.text;
    d.resolutionX = resolutionX;
    d.resolutionY = resolutionY;
    d.fontFamily = run.font.family();
    // pointSize() is -1 for a font sized in pixels, and small sizes can round to 0, hence the
    // lower limit of 1.
    d.fontSize = std::max(1, run.font.pointSize());
    d.fontWeight = run.font.weight();
    d.italic = run.font.style() != QFont::StyleNormal ? 1 : 0;
    d.capitalization = int(run.font.capitalization());
    d.letterSpacing = int(run.font.letterSpacing());
    const double s = run.startOffset;
    // The start offset, as a fraction of the path, becomes the end, the middle or the start of the
    // range. Centred text gets the widest range around it that stays within 0 to 1: 0.7 gives 0.4
    // to 1, and 0.3 gives 0 to 0.6. The layer's alignment codes differ from Qt's flags.
    if (run.alignment == 2) {
        d.alignment = 2;
        d.start = 0, d.end = s;
    } else if (run.alignment == 4) {
        d.alignment = 1;
        if (s >= 0.5)
            d.start = 2 * s - 1, d.end = 1;
        else
            d.start = 0, d.end = 2 * s;
    } else {
        d.alignment = 0;
        d.start = s, d.end = 1;
    }
    d.offset = run.x;
    if (run.strokeColor.isValid()) {
        d.stroke.mode = 1;
        d.stroke.color = DataStorage::ColorExchange(run.strokeColor);
        d.stroke.width = run.strokeWidth;
    } else {
        d.stroke.mode = 0;
    }
    SVG::applyGradientFill(d.fill, run.fill, SVG::TextOnPathFill);
    const auto found = pathsById.find(run.pathId);
    if (found != pathsById.end() && found->second && !found->second->empty()) {
        // The path is set only if its transformed bounds are finite and at most 1e6 on the longer
        // side; otherwise the data is returned without this path.
        const DRect placed = XFormUtils::MapBox(run.transform, found->second->GetBounds(true));
        if (std::isfinite(placed.left) && std::isfinite(placed.top) && std::isfinite(placed.width()) &&
            std::isfinite(placed.height()) && std::max(placed.width(), placed.height()) <= 1e6)
            d.SetPath(found->second, run.transform, buffers);
    }
    return holder;
}

std::vector<std::shared_ptr<SVGLayerStruct>> SvgFileStruct::ConvertText(const std::shared_ptr<SvgNodeData>& node)
{
    std::vector<SvgTextRun> runs;
    BuildTextRuns(runs, node);
    std::vector<std::shared_ptr<SVGLayerStruct>> out;
    std::shared_ptr<SVGLayerStruct> current;
    DAffineTransform m;
    int alignment = 1;
    QTextCursor cursor;
    BufferMgr buffers;
    // Completes the open layer and does nothing without one. It has to wait for the layer's last
    // run, as FinishText measures the inserted text.
    const auto finish = [&] {
        if (!current)
            return;
        if (current->textOnPathData)
            current->FinishTextOnPath(m);
        else
            current->FinishText(m, alignment);
        out.push_back(current);
        current.reset();
    };
    for (const SvgTextRun& run : runs) {
        // BuildTextRuns marks a new layer whenever onPath changes, so one layer's runs are either
        // all on a path or all off it.
        if (run.startsLayer)
            finish();
        if (run.onPath) {
            if (current)
                continue;  // a text on a path keeps the text and font of its first run only
            current = std::make_shared<SVGLayerStruct>();
            current->kind = SVGLayerStruct::TextOnPath;
            current->name = run.layerName;
            current->visible = !StyledAsHidden(*node) && !VisibilityHidden(*node);
            m = run.transform;
            current->textOnPathData = makeTextOnPath(run, buffers);
            continue;
        }
        if (!current) {
            current = std::make_shared<SVGLayerStruct>();
            current->kind = SVGLayerStruct::Text;
            current->name = run.layerName;
            current->visible = !StyledAsHidden(*node) && !VisibilityHidden(*node);
            m = run.transform;
            alignment = run.alignment;
            current->textData = TextLayer::sDataHolder::ptr_t(new TextLayer::sDataHolder());
            TextLayer::sDataHolder& data = *current->textData;
            data.document->setUndoRedoEnabled(false);
            data.SetResolution(resolutionX, resolutionY);
            cursor = QTextCursor(data.document.get());
            cursor.movePosition(QTextCursor::Start);
            QTextBlockFormat block = cursor.blockFormat();
            // The alignment numbers are Qt's own flag values (1, 2, 4), so they convert directly.
            block.setAlignment(Qt::Alignment(alignment));
            cursor.setBlockFormat(block);
        }
        QTextCharFormat format = cursor.charFormat();
        format.setForeground(QBrush(runColour(run.fill)));
        format.setFont(run.font);
        cursor.insertText(run.text, format);
    }
    // No later run closes the last layer, so it is finished here.
    finish();
    return out;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
