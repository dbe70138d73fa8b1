/*
 * Paints the sheet, or the sheets of a poster side by side, into an image as the print would lay
 * them out. renderPreview settles the pixels per inch, fills the paper white and hands over to the
 * page or the poster path. Both take scale, origin and copy size in inches from PrintLayout and
 * multiply by k at the moment of drawing. Outlines and grid lines go on last, over the copies.
 */
#include "app/print/PrintPreview.h"

#include "app/print/PrintJob.h"
#include "app/print/PrintLayout.h"

#include "storage/PixelFormat.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Orvex::PrintPreview {

using namespace PrintLayout;

namespace {

// Above this many sheets the image is drawn once over the whole poster, not sheet by sheet.
constexpr int kSheetsDrawnApart = 400;

PrintSize paperInches(const tPrintParams& p)
{
    if (p.isPoster())
        return posterArea(p, true);
    if (p.dpi <= 0)
        return {};
    return {double(p.paperRect.width()) / p.dpi, double(p.paperRect.height()) / p.dpi};
}

QRectF scaled(const PrintRect& r, double k)
{
    return QRectF(r.x1 * k, r.y1 * k, r.width() * k, r.height() * k);
}

QPen outlinePen()
{
    QPen pen(QColor(Qt::gray), 2, Qt::DashLine);
    pen.setCosmetic(true);
    return pen;
}

bool sheetsDrawnApart(const tPrintParams& p)
{
    // 20 by 20 sheets, 400, are still drawn apart, 21 by 20 are not. The wider type keeps the
    // product from overflowing int.
    return (long long)p.posterColumns * p.posterRows <= kSheetsDrawnApart;
}

// Over the drawn paper: the printable area's outline on the sheet (the painter at the paper's
// corner), or the sheet grid of a poster drawn sheet by sheet.
void UpdatePageDecorations(QPainter& painter, const tPrintParams& p, double k)
{
    painter.setPen(outlinePen());
    painter.setBrush(Qt::NoBrush);
    if (!p.isPoster()) {
        painter.drawRect(scaled(pageArea(p), k));
        return;
    }
    if (!sheetsDrawnApart(p))
        return;
    const PrintSize paper{double(p.paperRect.width()) / p.dpi, double(p.paperRect.height()) / p.dpi};
    for (int j = 1; j < p.posterColumns; ++j)
        painter.drawLine(QPointF(j * paper.w * k, 0), QPointF(j * paper.w * k, p.posterRows * paper.h * k));
    for (int i = 1; i < p.posterRows; ++i)
        painter.drawLine(QPointF(0, i * paper.h * k), QPointF(p.posterColumns * paper.w * k, i * paper.h * k));
}

// The image rectangle excludes the frame, which is added outside it. The top and bottom strips
// take the corners and the side strips just the image's height, so a translucent colour is not
// laid twice. A null document still gets its frame.
void drawCopy(QPainter& painter, const tPrintParams& p, const QImage& document, const QRectF& image, double k)
{
    const double f = p.frameWidth() * k;
    if (p.hasFrame && f > 0) {
        const QRectF frame = image.adjusted(-f, -f, f, f);
        const QColor colour = p.frameColor.toQColor();
        painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), f), colour);
        painter.fillRect(QRectF(frame.left(), image.bottom(), frame.width(), f), colour);
        painter.fillRect(QRectF(frame.left(), image.top(), f, image.height()), colour);
        painter.fillRect(QRectF(image.right(), image.top(), f, image.height()), colour);
    }
    if (!document.isNull())
        painter.drawImage(image, document);
}

void drawPage(QPainter& painter, const tPrintParams& p, const QImage& document, double k)
{
    const PrintRect area = pageArea(p);
    const double paperX = p.dpi > 0 ? p.paperRect.left / double(p.dpi) : 0.0;
    const double paperY = p.dpi > 0 ? p.paperRect.top / double(p.dpi) : 0.0;
    // Puts the paper's corner at pixel (0, 0), so that what follows can use the printer's
    // coordinates unchanged.
    painter.translate(-paperX * k, -paperY * k);
    const QRectF printable = scaled(area, k);
    if (!p.whiteBackground())
        painter.fillRect(printable, p.bgrColor.toQColor());
    const double s = effectiveScale(p);
    const PrintSize copy{p.imageSize.w * s, p.imageSize.h * s};
    const DPoint origin = placementOrigin(p, area, arrangementSize(p, copy));
    painter.save();
    painter.setClipRect(printable);
    for (int i = 0; i < std::max(1, p.arrNum); ++i) {
        const DPoint at = copyOrigin(p, origin, copy, i);
        drawCopy(painter, p, document, QRectF(at.x * k, at.y * k, copy.w * k, copy.h * k), k);
    }
    // Drops the clip but keeps the translation, made before the save, which the outline drawn next
    // needs.
    painter.restore();
    UpdatePageDecorations(painter, p, k);
}

// Cut marks and the sheet's number beside its part of the frame, as the print has them.
void drawSheetMarks(QPainter& painter, const tPrintParams& p, const PosterSheet& g, int u, int v, double k)
{
    const PrintRect F = intersectRect({g.frame.x1 * k, g.frame.y1 * k, g.frame.x2 * k, g.frame.y2 * k},
                                      {g.sheet.x1 * k, g.sheet.y1 * k, g.sheet.x2 * k, g.sheet.y2 * k});
    const PrintRect G{g.area.x1 * k, g.area.y1 * k, g.area.x2 * k, g.area.y2 * k};
    const double gap = 0.03 * k;
    if (p.isCutLines && !F.isEmpty()) {
        std::vector<DPoint> lines;
        cutMarks(lines, F, G, DPoint(gap, gap));
        painter.save();
        painter.setOpacity(0.5);
        painter.setPen(QPen(Qt::black, 1));
        for (size_t i = 0; i + 1 < lines.size(); i += 2)
            painter.drawLine(QPointF(lines[i].x, lines[i].y), QPointF(lines[i + 1].x, lines[i + 1].y));
        painter.restore();
    }
    if (p.isPageNum && !F.isEmpty()) {
        const double h = 0.2 * k;
        // The number goes where more room is left, at most 0.2 inch high, and below on a tie. At k
        // = 72 with 10 pixels free below and 30 above, below is 9 and above is 14, so it is drawn
        // 14 high above the frame.
        const int below = roundHalfAway(std::min(h, G.y2 - F.y2 - 1));
        const int above = roundHalfAway(std::min(h, F.y1 - G.y1 - 1));
        const int size = std::max(below, above);
        const QPoint at = above > below ? QPoint(int(F.x1 - 1), int(F.y1 - (size + gap))) : QPoint(int(F.x1 + 1), int(F.y2 + 1));
        QImage label;
        if (renderPageLabel(label, size, QStringLiteral(" (%1; %2)").arg(u + 1).arg(v + 1), QRect(), at))
            painter.drawImage(at, label);
    }
}

void drawPoster(QPainter& painter, const tPrintParams& p, const QImage& document, double k)
{
    const PrintSize paper{double(p.paperRect.width()) / p.dpi, double(p.paperRect.height()) / p.dpi};
    const PrintSize full = printableStep(p, false);
    const PrintSize step = printableStep(p, true);
    const double s = effectiveScale(p);
    const PrintSize copy{p.imageSize.w * s, p.imageSize.h * s};
    const DPoint origin = placementOrigin(p, pageArea(p), arrangementSize(p, copy));
    const double f = p.frameWidth();
    const bool apart = sheetsDrawnApart(p);
    // A poster with too many sheets takes a single pass with u and v at 0 and no clip, which draws
    // the image once without cut marks or numbers.
    for (int v = 0; v < (apart ? p.posterRows : 1); ++v) {
        for (int u = 0; u < (apart ? p.posterColumns : 1); ++u) {
            const PosterSheet g = posterPageGeometry(p, u, v, full, step, copy, origin, false);
            // Sheets lie a full paper apart here but advance through the image by step, so the
            // image shifts by the difference for each sheet. With 8 inch paper and a 7 inch step,
            // sheet u = 2 starts at 16 inches and its image is moved right by 2, so it shows what
            // lies 14 inches along the poster.
            const QRectF image((u * (paper.w - step.w) + origin.x + f) * k, (v * (paper.h - step.h) + origin.y + f) * k,
                               copy.w * k, copy.h * k);
            painter.save();
            if (apart)
                painter.setClipRect(scaled(g.sheet, k));
            if (!p.whiteBackground())
                painter.fillRect(image, p.bgrColor.toQColor());
            drawCopy(painter, p, document, image, k);
            painter.restore();
            if (apart)
                drawSheetMarks(painter, p, g, u, v, k);
        }
    }
    UpdatePageDecorations(painter, p, k);
}

} // namespace

DataStorage::DataPyramid pyramidFromImage(const QImage& source)
{
    // ARGB32 lies in memory as blue, green, red, alpha on little-endian machines, matching the
    // bgra layout passed below, so other formats are converted first.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const DataStorage::PixelFormat bgra = DataStorage::PixelFormat::bgra8();
    DataStorage::DataPyramid pyramid(bgra.channelMask(), DataStorage::ChannelU8, ISize(image.width(), image.height()),
                                     DataStorage::ProfilePtr());
    pyramid.setData(IRect(0, 0, image.width(), image.height()), image.constBits(), int(image.bytesPerLine()), bgra);
    return pyramid;
}

// Lowers the requested resolution until the longer side fits kMaxPreviewSide, and does not raise
// it. Positions on the preview must be computed with this result, not with the requested value.
double previewResolution(const tPrintParams& p, double pixelsPerInch)
{
    const PrintSize paper = paperInches(p);
    const double side = std::max(paper.w, paper.h);
    if (!(side > 0) || !(pixelsPerInch > 0))
        return pixelsPerInch;
    return std::min(pixelsPerInch, kMaxPreviewSide / side);
}

QImage renderPreview(const tPrintParams& p, const QImage& document, double pixelsPerInch)
{
    const PrintSize paper = paperInches(p);
    const double k = previewResolution(p, pixelsPerInch);
    const int w = int(paper.w * k);
    const int h = int(paper.h * k);
    // Sizes are cut to whole pixels, so a side below one pixel yields a null image. The dpi test
    // also covers posters, for which paperInches does not check it although drawPoster divides by
    // it.
    if (w < 1 || h < 1 || p.dpi <= 0)
        return QImage();
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (p.isPoster())
        drawPoster(painter, p, document, k);
    else
        drawPage(painter, p, document, k);
    return image;
}

} // namespace Orvex::PrintPreview
