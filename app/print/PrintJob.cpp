/*
 * Draws a print job as a chain of small steps: the page or poster loop works out positions in
 * inches, turns them into device dots, fills the shared draw record and sends a command number,
 * which executePrintCommand plays back on the painter. The record and the tile image are reused
 * from one command to the next, so the sink must not return before the drawing is done. run()
 * settles scale, copy size and origin first, since both loops read them as members. Progress is
 * polled between steps, and a cancel ends the loops with false.
 */
#include "app/print/PrintJob.h"

#include "algorithms/pyramid/DataPyramid.h"
#include "app/print/PrintLayout.h"
#include "storage/PixelPlane.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace Orvex {

using namespace PrintLayout;
using DataStorage::DataPyramid;
using DataStorage::PixelPlane;

namespace {

// Device coordinates truncated towards zero as the printer takes them; lengths beyond any sheet
// (hand-edited settings) saturate far inside the integer range instead of overflowing it.
int deviceInt(double v)
{
    constexpr double kLimit = double(1 << 28);
    // A NaN passes through clamp unchanged, and converting it to int is undefined, so it is caught
    // first.
    if (std::isnan(v))
        return 0;
    // At 2^28 either way, the difference of two results is at most 2^29, so the additions and
    // subtractions made by callers stay inside an int.
    return int(std::clamp(v, -kLimit, kLimit));
}

// Each edge is truncated by itself, so two rectangles that share an edge in inches still share it
// in dots and leave no gap between image and frame.
IRect truncated(const PrintRect& r)
{
    return IRect(deviceInt(r.x1), deviceInt(r.y1), deviceInt(r.x2), deviceInt(r.y2));
}

// Scales before it moves, so dx and dy are in the target unit: inches times dpi first, then a
// shift in dots.
PrintRect scaledMoved(const PrintRect& r, double k, double dx, double dy)
{
    return {r.x1 * k + dx, r.y1 * k + dy, r.x2 * k + dx, r.y2 * k + dy};
}

// QRect takes a width, not a right edge, and the width is truncated from the difference. The
// windows and viewports recorded here hold whole numbers, so nothing is lost.
QRect viewRect(const PrintRect& r)
{
    return QRect(deviceInt(r.x1), deviceInt(r.y1), deviceInt(r.x2 - r.x1), deviceInt(r.y2 - r.y1));
}

// A new sheet keeps the painter's mapping and clip of the last image drawn; the sheet starts
// as the first did, so that its background fills the whole device.
void resetSheetMapping(QPainter& painter)
{
    const QRect device(0, 0, painter.device()->width(), painter.device()->height());
    painter.setWindow(device);
    painter.setViewport(device);
    painter.setClipping(false);
}

} // namespace

// The input is copied, but the record, the tile image and the pyramid behind input.source are
// merely referred to and must outlive the run.
PrintJob::PrintJob(const Input& input, PrintDrawRecord& record, QImage& tileImage, CommandSink sink)
    : in_(input), record_(record), tile_(tileImage), sink_(std::move(sink))
{
}

void PrintJob::command(int number)
{
    if (sink_)
        sink_(number);
}

// Converts one rectangle of a pyramid level into the shared tile image, whose pixel (0, 0) is the
// rectangle's top left corner. The caller therefore has to put that corner into record_.imagePos.
bool PrintJob::tileImage(int level, const IRect& rect)
{
    const DataPyramid& pyramid = *in_.source;
    const DataPyramid::Level& source = pyramid.level(level);
    PixelPlane plane(pyramid.pixelFormat(~0u), rect.size(), pyramid.profileRef());
    plane.setPalette(pyramid.paletteRef());
    plane.copyFromLevel(source, rect, IPoint(0, 0));
    // Dropping the old tile first means a failed conversion cannot leave the previous tile behind
    // to be drawn in a new place.
    tile_ = QImage();
    return PixelPlane::makeQImage(tile_, in_.outputProfile, plane, false) && !tile_.isNull();
}

bool PrintJob::run(DataStorage::ProgressData& progress)
{
    const tPrintParams& p = in_.params;
    if (!in_.source || in_.source->levelCount() < 1 || p.dpi <= 0)
        return false;
    DataStorage::ProgressData::SubStageGuard stage(&progress);
    // The order matters: the scale gives the copy size, that gives the size of the block with
    // frames and gaps, and the block is what gets placed. A 4 x 6 inch image at scale 2 makes a
    // copy of 8 x 12 inches.
    f_ = p.frameWidth();
    scale_ = effectiveScale(p);
    copy_ = {p.imageSize.w * scale_, p.imageSize.h * scale_};
    const PrintSize block = arrangementSize(p, copy_);
    origin_ = placementOrigin(p, pageArea(p), block);
    for (int k = 0; k < std::max(1, in_.copies); ++k) {
        // The first set uses the sheet that is already open, so a new sheet is requested just
        // between sets. Checking for a cancel beforehand avoids ejecting another sheet.
        if (k > 0) {
            if (progress.IsCanceled())
                return false;
            command(kNewSheet);
        }
        if (!runOnce(progress))
            return false;
    }
    // a painter that did not open, or a sheet the printer refused, cancels from the GUI thread;
    // a job with no later check (a poster's only sheet) drew its last sheet into nothing
    return !progress.IsCanceled();
}

bool PrintJob::runOnce(DataStorage::ProgressData& progress)
{
    return in_.params.isPoster() ? runPosterMode(progress) : runPageMode(progress);
}

// Draws background, frames and then image tiles on one sheet. Coordinates are in dots from the
// corner of the printable area, pageRect, whereas poster sheets count from defaultPageRect.
bool PrintJob::runPageMode(DataStorage::ProgressData& progress)
{
    const tPrintParams& p = in_.params;
    const double dpi = p.dpi;
    const IRect& page = p.pageRect;
    // without a printable area nothing could be clipped to it
    if (page.isEmpty())
        return false;
    if (!p.whiteBackground())
        command(kFillBackground);
    const int copies = std::max(1, p.arrNum);
    std::vector<IRect> rects;
    rects.reserve(size_t(copies));
    for (int i = 0; i < copies; ++i) {
        const DPoint at = copyOrigin(p, origin_, copy_, i);
        const double x = at.x * dpi;
        const double y = at.y * dpi;
        // The page offset is subtracted after truncation. At 300 dpi a copy 2 inches wide, 1 inch
        // from the left, with page.left 75, runs from 300 - 75 = 225 to 900 - 75 = 825.
        rects.emplace_back(deviceInt(x) - page.left, deviceInt(y) - page.top,
                           deviceInt(x + dpi * copy_.w) - page.left, deviceInt(y + dpi * copy_.h) - page.top);
        if (!p.hasFrame)
            continue;
        const double fx = x - dpi * f_;
        const double fy = y - dpi * f_;
        const IRect frame(deviceInt(fx) - page.left, deviceInt(fy) - page.top,
                          deviceInt(fx + dpi * (2 * f_ + copy_.w)) - page.left,
                          deviceInt(fy + dpi * (2 * f_ + copy_.h)) - page.top);
        if (frame.isEmpty())
            continue;
        RectRegion region(frame);
        // Taking the copy out of its frame leaves a ring, so no frame colour is put beneath the
        // image, where it could show through transparent pixels.
        region.subtract(rects.back());
        region.intersect(IRect(0, 0, page.width(), page.height()));
        if (region.isEmpty())
            continue;
        record_.fillRects = region.rects();
        record_.fillColor = p.frameColor.toQColor();
        command(kFillRects);
    }
    const int W = deviceInt(dpi * copy_.w);
    const int H = deviceInt(dpi * copy_.h);
    if (W < 1 || H < 1)
        return false;
    const DataPyramid& pyramid = *in_.source;
    // Reading a level near the device size saves converting pixels that the printer could not
    // resolve.
    const int level = levelReaching(pyramid, W, H);
    const ISize size = pyramid.level(level).size();
    // Tiles form the outer loops and copies the inner one, so a tile is converted once however
    // many copies show it. A level 7000 pixels wide gives columns starting at 0, 3072 and 6144,
    // the last one 856 wide.
    for (int ty = 0; ty < size.height; ty += kPrintTileSide) {
        for (int tx = 0; tx < size.width; tx += kPrintTileSide) {
            const IRect rect(tx, ty, std::min(size.width, tx + kPrintTileSide), std::min(size.height, ty + kPrintTileSide));
            if (progress.IsCanceled())
                return false;
            if (!tileImage(level, rect))
                continue;
            // The window spans the whole level and not the tile, so a tile drawn at its own level
            // position lands in the right part of the copy.
            record_.window = {0.0, 0.0, double(size.width), double(size.height)};
            record_.imagePos = QPoint(tx, ty);
            for (const IRect& r : rects) {
                if (r.width() <= 0 || r.height() <= 0)
                    continue;  // a copy that truncation or saturation leaves without area
                record_.viewport = {double(r.left), double(r.top), double(r.right), double(r.bottom)};
                // per axis: a document's resolutions across and down may differ
                const double kx = double(size.width) / r.width();
                const double ky = double(size.height) / r.height();
                // The clip is the printable area expressed in window pixels, because the painter
                // reads it through the mapping. With a level 1200 wide on a copy of 600 dots at
                // left 225, kx is 2, so a page of 2400 dots becomes a clip from -450 with width
                // 4800.
                record_.clipRect = QRectF(-kx * r.left, -ky * r.top, kx * page.width(), ky * page.height());
                if (progress.IsCanceled())
                    return false;
                command(kDrawImage);
            }
        }
    }
    return true;
}

bool PrintJob::runPosterMode(DataStorage::ProgressData& progress)
{
    const tPrintParams& p = in_.params;
    // full_ is what a sheet can print, step_ how far the poster advances from one sheet to the
    // next; step_ is smaller when a glue strip overlaps.
    full_ = printableStep(p, false);
    step_ = printableStep(p, true);
    // Has to come before the division by scale_ below; effectiveScale returns 0 when nothing fits.
    if (scale_ <= 0.0 || full_.w <= 0.0 || full_.h <= 0.0)
        return false;
    // Enlarging spreads the pixels: a 300 dpi document at scale 2 has 150 pixels per printed inch.
    ppi_ = DPoint(in_.documentDpi.x / scale_, in_.documentDpi.y / scale_);
    if (deviceInt(p.dpi * copy_.w) < 1 || deviceInt(p.dpi * copy_.h) < 1)
        return false;
    for (int r = 0; r < p.posterRows; ++r) {
        for (int c = 0; c < p.posterColumns; ++c) {
            if (r != 0 || c != 0) {
                // a cancel during the last sheet begins no blank one
                if (progress.IsCanceled())
                    return false;
                command(kNewSheet);
                // Checked again after the command, because a refused sheet is reported as a cancel
                // and nothing should be drawn for it.
                if (progress.IsCanceled())
                    return false;
            }
            if (!drawPosterSheet(progress, c, r))
                return false;
        }
    }
    return true;
}

// Draws the part of the poster that falls on one sheet: background, image, frame, cut marks,
// label. The whole copy is mapped to the device, mostly beyond the sheet's edges, and the clip
// keeps this sheet's share.
bool PrintJob::drawPosterSheet(DataStorage::ProgressData& progress, int c, int r)
{
    const tPrintParams& p = in_.params;
    const double dpi = p.dpi;
    const IRect& def = p.defaultPageRect;
    // Keeps a border of one dot inside the device page, so that edges lying exactly on its limit
    // are still drawn.
    const PrintRect inner{1.0, 1.0, double(def.width() - 1), double(def.height() - 1)};
    const PosterSheet g = posterPageGeometry(p, c, r, full_, step_, copy_, origin_, true);
    auto toDevice = [&](const PrintRect& rect) {
        return rect.isEmpty() ? rect : intersectRect(scaledMoved(rect, dpi, -def.left, -def.top), inner);
    };
    const PrintRect I = toDevice(g.image);
    const PrintRect F = toDevice(g.frame);
    const PrintRect G = toDevice(g.area);
    const PrintRect part = posterImagePart(p, c, r, full_, step_, copy_, origin_);
    const DataPyramid& pyramid = *in_.source;
    const ISize size0 = pyramid.level(0).size();
    // The right and bottom edges are exclusive, so 1 is added to take in a partly covered pixel:
    // 2.505 inches at 150 pixels per inch is 375.75, giving 376 and thus including pixel 375. The
    // intersection removes the surplus at the image's edge.
    IRect src(deviceInt(part.x1 * ppi_.x), deviceInt(part.y1 * ppi_.y), deviceInt(part.x2 * ppi_.x) + 1,
              deviceInt(part.y2 * ppi_.y) + 1);
    src.intersect(IRect(0, 0, size0.width, size0.height));
    const double u = (origin_.x + f_) - p.pageRect.left / dpi;
    const double v = (origin_.y + f_) - p.pageRect.top / dpi;
    // Device position of the whole copy's left edge, negative once earlier sheets have shown its
    // start. With u = 0, a step of 8 inches, 300 dpi and equal page corners, column 1 gets -2400.
    const int ix = deviceInt((p.pageRect.left - def.left) + dpi * (u - c * step_.w));
    const int iy = deviceInt((p.pageRect.top - def.top) + dpi * (v - r * step_.h));
    if (!p.whiteBackground() && !I.isEmpty()) {
        record_.fillRects = {truncated(I)};
        record_.fillColor = p.bgrColor.toQColor();
        command(kFillRects);
    }
    if (!part.isEmpty() && !src.isEmpty()) {
        // Clipping to the exact part, with its fractions, trims the extra pixel fetched above, so
        // that it does not print over the frame or the glue strip.
        record_.clipRect =
            QRectF(part.x1 * ppi_.x, part.y1 * ppi_.y, part.width() * ppi_.x, part.height() * ppi_.y);
        record_.window = {0.0, 0.0, double(size0.width), double(size0.height)};
        record_.viewport = {double(ix), double(iy), double(deviceInt(dpi * copy_.w) + ix),
                            double(deviceInt(dpi * copy_.h) + iy)};
        // Tiles start at the source rectangle, not at multiples of the tile side. They come from
        // level 0 because ppi_, the clip and the window are in level-0 pixels.
        for (int ty = src.top; ty < src.bottom; ty += kPrintTileSide) {
            for (int tx = src.left; tx < src.right; tx += kPrintTileSide) {
                const IRect rect(tx, ty, std::min(src.right, tx + kPrintTileSide), std::min(src.bottom, ty + kPrintTileSide));
                if (!tileImage(0, rect))
                    continue;
                record_.imagePos = QPoint(tx, ty);
                command(kDrawImage);
            }
        }
    }
    if (p.hasFrame && !F.isEmpty()) {
        RectRegion region(truncated(F));
        // A sheet may carry a piece of the frame without any image, in which case that whole piece
        // is filled.
        if (!I.isEmpty())
            region.subtract(truncated(I));
        if (!region.isEmpty()) {
            record_.fillRects = region.rects();
            record_.fillColor = p.frameColor.toQColor();
            command(kFillRects);
        }
    }
    if (p.isCutLines) {
        // The gap of 0.04 inch is 12 dots at 300 dpi. cutMarks empties the list first, so marks of
        // the previous sheet are not repeated.
        cutMarks(record_.cutLines, F, G, DPoint(0.04 * dpi, 0.04 * dpi));
        if (!record_.cutLines.empty())
            command(kDrawCutLines);
    }
    // The label overwrites the shared tile and mapping, which is possible here since the image
    // commands have already been drawn.
    if (p.isPageNum)
        drawPosterLabel(F, G, c, r);
    (void)progress;
    return true;
}

// Puts the sheet's column and row next to the frame, on the side with more room, below it when
// both are equal.
void PrintJob::drawPosterLabel(const PrintRect& F, const PrintRect& G, int c, int r)
{
    const double dpi = in_.params.dpi;
    const double h = 0.2 * dpi;
    // The height is at most 0.2 inch, 60 dots at 300 dpi, or the room left up to the area's edge
    // less one dot. Without room on either side the size falls below 1 and renderPageLabel refuses
    // it.
    const int below = roundHalfAway(std::min(h, G.y2 - F.y2 - 1));
    const int above = roundHalfAway(std::min(h, F.y1 - G.y1 - 1));
    const int size = std::max(below, above);
    // Counted from one, column first: column 0 in row 1 reads (1; 2).
    const QString text = QStringLiteral(" (%1; %2)").arg(c + 1).arg(r + 1);
    const int d = std::max(2, roundHalfAway(0.002 * dpi));
    const QPoint pos = above > below ? QPoint(deviceInt(F.x1 - d), deviceInt(F.y1 - (size + 0.04 * dpi)))
                                     : QPoint(deviceInt(F.x1 + d), deviceInt(F.y2 + d));
    if (!renderPageLabel(tile_, size, text, QRect(), pos))
        return;
    // Window and viewport have the same size, so the text is printed dot for dot without scaling.
    record_.window = {0.0, 0.0, double(tile_.width()), double(tile_.height())};
    record_.viewport = {double(pos.x()), double(pos.y()), double(pos.x() + tile_.width()),
                        double(pos.y() + tile_.height())};
    // An empty rectangle makes executePrintCommand switch clipping off, which the label needs as
    // it lies outside the image part.
    record_.clipRect = QRectF();
    record_.imagePos = QPoint(0, 0);
    command(kDrawImage);
}

// Searches from the highest index, the coarsest level, towards level 0. With levels 8000 x 6000,
// 4000 x 3000 and 2000 x 1500, a request for 3000 x 2250 passes over level 2 and returns level 1.
int levelReaching(const DataPyramid& pyramid, int width, int height)
{
    for (int i = pyramid.levelCount() - 1; i >= 1; --i) {
        const ISize s = pyramid.level(i).size();
        if (s.width >= width || s.height >= height)
            return i;
    }
    return 0;
}

bool renderPageLabel(QImage& image, int pixelSize, const QString& text, const QRect& clipRect, const QPoint& position)
{
    if (pixelSize < 1)
        return false;
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    QFontMetrics metrics(font);
    QSize size(metrics.horizontalAdvance(text), metrics.height());
    if (!clipRect.isEmpty() && !QRect(position, size).intersects(clipRect))
        return false;
    // A font's line height usually exceeds its pixel size, so the font shrinks one pixel at a time
    // until the line fits, stopping at 2 pixels.
    for (int px = pixelSize; size.height() > pixelSize && px > 2;) {
        font.setPixelSize(--px);
        metrics = QFontMetrics(font);
        size = QSize(metrics.horizontalAdvance(text), metrics.height());
    }
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    image = QImage(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    // drawText takes the baseline, so the ascent moves the top of the line to the image's top
    // edge.
    painter.drawText(0, metrics.ascent(), text);
    return true;
}

void executePrintCommand(QPainter& painter, QPrinter* printer, int command, const PrintDrawRecord& record,
                         const QImage& tileImage, const tPrintParams& params, bool& cancel)
{
    // Handled ahead of the active check, so a missing printer or a refused page sets cancel even
    // when the painter is not running.
    if (command == kNewSheet) {
        if (!printer || !printer->newPage())
            cancel = true;
        else if (painter.isActive())
            resetSheetMapping(painter);
        return;
    }
    if (!painter.isActive())
        return;
    // Frames, fills and cut marks are recorded in device dots, so they need a one-to-one mapping
    // in place of the one left by the last image.
    const QRect identity(0, 0, params.defaultPageRect.width(), params.defaultPageRect.height());
    switch (command) {
    case kDrawImage:
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::NoBrush);
        painter.setWindow(viewRect(record.window));
        painter.setViewport(viewRect(record.viewport));
        // The clip is given in window coordinates and converted when set, so the window and
        // viewport must be in place before it.
        if (record.clipRect.width() > 0 && record.clipRect.height() > 0)
            painter.setClipRect(record.clipRect, Qt::ReplaceClip);
        else
            painter.setClipping(false);
        painter.drawImage(record.imagePos, tileImage);
        break;
    case kFillRects:
        painter.setWindow(identity);
        painter.setViewport(identity);
        painter.setClipping(false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::NoBrush);
        for (const IRect& r : record.fillRects)
            painter.fillRect(QRect(r.left, r.top, r.width(), r.height()), record.fillColor);
        break;
    case kFillBackground:
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::NoBrush);
        // Relies on the sheet's starting mapping, where viewport and window agree. The page loop
        // sends this command before the image changes them.
        painter.fillRect(painter.viewport(), params.bgrColor.toQColor());
        break;
    case kDrawCutLines:
        painter.setWindow(identity);
        painter.setViewport(identity);
        painter.setClipping(false);
        painter.setPen(QPen());
        painter.setBrush(Qt::NoBrush);
        // Points come in pairs, start then end; a last point without a partner is left out.
        for (size_t i = 0; i + 1 < record.cutLines.size(); i += 2)
            painter.drawLine(QPoint(deviceInt(record.cutLines[i].x), deviceInt(record.cutLines[i].y)),
                             QPoint(deviceInt(record.cutLines[i + 1].x), deviceInt(record.cutLines[i + 1].y)));
        break;
    default: break;
    }
}

} // namespace Orvex
