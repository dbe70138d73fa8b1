// Path records of document paths and vector masks.
#include "formats/psd/detail/PsdPathWriter.h"

#include "formats/psd/detail/PsdBytes.h"

#include <QTextCodec>

#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

using DataStorage::VPath;
using DataStorage::VPathPoint;
using DataStorage::VPaths;

namespace {

constexpr int WorkPathId = 1;
constexpr quint16 FirstNamedResource = 2000;
constexpr quint16 LastNamedResource = 2997;

struct Knot
{
    DPoint preceding, anchor, leaving;
};

struct Run
{
    std::vector<Knot> knots;
    bool closed = false;
};

// Half away from zero, as 8.24 fixed point of a fraction of the document.
qint32 fixed824(double fraction)
{
    const double v = fraction * 16777216.0;
    const double r = v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
    if (!(r >= -2147483648.0))
        return INT32_MIN;
    return r > 2147483647.0 ? INT32_MAX : qint32(r);
}

// The points as runs of Bezier points: anchor, then (control, control, anchor) triples; a line
// is a cubic whose controls lie on its ends.
std::vector<std::vector<DPoint>> bezierRuns(const VPath& path)
{
    std::vector<std::vector<DPoint>> runs;
    for (const VPathPoint& p : path.points) {
        if (p.kind == VPathPoint::MoveTo || runs.empty()) {
            if (runs.empty() || !runs.back().empty())
                runs.emplace_back();
            runs.back().push_back(p.pos());
            continue;
        }
        std::vector<DPoint>& run = runs.back();
        if (p.kind == VPathPoint::LineTo) {
            run.push_back(run.back());
            run.push_back(p.pos());
        }
        run.push_back(p.pos());
    }
    return runs;
}

bool samePoint(const DPoint& a, const DPoint& b)
{
    return std::fabs(a.x - b.x) <= VPath::kTolerance && std::fabs(a.y - b.y) <= VPath::kTolerance;
}

Run knotsOf(const std::vector<DPoint>& pts)
{
    Run run;
    const size_t n = pts.size();
    run.closed = samePoint(pts.front(), pts.back());
    run.knots.push_back({run.closed ? pts[n - 2] : pts[0], pts[0], pts[1]});
    for (size_t j = 2; j + 2 < n; j += 3)
        run.knots.push_back({pts[j], pts[j + 1], pts[j + 2]});
    if (!run.closed)
        run.knots.push_back({pts[n - 2], pts[n - 1], pts[n - 1]});
    return run;
}

void appendPoint(QByteArray& out, const DPoint& p, quint32 width, quint32 height)
{
    AppendU32(out, quint32(fixed824(p.y / double(height))));
    AppendU32(out, quint32(fixed824(p.x / double(width))));
}

// The operation word of a subpath that is another figure of the shape before it.
constexpr quint16 kJoinsShape = 0xFFFF;

quint16 fileOperation(int32_t operation)
{
    switch (operation) {
    case VPath::OpUnion: return 1;
    case VPath::OpIntersect: return 3;
    default: return 2;
    }
}

// A Pascal name in the Mac character set readers decode it with, its field of even size.
QByteArray pascalName(const QString& name)
{
    QTextCodec* mac = QTextCodec::codecForName("Apple Roman");
    QByteArray bytes = (mac ? mac->fromUnicode(name) : name.toLatin1()).left(255);
    QByteArray out;
    out.append(char(quint8(bytes.size())));
    out.append(bytes);
    if (!(bytes.size() & 1))
        out.append('\0');
    return out;
}

}  // namespace

DAffineTransform PsdDocPathPlacement(const DocPath& path)
{
    return path.GetData() ? path.GetData()->GetXForm(1).matrix : DAffineTransform();
}

QByteArray WriteSubpathRecords(const VPath& path, quint32 width, quint32 height)
{
    QByteArray out;
    bool first = true;
    for (const std::vector<DPoint>& pts : bezierRuns(path)) {
        if (pts.size() < 4)
            continue;
        const Run run = knotsOf(pts);
        // Each figure is its own subpath (one chain of knots would join the figures); the later
        // figures of one outline are marked as joining its shape (all ones, as files of the format's
        // own editor mark them), so that they are filled with it by its rule. An operation of
        // their own would combine them as shapes: "exclude" reads back as a hole, and a figure
        // beside the first one vanished on reopening.
        AppendU16(out, run.closed ? 0 : 3);
        AppendU16(out, quint16(run.knots.size()));
        AppendU16(out, first ? fileOperation(path.operation) : kJoinsShape);
        out.append(QByteArray(20, '\0'));
        for (const Knot& k : run.knots) {
            AppendU16(out, run.closed ? 2 : 5);
            appendPoint(out, k.preceding, width, height);
            appendPoint(out, k.anchor, width, height);
            appendPoint(out, k.leaving, width, height);
        }
        first = false;
    }
    return out;
}

QByteArray WritePathRecords(const VPaths& paths, const DAffineTransform& m, quint32 width, quint32 height)
{
    QByteArray out;
    AppendU16(out, 6);
    AppendU16(out, !paths.empty() && paths.front() && paths.front()->isWindingFill() ? 1 : 0);
    out.append(QByteArray(22, '\0'));
    AppendU16(out, 8);
    out.append(QByteArray(24, '\0'));
    for (const VPath::ptr_t& p : paths) {
        if (!p)
            continue;
        VPath placed;
        placed.operation = p->operation;
        placed.points = p->points;
        for (VPathPoint& q : placed.points) {
            const DPoint d = m.map(q.pos());
            q.x = d.x;
            q.y = d.y;
        }
        out.append(WriteSubpathRecords(placed, width, height));
    }
    return out;
}

QByteArray WritePathResources(const std::vector<DocPath::ptr_t>& paths, quint32 width, quint32 height)
{
    QByteArray out;
    quint16 next = FirstNamedResource;
    for (const DocPath::ptr_t& path : paths) {
        if (next > LastNamedResource)
            break;
        const DocPath::DataPtr& data = path ? path->GetData() : DocPath::DataPtr();
        if (!data || !data->paths || data->paths->empty())
            continue;
        out.append("8BIM", 4);
        if (path->GetId() == WorkPathId) {
            AppendU16(out, 1025);
            AppendU16(out, 0);
        } else {
            AppendU16(out, next++);
            out.append(pascalName(path->GetName()));
        }
        const QByteArray records = WritePathRecords(*data->paths, PsdDocPathPlacement(*path), width, height);
        AppendU32(out, quint32(records.size()));
        out.append(records);
    }
    return out;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
