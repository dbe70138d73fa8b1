/*
 * Edits tone curves, each held as control points between 0 and 1 and as a table with one height
 * per plot column, counted upwards from the bottom. In mode 0 the points lead and updateCurve
 * rebuilds the table from them; in mode 1 the mouse draws straight into the table, and
 * tableFromPoints tells whether the table still follows the points. Mouse handlers turn the
 * position into plot coordinates first, change points or table, and then repaint and announce the
 * change. Leaving the drawn form runs fitPoints to win points back from the table. A resize
 * refreshes the curves, because table heights are in pixels.
 */
#include "gui/colour/CurvesWidget.h"

#include "foundation/CubicSpline.h"
#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/UiScale.h"
#include "storage/QtImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace Orvex::GUI {

namespace {

// Tolerance for comparing coordinates that run from 0 to 1, far below one plot column.
constexpr float kEps = 1e-6f;

bool near(float a, float b)
{
    return std::fabs(a - b) <= kEps;
}

// True for a curve that says nothing beyond the plain diagonal: fewer than two points, or exactly
// the two corners.
bool trivial(const std::vector<CurvePoint>& p)
{
    return p.size() < 2 ||
           (p.size() == 2 && near(p[0].x, 0) && near(p[0].y, 0) && near(p[1].x, 1) && near(p[1].y, 1));
}

} // namespace

// Fills one height per column from points that must already be sorted by x. Columns before the
// first point take its height and columns from the last point on take that one's; between them two
// points give a straight line and more give a spline. With w = h = 5 and the corners (0,0) and
// (1,1) the result is 0, 1, 2, 3, 4.
void CurvesWidget::Curve::buildTable(std::vector<int>& out, int w, int h) const
{
    std::vector<CurvePoint> p = points;
    if (p.empty())
        p = {{0, 0}, {1, 1}};
    out.assign(size_t(std::max(w, 0)), 0);
    if (w <= 0)
        return;
    const int x0 = int(float(w - 1) * p.front().x), y0 = int(float(h - 1) * p.front().y);
    const int xl = int(float(w - 1) * p.back().x), yl = int(float(h - 1) * p.back().y);
    for (int i = 0; i < std::min(x0, w); ++i)
        out[size_t(i)] = y0;
    for (int i = std::max(xl, 0); i < w; ++i)
        out[size_t(i)] = yl;
    if (p.size() == 2) {
        int s = 0;
        // The running sum s keeps the line in whole numbers. The loop body runs only when x0 < xl,
        // so two points in the same column never cause a division by zero.
        for (int i = std::max(x0, 0); i < std::min(xl, w); ++i, s += yl - y0)
            out[size_t(i)] = y0 + s / (xl - x0);
    } else if (p.size() > 2) {
        cCubicSpline spline;
        spline.build(p);
        const std::vector<cCubicSpline::sKnot>& k = spline.knots();
        const float D = float(w - 1);
        for (size_t i = 0; i + 1 < p.size(); ++i) {
            const cCubicSpline::sKnot& r = k[i + 1];
            // Each segment stops before its end point's column, which the next segment or the flat
            // tail fills, so no column is computed twice.
            for (int j = std::max(0, int(D * p[i].x)); j < std::min(w, int(D * p[i + 1].x)); ++j) {
                const float v = r.at(float(j) / D);
                const long e = std::lround(double(v) * (h - 1));
                // A spline can swing above or below its points, so the height is held within the
                // plot.
                out[size_t(j)] = int(std::clamp<long>(e, 0, h - 1));
            }
        }
    }
}

// Finds a few points whose curve follows the table t, and returns false with points untouched when
// none is close enough. It tries a constant, then a straight line between the flat ends, then a
// spline that gains a point at the worst column on each pass.
bool CurvesWidget::fitPoints(std::vector<CurvePoint>& points, const std::vector<int>& t, int height)
{
    const int N = int(t.size());
    if (N < 2 || height < 2)
        return false;
    const float H1 = float(height - 1), N1 = float(N - 1);
    auto at = [&](int i) { return CurvePoint{float(i) / N1, float(t[size_t(i)]) / H1}; };
    int s = 0;
    // s ends on the last column of a level start, and e below on the first column of a level end.
    while (s < N - 1 && t[size_t(s)] == t[size_t(s + 1)])
        ++s;
    int e = N - 1;
    while (e > s && t[size_t(e)] == t[size_t(e - 1)])
        --e;
    // The two meet only when the whole table has one height, which becomes a horizontal line.
    if (s == e) {
        points = {{0, float(t[0]) / H1}, {1, float(t[0]) / H1}};
        return true;
    }
    const float slope = float(t[size_t(e)] - t[size_t(s)]) / float(e - s);
    int deviation = 0;
    for (int i = s + 1; i < e; ++i)
        deviation = std::max(deviation, std::abs(int(float(t[size_t(s)]) + slope * float(i - s)) - t[size_t(i)]));
    // Within two pixels of a straight line, two points are enough: buildTable recreates the level
    // parts outside them by itself.
    if (deviation <= 2) {
        points = {at(s), at(e)};
        return true;
    }
    const int q = N / 25;
    // A level end counts only if longer than a twenty-fifth of the width. With 256 columns q is
    // 10, so a level start up to column 30 puts the first point there, while one up to column 6 is
    // ignored and the point goes to column 0.
    const int b = s > q ? s : 0, f = (N - 1) - e > q ? e : N - 1;
    const int tolerance = height / 25;
    std::vector<CurvePoint> trial = {at(b), at(f)};
    std::vector<CurvePoint> kept;
    int keptError = 0;
    Curve scratch;
    // Pass 0 tests two points and each later pass one more, so the result has at most nine.
    for (int pass = 0; pass < 8; ++pass) {
        scratch.points = trial;
        std::vector<int> built;
        scratch.buildTable(built, N, height);
        int error = 0, worst = -1;
        for (int i = b + 1; i < f; ++i) {
            const int d = std::abs(t[size_t(i)] - built[size_t(i)]);
            if (d > error) {
                error = d;
                worst = i;
            }
        }
        // The first trial within tolerance is kept, and it ends the search if its error is at most
        // a third of the tolerance. Otherwise points are added until another trial fits, and the
        // two are compared.
        if (error <= tolerance) {
            if (kept.empty()) {
                kept = trial;
                keptError = error;
                if (error <= tolerance / 3)
                    break;
            } else {
                // Extra points must pay for themselves. If four points had an error of 9, five
                // points replace them at an error of 4 (9 > 4 * 2) but not at 5 (9 < 5 * 2).
                if (keptError > error * (int(trial.size()) - int(kept.size()) + 1))
                    kept = trial;
                break;
            }
        }
        if (worst < 0)
            break;
        trial.push_back(at(worst));
        // buildTable needs ascending x, and the new point was appended at the end.
        std::stable_sort(trial.begin(), trial.end(), [](const CurvePoint& x, const CurvePoint& y) { return x.x < y.x; });
    }
    if (kept.empty())
        return false;
    points = kept;
    return true;
}

CurvesWidget::CurvesWidget(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel);
    // Without tracking, moves with no button held would not arrive, and hover would not be updated
    // before a press.
    setMouseTracking(true);
    penCursor = DataStorage::loadCursorResource("pen_cursor.png", 2, 19);
}

CurvesWidget::~CurvesWidget() = default;

QSize CurvesWidget::sizeHint() const
{
    const int side = 256 + 2 * frameWidth();
    return {side, side};
}

// Turns a plot position, with y counted upwards, into a widget position; trackMouse does the
// reverse. With height 258 and a frame of 1, y = 0 lands on row 256 and y = 255 on row 1.
QPoint CurvesWidget::widgetPoint(int x, int y) const
{
    return {x + frameWidth(), height() - frameWidth() - 1 - y};
}

// Makes the points fit for buildTable. No points become the diagonal, and a lone point such as
// (0.5, 0.3) gets the corners (0,0) and (1,1) around it. Two or more are sorted by x; the sort is
// stable, so points sharing an x keep their order and a dragged point's index stays valid.
void CurvesWidget::normalise(Curve& c)
{
    auto& p = c.points;
    if (p.empty()) {
        p = {{0, 0}, {1, 1}};
    } else if (p.size() == 1) {
        if (!near(p[0].x, 0))
            p.insert(p.begin(), CurvePoint{0, 0});
        if (!near(p.back().x, 1))
            p.push_back({1, 1});
    } else {
        std::stable_sort(p.begin(), p.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
    }
    c.tableFromPoints = true;
}

void CurvesWidget::updateCurve(int index)
{
    Curve& c = *curves[size_t(index)];
    if (c.mode == 0) {
        normalise(c);
        c.buildTable(c.table, width_, height_);
    } else if (c.tableFromPoints) {
        // Points still describe this curve, so it is rebuilt exactly at the new size instead of
        // being resampled.
        c.buildTable(c.table, width_, height_);
    } else if (oldHeight > 0 && oldHeight != height_ && !c.table.empty()) {
        // A drawn table has no points to rebuild from, so it is stretched to the new width and
        // height. The copy is needed because the table is overwritten while being read.
        const std::vector<int> old = c.table;
        const int n = int(old.size());
        c.table.assign(size_t(width_), 0);
        for (int i = 0; i < width_; ++i) {
            const double p = width_ > 1 ? double(i) / (width_ - 1) * (n - 1) : 0.0;
            const int f = int(std::floor(p));
            const double v = (f + 1 < n && p > f) ? old[size_t(f)] + (old[size_t(f + 1)] - old[size_t(f)]) * (p - f)
                                                  : old[size_t(std::min(f, n - 1))];
            // Heights scale with the largest index, not the pixel count: going from 256 to 511
            // rows, 100 becomes 510 * 100 / 255 = 200.
            c.table[size_t(i)] = int((height_ - 1) * v / (oldHeight - 1));
        }
    }
}

int CurvesWidget::addCurve(const QColor& color, bool select)
{
    auto c = std::make_unique<Curve>();
    c->pen = QPen(color);
    curves.push_back(std::move(c));
    const int index = int(curves.size()) - 1;
    updateCurve(index);
    if (select && index != current) {
        // The selected index refers to the points of the curve being left, so a running drag must
        // end before another becomes current.
        dragging = changedByDrag = false;
        current = index;
        update();
    }
    return index;
}

// A negative index leaves no curve current, and the mouse handlers then ignore their events.
void CurvesWidget::setCurrentCurve(int index)
{
    if (index == current)
        return;
    dragging = changedByDrag = false;
    current = index;
    update();
}

void CurvesWidget::setCurveMode(int index, int mode)
{
    Curve& c = *curves[size_t(index)];
    if (c.mode == mode)
        return;
    c.mode = mode;
    setCursor(mode == 1 ? penCursor : QCursor(Qt::ArrowCursor));
    // Points are sought only for a table that no longer follows them. After a successful fit the
    // table is rebuilt, so what is shown matches the new points even where they differ slightly
    // from the drawing.
    if (!c.tableFromPoints && mode == 0 && fitPoints(c.points, c.table, height_)) {
        c.buildTable(c.table, width_, height_);
        c.tableFromPoints = true;
    } else if (!c.tableFromPoints) {
        // A drawn table that no fit follows becomes eleven sampled points.
        const int w = int(c.table.size());
        std::vector<CurvePoint> p;
        // Stored end points are reused if there are any; otherwise the table's first and last
        // columns supply them. The nine in between sit at tenths of the width, for 256 columns at
        // 25, 51, 76 and so on to 230.
        p.push_back(c.points.empty() ? CurvePoint{0, float(c.table.front()) / float(height_ - 1)} : c.points.front());
        for (int k = 1; k <= 9 && w > 1; ++k) {
            const int col = k * w / 10;
            p.push_back({float(col) / float(w - 1), float(c.table[size_t(col)]) / float(height_ - 1)});
        }
        p.push_back(c.points.empty() ? CurvePoint{1, float(c.table.back()) / float(height_ - 1)} : c.points.back());
        c.points = p;
        updateCurve(index);
    }
    update();
    // Despite its name the signal also reports changes made by calls, here and in the setters
    // below.
    emit ChangedByMouse(index);
}

void CurvesWidget::setCurvePoints(int index, const std::vector<CurvePoint>& points)
{
    Curve& c = *curves[size_t(index)];
    if (trivial(points)) {
        // In mode 0 a curve that is already the diagonal needs no work. Otherwise the points are
        // cleared, and normalise puts the two corners back.
        if (c.mode == 0 ? trivial(c.points) : c.table.empty())
            return;
        c.points.clear();
    } else {
        // Setting points equal to the present ones emits nothing, so a listener that writes the
        // same non-trivial points back does not start a loop.
        bool same = points.size() == c.points.size();
        for (size_t i = 0; same && i < points.size(); ++i)
            same = near(points[i].x, c.points[i].x) && near(points[i].y, c.points[i].y);
        if (same)
            return;
        c.points = points;
    }
    updateCurve(index);
    update();
    emit ChangedByMouse(index);
}

// Spreads any number of values, meant to lie between 0 and 1, over the existing columns by linear
// interpolation; an empty list is ignored. The values 0 and 1 over five columns at height 101 give
// 0, 25, 50, 75, 100.
void CurvesWidget::setCurveTable(int index, const std::vector<float>& values)
{
    Curve& c = *curves[size_t(index)];
    const int n = int(c.table.size()), m = int(values.size());
    if (m == 0)
        return;
    for (int i = 0; i < n; ++i) {
        const double p = n > 1 ? double(m - 1) * (double(i) / (n - 1)) : 0.0;
        const int f = int(std::floor(p));
        double v = values[size_t(f)];
        if (p > f && f + 1 < m)
            v += (values[size_t(f + 1)] - v) * (p - f);
        c.table[size_t(i)] = int(v * (height_ - 1));
    }
    // Marks the table as no longer following the points, so that setCurveMode fits new ones to it.
    c.tableFromPoints = false;
    update();
    emit ChangedByMouse(index);
}

// Returns heights as fractions of the plot height, so values passed to setCurveTable come back
// rounded to whole pixel steps.
void CurvesWidget::curveTable(int index, std::vector<float>& out) const
{
    const Curve& c = curveAt(index);
    out.resize(c.table.size());
    for (size_t i = 0; i < c.table.size(); ++i)
        out[i] = float(c.table[i]) / float(height_ - 1);
}

void CurvesWidget::setCurveVisible(int index, bool visible)
{
    Curve& c = *curves[size_t(index)];
    if (c.visible == visible)
        return;
    c.visible = visible;
    update();
}

// Moves, adds or removes a point of the current curve. A point within one column's width of x
// counts as the one meant: at width 256, x = 0.502 hits a point at 0.5. A y outside 0 to 1 removes
// that point, or does nothing if there is none.
void CurvesWidget::setPoint(float x, float y)
{
    if (current < 0)
        return;
    Curve& c = cur();
    const float tolerance = 1.0f / float(width_);
    auto& p = c.points;
    int match = -1;
    size_t insertAt = p.size();
    for (size_t i = 0; i < p.size(); ++i) {
        if (std::fabs(x - p[i].x) <= tolerance) {
            match = int(i);
            break;
        }
        // Remembers the first point to the right of x, so an insertion keeps the list sorted.
        if (p[i].x > x && insertAt == p.size())
            insertAt = i;
    }
    const bool inside = y >= 0 && y <= 1;
    if (match >= 0) {
        CurvePoint& q = p[size_t(match)];
        if (std::fabs(q.y - y) <= tolerance)
            return;
        if (!inside)
            p.erase(p.begin() + match);
        else
            q.y = y;
    } else {
        if (!inside)
            return;
        p.insert(p.begin() + long(insertAt), CurvePoint{x, y});
    }
    updateCurve(current);
    update();
    emit ChangedByMouse(current);
}

// Moves the first point sideways and returns the position really used, so the caller can show it.
// The point stays 0.01 left of the second one: with that at 0.5, asking for 0.7 gives 0.49.
// Without a current curve or a second point it returns 0.
float CurvesWidget::setBlackInput(float x)
{
    if (current < 0 || cur().points.size() < 2)
        return 0;
    auto& p = cur().points;
    const float used = x > p[1].x - 0.01f ? p[1].x - 0.01f : std::max(x, 0.0f);
    if (!near(used, p[0].x)) {
        p[0].x = used;
        updateCurve(current);
        update();
        emit ChangedByMouse(current);
    }
    return used;
}

float CurvesWidget::setWhiteInput(float x)
{
    if (current < 0 || cur().points.size() < 2)
        return 0;
    auto& p = cur().points;
    // The last point stays between its left neighbour plus 0.01 and 1; with the neighbour at 0.6,
    // asking for 0.5 gives 0.61.
    const float used = x > 1 ? 1.0f : std::max(x, p[p.size() - 2].x + 0.01f);
    if (!near(used, p.back().x)) {
        p.back().x = used;
        updateCurve(current);
        update();
        emit ChangedByMouse(current);
    }
    return used;
}

// Replaces each height of a drawn table by the mean of up to seven columns, three on either side;
// at the borders fewer count, so column 0 averages four. A table that follows its points is left
// alone.
void CurvesWidget::smoothCurve(int index)
{
    Curve& c = *curves[size_t(index)];
    if (c.tableFromPoints)
        return;
    // Averages read from this copy; otherwise columns already smoothed would leak into the next
    // ones.
    const std::vector<int> old = c.table;
    const int n = int(old.size());
    for (int i = 0; i < n; ++i) {
        long sum = 0;
        int count = 0;
        for (int j = std::max(0, i - 3); j <= std::min(n - 1, i + 3); ++j, ++count)
            sum += old[size_t(j)];
        c.table[size_t(i)] = int(std::lround(double(sum) / count));
    }
    if (c.visible)
        update();
    emit ChangedByMouse(index);
}

float CurvesWidget::valueAt(float x) const
{
    if (current < 0)
        return 0;
    const Curve& c = curveAt(current);
    if (c.table.empty())
        return 0;
    const int n = int(c.table.size());
    // An x outside 0 to 1 reads the nearest border column; inside, the column is rounded down, so
    // 0.5 of 256 columns reads column 127.
    const int i = std::clamp(int(x * float(n - 1)), 0, n - 1);
    return float(c.table[size_t(i)]) / float(height_ - 1);
}

void CurvesWidget::setBackground(const QPixmap& picture)
{
    background_ = picture;
    update();
}

// Chooses the point the mouse refers to and the columns it may be dragged across. On failure
// selected and the limits stay as they were. Callers must make sure a curve is current.
bool CurvesWidget::pickPoint()
{
    const auto& p = cur().points;
    const int W = width_, H = height_;
    const int mx = mousePos.x(), my = mousePos.y();
    const int n = int(p.size());
    if (n < 2)
        return false;
    // Left of the first point, or right of the last one below, the end point is taken whatever the
    // mouse height, so the level parts can be grabbed anywhere.
    if (float(W) * p[0].x > float(mx) && mx >= 0) {
        selected = 0;
        dragMin = 0;
        dragMax = int(float(W) * p[1].x - 1);
        return true;
    }
    if (float(mx) > float(W) * p[size_t(n - 1)].x && mx < W) {
        selected = n - 1;
        dragMax = W - 1;
        dragMin = int(float(W) * p[size_t(n - 2)].x + 1);
        return true;
    }
    // Elsewhere the nearest point wins if it lies within five scaled pixels; squared distances
    // avoid the root.
    const double R = Style::uiScale() * 5.0;
    int best = -1;
    double bestD = R * R;
    for (int i = 0; i < n; ++i) {
        const double dx = (W - 1) * double(p[size_t(i)].x) - mx, dy = (H - 1) * double(p[size_t(i)].y) - my;
        const double d = dx * dx + dy * dy;
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    if (best < 0)
        return false;
    selected = best;
    // The limits stop short of the neighbours' columns to keep the order of the points. At width
    // 256 with neighbours at 0.25 and 0.75, the point may move from column 65 to 191.
    dragMin = best == 0 ? 0 : int(float(W) * p[size_t(best - 1)].x + 1);
    dragMax = best == n - 1 ? W - 1 : int(float(W) * p[size_t(best + 1)].x - 1);
    return true;
}

void CurvesWidget::trackMouse(const QPointF& local)
{
    const QPoint at(qRound(local.x()) - frameWidth(), height() - qRound(local.y()) - frameWidth() - 1);
    if (at != mousePos) {
        mousePos = at;
        emit MousePosChanged(at);
    }
}

void CurvesWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (current < 0)
        return;
    // The old position must be saved before trackMouse overwrites it, since the pencil draws a
    // line between the two.
    const QPoint previous = mousePos;
    trackMouse(event->localPos());
    moveTo(previous, event->buttons());
}

// Acts on a move in one of three ways: it draws with the pencil in mode 1, drags the selected
// point, or else updates hover and the cursor. mouseReleaseEvent calls it too, to apply the last
// stretch of movement.
void CurvesWidget::moveTo(const QPoint& previous, Qt::MouseButtons buttons)
{
    Curve& c = cur();
    const int W = width_, H = height_;
    const int mx = mousePos.x(), my = mousePos.y();
    if (c.mode == 1) {
        const QRect inside(0, 0, W, H);
        // Both ends must lie in the plot, because their x indexes the table and their y becomes a
        // height.
        if (!buttonDown || !inside.contains(previous) || !inside.contains(mousePos) || mx >= int(c.table.size()))
            return;
        c.tableFromPoints = false;
        const int dx = mx - previous.x(), dy = my - previous.y();
        if (dx == 0) {
            c.table[size_t(mx)] = previous.y();
        } else {
            // After a resize of the width alone the area runs past a drawn table's end.
            const int step = dx > 0 ? 1 : -1, n = int(c.table.size());
            // A fast mouse skips columns, so all between the two positions are filled, in either
            // direction. From (10, 20) to (14, 28), columns 10 to 14 get 20, 22, 24, 26, 28.
            for (int k = 0; k != dx + step; k += step)
                if (previous.x() + k < n)
                    c.table[size_t(previous.x() + k)] = int(float(k) / float(dx) * float(dy) + float(previous.y()));
        }
        update();
        pencilMoved = true;
        return;
    }
    if (dragging && selected >= 0 && selected < int(c.points.size())) {
        // The left button is no longer down, so the drag ends and the move is treated as hovering.
        if (!(buttons & Qt::LeftButton)) {
            dragging = false;
        } else {
            const int n = int(c.points.size());
            CurvePoint& q = c.points[size_t(selected)];
            // End points are held inside the plot and cannot be dragged away; an inner point must
            // stay strictly inside it.
            if (selected == 0 || selected == n - 1) {
                q = {float(std::clamp(mx, dragMin, dragMax)) / float(W - 1), float(std::clamp(my, 0, H - 1)) / float(H - 1)};
            } else if (mx > 0 && mx < W - 1 && my > 0 && my < H - 1) {
                q = {float(std::clamp(mx, dragMin, dragMax)) / float(W - 1), float(my) / float(H - 1)};
            } else {
                // Dragged out of the area: the inner point goes.
                c.points.erase(c.points.begin() + selected);
                selected = -1;
                dragging = false;
            }
            changedByDrag = true;
            updateCurve(current);
            update();
            emit ChangedByMouse(current);
            return;
        }
    }
    if (mx > 0 && mx < W - 1 && my > 0 && my < H - 1) {
        const int r = qRound(Style::uiScale() * 15.0);
        bool found = false;
        // Hovering means that some column within 15 scaled pixels sideways has a curve height
        // about as close vertically. Testing neighbouring columns keeps steep parts easy to hit.
        for (int i = std::max(mx - r, 0); i < std::min(mx + r, int(c.table.size())); ++i)
            if (my - r <= c.table[size_t(i)] && c.table[size_t(i)] < my + r) {
                found = true;
                break;
            }
        hover = found;
        if (found) {
            // pickPoint is asked here just for the cursor shape, so the earlier selection is put
            // back.
            const int keep = selected;
            setCursor(pickPoint() ? Qt::SizeAllCursor : Qt::CrossCursor);
            if (!dragging)
                selected = keep;
            return;
        }
    }
    hover = false;
    setCursor(Qt::ArrowCursor);
}

void CurvesWidget::mousePressEvent(QMouseEvent* event)
{
    if (current < 0)
        return;
    trackMouse(event->localPos());
    buttonDown = true;
    Curve& c = cur();
    const int W = width_, H = height_;
    const int mx = mousePos.x(), my = mousePos.y();
    if (c.mode == 1) {
        if (QRect(0, 0, W, H).contains(mousePos) && mx < int(c.table.size())) {
            c.table[size_t(mx)] = my;
            c.tableFromPoints = false;
            update();
            // The timer delays the change signal during a stroke; a stroke that finds it running
            // does not start a second one.
            if (timerId < 0)
                timerId = startTimer(200, Qt::CoarseTimer);
            pencilMoved = false;
            pencilPending = true;
        }
        return;
    }
    changedByDrag = false;
    if (event->button() == Qt::LeftButton) {
        // hover comes from the latest move, so a left press away from the curve neither selects
        // nor adds a point.
        if (hover) {
            const float fx = float(mx) / float(W - 1), fy = float(my) / float(H - 1);
            if (pickPoint()) {
                // The nearest point may sit across its neighbour's column from the press: kept
                // within its neighbours, it keeps its index through the sort that follows.
                c.points[size_t(selected)] = {float(std::clamp(mx, dragMin, dragMax)) / float(W - 1), fy};
            } else {
                auto& p = c.points;
                size_t at = 0;
                while (at < p.size() && !(p[at].x > fx))
                    ++at;
                // Past the last point there is nothing to insert into.
                if (at < p.size() && at > 0) {
                    p.insert(p.begin() + long(at), CurvePoint{fx, fy});
                    selected = int(at);
                    // After the insertion the former point at this index has moved to at + 1, so
                    // the new point is limited by its real neighbours.
                    dragMin = int(float(W) * p[at - 1].x + 1);
                    dragMax = int(float(W) * p[at + 1].x - 1);
                    changedByDrag = true;
                } else {
                    selected = -1;
                }
            }
            dragging = selected >= 0;
        }
    } else if (event->button() == Qt::RightButton) {
        // A right click removes inner points only; the ends stay, so the curve keeps its two outer
        // points.
        if (!dragging && pickPoint() && selected > 0 && selected < int(c.points.size()) - 1) {
            c.points.erase(c.points.begin() + selected);
            selected = -1;
            changedByDrag = true;
        }
    } else {
        return;
    }
    // A press in mode 0 updates the picture at once, but the signal waits for a drag move or the
    // release.
    updateCurve(current);
    update();
}

void CurvesWidget::mouseReleaseEvent(QMouseEvent* event)
{
    buttonDown = false;
    if (current < 0)
        return;
    const QPoint previous = mousePos;
    trackMouse(event->localPos());
    // On release buttons() no longer contains the released button. Adding it back lets moveTo
    // finish the drag instead of taking it as already over.
    moveTo(previous, event->buttons() | event->button());
    Curve& c = cur();
    if (c.mode == 1) {
        if (timerId >= 0) {
            killTimer(timerId);
            timerId = -1;
        }
        // Reports the part of the stroke that the timer has not announced yet, now that the timer
        // is stopped.
        if (pencilMoved || pencilPending)
            emit ChangedByMouse(current);
        pencilMoved = pencilPending = false;
        update();
        return;
    }
    if (event->button() == Qt::RightButton) {
        if (changedByDrag)
            emit ChangedByMouse(current);
        return;
    }
    if (event->button() == Qt::LeftButton && dragging) {
        auto& p = c.points;
        const int s = selected;
        // An inner point that is not strictly between its neighbours is dropped, so it does not
        // share an x with one of them.
        if (s > 0 && s < int(p.size()) - 1 && !(p[size_t(s)].x > p[size_t(s - 1)].x && p[size_t(s)].x < p[size_t(s + 1)].x))
            p.erase(p.begin() + s);
        dragging = false;
        selected = -1;
        updateCurve(current);
        update();
        emit ChangedByMouse(current);
    }
}

// Announces pencil changes once the mouse rests. A tick after movement only arms pencilPending,
// and the next tick without movement emits, so a continuous stroke does not flood listeners.
void CurvesWidget::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId)
        return QFrame::timerEvent(event);
    if (pencilMoved) {
        pencilMoved = false;
        pencilPending = true;
    } else if (pencilPending) {
        emit ChangedByMouse(current);
        pencilPending = false;
    }
}

void CurvesWidget::leaveEvent(QEvent* event)
{
    // Leaving the widget during a drag removes an inner point, as dragging it out of the plot
    // does; end points stay.
    if (dragging && current >= 0 && cur().mode == 0 && selected > 0 && selected < int(cur().points.size()) - 1) {
        cur().points.erase(cur().points.begin() + selected);
        selected = -1;
        updateCurve(current);
        update();
        emit ChangedByMouse(current);
    }
    dragging = hover = false;
    QFrame::leaveEvent(event);
}

void CurvesWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // updateCurve rescales drawn tables from oldHeight to height_, so the old size must be saved
    // before the new one is set.
    oldWidth = width_;
    oldHeight = height_;
    const int f = frameWidth();
    // At least 2 in each direction keeps width_ - 1 and height_ - 1 from being zero where they are
    // divisors.
    width_ = std::max(QFrame::width() - 2 * f, 2);
    height_ = std::max(QFrame::height() - 2 * f, 2);
    area = QRect(f, f, width_, height_);
    for (int i = 0; i < int(curves.size()); ++i)
        updateCurve(i);
    emit Resized();
}

// Draws three layers that do not overlap: cell borders, fainter lines halfway between them and
// dashed quarter lines. With width 256 and four divisions these fall at 64, 128, 192, then 32, 96,
// 160, 224, then 16, 48, 80 and so on. Both division counts must be above zero.
void CurvesWidget::paintGrid(QPainter& painter)
{
    const float sx = float(width_) / float(gridDivX), sy = float(height_) / float(gridDivY);
    auto lines = [&](float startX, float stepX, float startY, float stepY) {
        for (float x = startX; int(x) < width_ - 1; x += stepX)
            painter.drawLine(int(x), 0, int(x), height_ - 1);
        for (float y = startY; int(y) < height_ - 1; y += stepY)
            painter.drawLine(0, int(y), width_ - 1, int(y));
    };
    painter.setPen(gridPen);
    lines(sx, sx, sy, sy);
    painter.setOpacity(0.4);
    lines(sx / 2, sx, sy / 2, sy);
    QPen dashed = gridPen;
    dashed.setStyle(Qt::DashLine);
    painter.setPen(dashed);
    lines(sx / 4, sx / 2, sy / 4, sy / 2);
    painter.setOpacity(1.0);
}

void CurvesWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.save();
    painter.setClipRect(area);
    const int f = frameWidth();
    if (!background_.isNull())
        painter.drawPixmap(event->rect(), background_, event->rect().translated(-f, -f));
    gridPen.setColor(Style::extendedColor(7, QColor(0xBB, 0xBB, 0xBB)));
    // Moves the origin to the plot's bottom left and turns y upwards, so table heights can be
    // drawn as they are. The background is painted before this, or it would be upside down.
    painter.translate(f, f + height_ - 1);
    painter.scale(1, -1);
    paintGrid(painter);
    auto draw = [&](const Curve& c, bool isCurrent) {
        QPen pen = c.pen;
        if (!isCurrent) {
            QColor col = pen.color();
            col.setAlphaF(0.5);
            pen.setColor(col);
        }
        painter.setPen(pen);
        for (size_t i = 1; i < c.table.size(); ++i)
            painter.drawLine(int(i) - 1, c.table[i - 1], int(i), c.table[i]);
    };
    for (int i = 0; i < int(curves.size()); ++i)
        if (i != current && curves[size_t(i)]->visible && !curves[size_t(i)]->table.empty())
            draw(*curves[size_t(i)], false);
    // The current curve comes last to lie on top of the half-transparent others, and shows its
    // points only in mode 0.
    if (current >= 0 && cur().visible && !cur().table.empty()) {
        draw(cur(), true);
        if (cur().mode == 0) {
            const int r = int(Style::uiScale() * 2.0);
            for (const CurvePoint& q : cur().points) {
                const int x = int(q.x * float(width_ - 1)), y = int(q.y * float(height_ - 1));
                if (pointStyle == 1)
                    painter.drawEllipse(x - r, y - r, 2 * r, 2 * r);
                else if (pointStyle == 2)
                    painter.drawRect(x - r, y - r, 2 * r, 2 * r);
                else if (pointStyle == 3) {
                    painter.drawLine(x - 2 * r, y, x + 2 * r, y);
                    painter.drawLine(x, y - 2 * r, x, y + 2 * r);
                }
            }
        }
    }
    painter.restore();
}

} // namespace Orvex::GUI
