#include "formats/psd/detail/PsdPathReader.h"

#include "document/data/DocumentData.h"
#include "formats/psd/detail/PsdFileStruct.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

using DataStorage::VPath;
using DataStorage::VPaths;

namespace {

constexpr int RecordBytes = 26;
// Paths are drawn only within this many pixels of the origin, as the native format does; knots
// of a damaged file may lie up to 128 documents away.
constexpr double DrawLimit = 65536;

struct Knot
{
    DPoint preceding, anchor, leaving;
};

// An operation word of all ones marks a subpath that belongs to the shape before it.
constexpr quint16 JoinsPrevious = 0xFFFF;

struct Subpath
{
    std::vector<Knot> knots;
    int operation = 0;
    int fillRule = 0;
    bool closed = false;
    bool joinsPrevious = false;
};

quint16 u16(const char* p)
{
    return quint16(quint8(p[0]) << 8 | quint8(p[1]));
}
qint32 s32(const char* p)
{
    return qint32(quint32(quint8(p[0])) << 24 | quint32(quint8(p[1])) << 16 | quint32(quint8(p[2])) << 8 |
                  quint8(p[3]));
}

// A knot's point: vertical, then horizontal, fractions of the document in 8.24.
DPoint point(const char* p, quint32 width, quint32 height)
{
    return DPoint(s32(p + 4) / 16777216.0 * width, s32(p) / 16777216.0 * height);
}

void addFigure(VPath& path, const Subpath& s)
{
    const std::vector<Knot>& k = s.knots;
    path.MoveTo(k[0].anchor.x, k[0].anchor.y);
    for (size_t i = 1; i < k.size(); ++i)
        path.CurveTo(k[i - 1].leaving, k[i].preceding, k[i].anchor);
    if (s.closed)
        path.CurveTo(k.back().leaving, k[0].preceding, k[0].anchor);
}

// One subpath of a path resource as a path of its own; none for a subpath without knots.
VPath::ptr_t MakeSubpath(const Subpath& s)
{
    if (s.knots.empty())
        return VPath::ptr_t();
    VPath::ptr_t path(new VPath());
    addFigure(*path, s);
    path->SetOperation(s.operation == 1 ? VPath::OpUnion : s.operation == 3 ? VPath::OpIntersect : VPath::OpSubtract);
    path->SetWindingFill(s.fillRule != 0);
    path->SetStale(true);
    return path;
}

// One path per shape: a subpath that joins the one before it is another figure of its path, filled
// with it by the path's rule (an intersection would make the shape vanish).
std::vector<VPath::ptr_t> buildShapes(const std::vector<Subpath>& subpaths)
{
    std::vector<VPath::ptr_t> paths;
    for (const Subpath& s : subpaths) {
        if (s.knots.empty())
            continue;
        if (s.joinsPrevious && !paths.empty()) {
            addFigure(*paths.back(), s);
            paths.back()->SetStale(true);
        } else {
            paths.push_back(MakeSubpath(s));
        }
    }
    return paths;
}

}  // namespace

VPaths::ptr_t ReadPathRecords(const QByteArray& bytes, qint64 offset, qint64 count, quint32 width, quint32 height,
                                 DPoint& corner, bool mask)
{
    offset = std::clamp<qint64>(offset, 0, bytes.size());
    count = std::clamp<qint64>(count, 0, bytes.size() - offset);
    std::vector<Subpath> subpaths;
    int fillRule = 0;
    for (qint64 at = offset; at + RecordBytes <= offset + count; at += RecordBytes) {
        const char* r = bytes.constData() + at;
        const quint16 selector = u16(r);
        const char* d = r + 2;
        switch (selector) {
        case 0:
        case 3: {
            Subpath s;
            s.operation = u16(d + 2) & 3;
            s.joinsPrevious = u16(d + 2) == JoinsPrevious;
            s.fillRule = fillRule;
            s.closed = selector == 0;
            s.knots.reserve(std::min<quint16>(u16(d), 4096));
            subpaths.push_back(std::move(s));
            break;
        }
        case 1: case 2: case 4: case 5:
            if (!subpaths.empty())
                subpaths.back().knots.push_back(
                    {point(d, width, height), point(d + 8, width, height), point(d + 16, width, height)});
            break;
        case 6:
            fillRule = u16(d) & 3;
            break;
        default:
            break;
        }
    }
    std::vector<VPath::ptr_t> shapes = buildShapes(subpaths);
    // A mask whose first shape takes away (operation 2) starts from the whole document, as the
    // file's editor draws it: the shape is a hole.
    const auto first = std::find_if(subpaths.begin(), subpaths.end(), [](const Subpath& s) { return !s.knots.empty(); });
    if (mask && first != subpaths.end() && first->operation == 2) {
        VPath::ptr_t whole(new VPath());
        whole->SetRect(DRect(0, 0, double(width), double(height)));
        whole->SetOperation(VPath::OpUnion);
        shapes.insert(shapes.begin(), whole);
    }
    VPaths::ptr_t set(new VPaths());
    double left = DBL_MAX, top = DBL_MAX;
    for (const VPath::ptr_t& path : shapes) {
        if (!path->IsValid(false, false))
            continue;
        const DRect b = path->GetBounds();
        left = std::min(left, b.left);
        top = std::min(top, b.top);
        set->push_back(path);
    }
    corner = DPoint(0, 0);
    if (!set->empty()) {
        corner = DPoint(left, top);
        if (std::fabs(left) >= 1e-6 || std::fabs(top) >= 1e-6)
            set->Translate(DPoint(-left, -top));
    }
    return set;
}

DocPath::ptr_t MakePsdDocPath(const VPaths::ptr_t& paths, const DPoint& corner)
{
    if (!paths || paths->empty())
        return DocPath::ptr_t();
    DocPath::ptr_t path(new DocPath());
    DocPath::sDataHolder& d = *path->GetDataForEdit();
    d.paths = paths;
    d.originX = corner.x;
    d.originY = corner.y;
    const DRect b = paths->GetBounds(true);
    const auto within = [](double v) { return std::isfinite(v) && std::fabs(v) <= DrawLimit; };
    if (within(b.left) && within(b.top) && within(b.right) && within(b.bottom) && within(corner.x) &&
        within(corner.y) && (b.right - b.left + std::fabs(corner.x)) * 2 <= DrawLimit &&
        (b.bottom - b.top + std::fabs(corner.y)) * 2 <= DrawLimit)
        d.Render(nullptr);
    d.boundsStale = true;
    return path;
}

DocPath::ptr_t ReadVectorMask(const QByteArray& block, quint32 width, quint32 height, quint32& flags)
{
    flags = 0;
    if (block.size() < 8)
        return DocPath::ptr_t();
    flags = quint32(s32(block.constData() + 4));
    DPoint corner;
    const VPaths::ptr_t paths = ReadPathRecords(block, 8, block.size() - 8, width, height, corner, true);
    return MakePsdDocPath(paths, corner);
}

void PsdFileStruct::AddDocumentPaths(DocumentData& document) const
{
    uint32_t previous = 0;
    for (const PsdPathResource& r : pathResources) {
        DPoint corner;
        const VPaths::ptr_t paths = ReadPathRecords(r.records, 0, r.records.size(), width, height, corner, false);
        DocPath::ptr_t path = MakePsdDocPath(paths, corner);
        if (!path)
            continue;
        path->SetName(r.name);
        previous = document.AddPath(path, previous, 0, r.id != 1025);
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
