// The "d" attribute of a path: tokens, the commands with their relative and reflected forms, and
// elliptical arcs as cubic curves.
#include "formats/svg/SvgPathData.h"

#include "formats/framework/FileFormatError.h"
#include "formats/svg/SvgDataSource.h"
#include "formats/svg/SvgFileStruct.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace SVG {

int CommandTypeId()
{
    static const int id = qRegisterMetaType<Command>("Orvex::Document::FileFormat::SVG::Command");
    return id;
}

Command CommandOf(const QVariant& value)
{
    if (value.userType() == CommandTypeId())
        return value.value<Command>();
    QVariant converted = value;
    if (converted.convert(CommandTypeId()))
        return converted.value<Command>();
    return {};
}

}  // namespace SVG

namespace {

using SVG::Command;

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isCommandLetter(char c)
{
    static const char letters[] = "MmLlHhVvCcSsQqTtAaZz";
    return c != 0 && std::strchr(letters, c) != nullptr;
}

QByteArray nextPathToken(DataSource& source)
{
    char c = 0;
    do {
        if (!source.GetChar(c))
            return {};
    } while (!isLetter(c) && !isDigit(c) && c != '-' && c != '.');
    QByteArray token(1, c);
    const bool word = isLetter(c);
    bool dot = c == '.';
    for (char prev = c; source.GetChar(c); prev = c) {
        bool more;
        if (word) {
            more = isLetter(c);
        } else {
            more = isDigit(c) || c == 'e' || (c == '.' && !dot) || (c == '-' && prev == 'e');
            dot = dot || c == '.';
        }
        if (!more) {
            source.UngetChar(c);
            break;
        }
        token.append(c);
    }
    return token;
}

// 4/3·(√2 − 1): the tangent length of a quarter-turn cubic on the unit circle.
const double kKappa = (1.0 / std::sqrt(2.0) - 0.5) / 0.375;

struct Point
{
    double x = 0, y = 0;
};

Point rotated(Point v, double cosA, double sinA)
{
    return {v.x * cosA - v.y * sinA, v.x * sinA + v.y * cosA};
}

QVariant makeCurveCommand(Point c1, Point c2, Point end)
{
    Command command;
    command.command = 'C';
    command.points = {QPointF(c1.x, c1.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y)};
    return QVariant::fromValue(command);
}

// The centre of the arc's ellipse (the endpoint-to-centre conversion); radii taken as they are.
Point arcCenter(Point from, Point to, double rx, double ry, double cosP, double sinP, bool large, bool sweep)
{
    const Point d = rotated({(from.x - to.x) / 2, (from.y - to.y) / 2}, cosP, -sinP);
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double denominator = rx2 * d.y * d.y + ry2 * d.x * d.x;
    const double radicand = denominator > 0 ? (rx2 * ry2 - rx2 * d.y * d.y - ry2 * d.x * d.x) / denominator : 0;
    double root = radicand > 0 ? std::sqrt(radicand) : 0;
    if (large == sweep)
        root = -root;
    const Point cPrime{root * rx * d.y / ry, -root * ry * d.x / rx};
    const Point cr = rotated(cPrime, cosP, sinP);
    return {cr.x + (from.x + to.x) / 2, cr.y + (from.y + to.y) / 2};
}

// The arc as cubic segments, three points each (first control, second control, end); none when
// the sweep cannot be computed. Radii are not zero.
std::vector<Point> arcToCurves(Point from, Point to, double rx, double ry, double angle, bool large, bool sweep)
{
    const double phi = angle * M_PI / 180.0;
    const double cosP = std::cos(phi), sinP = std::sin(phi);
    const Point centre = arcCenter(from, to, rx, ry, cosP, sinP, large, sweep);
    const auto toUnit = [&](Point p) {
        const Point r = rotated({p.x - centre.x, p.y - centre.y}, cosP, -sinP);
        return Point{r.x / rx, r.y / ry};
    };
    const auto fromUnit = [&](Point u) {
        const Point r = rotated({u.x * rx, u.y * ry}, cosP, sinP);
        return Point{r.x + centre.x, r.y + centre.y};
    };
    const Point u0 = toUnit(from), u1 = toUnit(to);
    const std::complex<double> q = std::complex<double>(u1.x, u1.y) / std::complex<double>(u0.x, u0.y);
    double sweepAngle = std::atan2(q.imag(), q.real());
    if (sweep && sweepAngle < 0)
        sweepAngle += 2 * M_PI;
    else if (!sweep && sweepAngle > 0)
        sweepAngle -= 2 * M_PI;
    std::vector<Point> points;
    if (!std::isfinite(sweepAngle))
        return points;
    const int n = 1 + static_cast<int>(std::fabs(sweepAngle) / 1.5708);
    const double delta = sweepAngle / n;
    const double k = kKappa * delta / (M_PI / 2);
    const double cosD = std::cos(delta), sinD = std::sin(delta);
    Point a = u0;
    for (int i = 1; i <= n; ++i) {
        const Point b = i == n ? u1 : rotated(a, cosD, sinD);
        points.push_back(fromUnit({a.x - k * a.y, a.y + k * a.x}));
        points.push_back(fromUnit({b.x + k * b.y, b.y - k * b.x}));
        points.push_back(fromUnit(b));
        a = b;
    }
    return points;
}

class PathParser
{
public:
    explicit PathParser(DataSource& source) : m_source(source) {}
    QVariantList run();

private:
    bool readPathNumber(double& value);
    bool flag(bool& value);
    bool numbers(double* values, int count);
    void push(char letter, std::initializer_list<Point> points);
    Point reflected(bool sameKind) const;
    bool runCommand(char letter);
    void arc(double rx, double ry, double angle, bool large, bool sweep, Point to);

    DataSource& m_source;
    QByteArray m_token;
    Point m_p, m_c, m_s;
    char m_last = 0;
    QVariantList m_out;
};

bool PathParser::readPathNumber(double& value)
{
    bool ok = false;
    const double v = m_token.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    m_token = nextPathToken(m_source);
    return true;
}

// A flag is the single character 0 or 1; flags and the number after them may run together
// ("1025" is 1, 0 and 25), so the rest of the token stays current.
bool PathParser::flag(bool& value)
{
    if (m_token.isEmpty() || (m_token.at(0) != '0' && m_token.at(0) != '1'))
        return false;
    value = m_token.at(0) == '1';
    m_token = m_token.size() == 1 ? nextPathToken(m_source) : m_token.mid(1);
    return true;
}

bool PathParser::numbers(double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!readPathNumber(values[i]))
            return false;
    }
    return true;
}

void PathParser::push(char letter, std::initializer_list<Point> points)
{
    Command command;
    command.command = letter;
    for (const Point& p : points)
        command.points.append(QPointF(p.x, p.y));
    m_out.append(QVariant::fromValue(command));
}

// The first control point of a smooth curve: the last control point mirrored about the current
// point after a curve of the same kind, else the current point itself.
Point PathParser::reflected(bool sameKind) const
{
    if (!sameKind || m_last == 0)
        return m_p;
    return {2 * m_p.x - m_c.x, 2 * m_p.y - m_c.y};
}

// One command with its numbers; false when they could not all be read.
bool PathParser::runCommand(char letter)
{
    const bool relative = letter >= 'a';
    const Point o = relative ? m_p : Point{};
    double v[7];
    switch (letter) {
    case 'M': case 'm':
        if (!numbers(v, 2))
            return false;
        m_p = m_s = {o.x + v[0], o.y + v[1]};
        push('M', {m_p});
        m_c = m_p;
        m_last = relative ? 'l' : 'L';
        return true;
    case 'L': case 'l':
        if (!numbers(v, 2))
            return false;
        m_p = {o.x + v[0], o.y + v[1]};
        break;
    case 'H': case 'h':
        if (!numbers(v, 1))
            return false;
        m_p.x = o.x + v[0];
        break;
    case 'V': case 'v':
        if (!numbers(v, 1))
            return false;
        m_p.y = o.y + v[0];
        break;
    case 'C': case 'c':
    case 'S': case 's': {
        const bool smooth = letter == 'S' || letter == 's';
        if (!numbers(v, smooth ? 4 : 6))
            return false;
        const int b = smooth ? 0 : 2;  // where the second control point starts
        const Point c1 = smooth ? reflected(std::strchr("CcSs", m_last)) : Point{o.x + v[0], o.y + v[1]};
        const Point c2{o.x + v[b], o.y + v[b + 1]};
        const Point end{o.x + v[b + 2], o.y + v[b + 3]};
        push('C', {c1, c2, end});
        m_c = c2;
        m_p = end;
        m_last = letter;
        return true;
    }
    case 'Q': case 'q':
    case 'T': case 't': {
        const bool smooth = letter == 'T' || letter == 't';
        if (!numbers(v, smooth ? 2 : 4))
            return false;
        const int b = smooth ? 0 : 2;  // where the end point starts
        const Point c1 = smooth ? reflected(std::strchr("QqTt", m_last)) : Point{o.x + v[0], o.y + v[1]};
        const Point end{o.x + v[b], o.y + v[b + 1]};
        push('Q', {c1, end});
        m_c = c1;
        m_p = end;
        m_last = letter;
        return true;
    }
    case 'A': case 'a': {
        bool large = false, sweep = false;
        if (!numbers(v, 3) || !flag(large) || !flag(sweep) || !numbers(v + 3, 2))
            return false;
        const Point end{o.x + v[3], o.y + v[4]};
        arc(v[0], v[1], v[2], large, sweep, end);
        m_p = m_c = end;
        m_last = letter;
        return true;
    }
    case 'Z': case 'z':
        m_p = m_s;
        push('Z', {m_s});
        m_last = letter;
        return true;
    default:
        return false;
    }
    push('L', {m_p});  // lines, horizontal and vertical lines
    m_c = m_p;
    m_last = letter;
    return true;
}

QVariantList PathParser::run()
{
    m_token = nextPathToken(m_source);
    while (!m_token.isEmpty()) {
        char letter = 0;
        if (isCommandLetter(m_token.at(0))) {
            letter = m_token.at(0);
            m_token = m_token.size() == 1 ? nextPathToken(m_source) : m_token.mid(1);
        }
        const bool closed = m_last == 'Z' || m_last == 'z';
        // A first token must be a command; numbers after a close have no command to repeat.
        if (letter == 0 && m_last == 0)
            ThrowFileFormatError("Read error!");
        if (letter == 0 && closed)
            break;
        const char command = letter ? letter : m_last;
        if (closed && command != 'M' && command != 'm') {
            push('M', {m_s});
            m_c = m_p;
            m_last = 'L';
        }
        // A token the command cannot use ends the data: what came before it is still drawn.
        if (!runCommand(command) && !m_token.isEmpty() && !isCommandLetter(m_token.at(0)))
            break;
    }
    return m_out;
}

// Elliptical arc from the current point to `to` as cubic curves, through the centre form.
void PathParser::arc(double rx, double ry, double angle, bool large, bool sweep, Point to)
{
    const Point from = m_p;
    if (from.x == to.x && from.y == to.y)
        return;  // no arc at all
    if (rx == 0 || ry == 0) {
        push('L', {to});  // a zero radius is a straight line
        return;
    }
    const std::vector<Point> points = arcToCurves(from, to, rx, ry, angle, large, sweep);
    for (size_t i = 0; i + 2 < points.size(); i += 3)
        m_out.append(makeCurveCommand(points[i], points[i + 1], points[i + 2]));
}
}  // namespace

QVariant SvgFileStruct::ParsePathData(const QVariant& value)
{
    SVG::CommandTypeId();
    const std::unique_ptr<DataSource> source = OpenDataSource(value);
    PathParser parser(*source);
    return parser.run();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
