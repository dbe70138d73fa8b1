/*
 * Turns the text of a transform list into a 3 by 3 matrix. applyTransformList cuts the text into
 * items, finds each item's keyword and multiplies the matrix that itemTransform makes of its
 * arguments into the caller's; transformFromList does the same from the identity. Numbers pass
 * through readNumber, which leaves its target untouched on failure, and the default values rely on
 * that. The only shared data are constants.
 */
#include "formats/svg/SvgTransformList.h"

#include <QList>

#include <cmath>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace SVG {

namespace {

constexpr double kDegree = 0.017453292519943295;

double determinant(const DAffineTransform& t)
{
    const double* a = t.m;
    return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[3] * (a[1] * a[8] - a[2] * a[7]) + a[6] * (a[1] * a[5] - a[2] * a[4]);
}

// Points are row vectors, so (1, 0) maps to (cos, sin), which is clockwise on a screen whose y
// points down.
DAffineTransform rotation(double degrees)
{
    const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
    return DAffineTransform(c, s, 0, -s, c, 0, 0, 0, 1);
}

struct Keyword
{
    const char* name;
    int length;
};

// The index is the case number in itemTransform, so the order here and the switch must change
// together.
const Keyword kKeywords[] = {{"translate", 9}, {"rotate", 6}, {"scale", 5}, {"skewX", 5}, {"skewY", 5}, {"matrix", 6}};

// The argument text after "keyword(" up to the item's first ")". White space may stand before
// the parenthesis; the item is simplified, so it is one blank at most.
QByteArray argumentText(const QByteArray& item, int keywordLength)
{
    const bool blank = item.size() > keywordLength + 1 && item.at(keywordLength) == ' ' &&
                       item.at(keywordLength + 1) == '(';
    // Skips the keyword, one blank if present, and the parenthesis: 7 for "rotate(30)", 8 for
    // "rotate (30)". A bare keyword ends before that and yields no arguments.
    const int start = keywordLength + 1 + (blank ? 1 : 0);
    if (start > item.size())
        return {};
    const int close = item.indexOf(')', start);
    return item.mid(start, close < 0 ? -1 : close - start).simplified();
}

// One item's transform; false when the item has no effect.
bool itemTransform(int keyword, const QByteArray& text, DAffineTransform& out)
{
    const QList<QByteArray> args = text.split(' ');
    double a = 0, b = 0;
    switch (keyword) {
    case 0:  // translate
        if (!readNumber(args.value(0), a))
            return false;
        // A missing or unreadable second value means no vertical shift, while scale below repeats
        // its first value instead.
        if (args.size() < 2 || !readNumber(args[1], b))
            b = 0;
        out = DAffineTransform::translation(a, b);
        return true;
    case 1: {  // rotate
        if (!readNumber(args.value(0), a))
            return false;
        double cx = 0, cy = 0;
        if (args.size() >= 3) {
            if (!readNumber(args[1], cx))
                cx = 0;
            if (!readNumber(args[2], cy))
                cy = 0;
        }
        // The last factor acts first: the centre goes to the origin, the turn happens, and the
        // centre goes back. With 90 degrees about (10, 10), the point (20, 10) lands on (10, 20).
        out = DAffineTransform::translation(cx, cy);
        out.multiply(rotation(a));
        out.multiply(DAffineTransform::translation(-cx, -cy));
        return true;
    }
    case 2:  // scale
        if (!readNumber(args.value(0), a))
            return false;
        if (args.size() < 2 || !readNumber(args[1], b))
            b = a;
        out = DAffineTransform::scaling(a, b);
        return true;
    case 3:  // skewX
    case 4:  // skewY
        // The whole argument text must be one number, so a skew with a second argument has no
        // effect.
        if (!readNumber(text, a))
            return false;
        out = DAffineTransform();
        out.m[keyword == 3 ? 3 : 1] = std::tan(a * kDegree);
        return true;
    default: {  // matrix
        if (args.size() < 6)
            return false;
        // The six values fill the first two columns; an unreadable one leaves the identity's value
        // in its slot.
        static const int slots[6] = {0, 1, 3, 4, 6, 7};
        out = DAffineTransform();
        for (int i = 0; i < 6; ++i) {
            double v;
            if (readNumber(args[i], v))
                out.m[slots[i]] = v;
        }
        return true;
    }
    }
}

}  // namespace

bool readNumber(const QByteArray& token, double& value)
{
    if (token.isEmpty())
        return false;
    for (char c : token) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return false;  // no words such as "inf" or "nan", no units
    }
    bool ok = false;
    const double v = token.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

void applyTransformList(DAffineTransform& m, const QByteArray& text)
{
    QByteArray list = text;
    // Commas must become blanks before new ones are added as item separators:
    // "translate(1,2)rotate(30)" turns into "translate(1 2),rotate(30),". The empty piece after
    // the last comma is skipped in the loop.
    list.replace(',', ' ');
    list.replace(")", "),");
    // Tests the incoming matrix alone; a zero scale within the list can still make m singular.
    if (std::fabs(determinant(m)) <= DAffineTransform::kTolerance)
        m = DAffineTransform();
    for (const QByteArray& raw : list.split(',')) {
        const QByteArray item = raw.simplified();
        if (item.isEmpty())
            continue;
        for (int k = 0; k < 6; ++k) {
            if (!item.startsWith(kKeywords[k].name))
                continue;
            DAffineTransform t;
            if (itemTransform(k, argumentText(item, kKeywords[k].length), t))
                m.multiply(t);
            break;
        }
    }
}

DAffineTransform transformFromList(const QByteArray& text)
{
    DAffineTransform m;
    applyTransformList(m, text);
    return m;
}

}  // namespace SVG
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
