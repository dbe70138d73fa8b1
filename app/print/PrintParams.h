#pragma once
// The print layout: how the document goes onto paper. Lengths are inches unless a name says
// otherwise; device rectangles are printer pixels at dpi with exclusive right and bottom. A plain
// value: the print filter holds one, the placement tool a copy.

#include "cmm/manager/ColorExchange.h"
#include "foundation/PointT.h"
#include "foundation/RectT.h"

#include <QColor>

namespace Orvex {

struct PrintSize
{
    double w = 0.0;
    double h = 0.0;
    bool operator==(const PrintSize& o) const { return w == o.w && h == o.h; }
};

// Rectangle of doubles (x1, y1, x2, y2); empty when x1 >= x2 or y1 >= y2.
struct PrintRect
{
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    bool isEmpty() const { return !(x1 < x2) || !(y1 < y2); }
    double width() const { return x2 - x1; }
    double height() const { return y2 - y1; }
    bool operator==(const PrintRect& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};

struct tPrintParams
{
    enum moveMode {
        Free = 0,
        Fit = 1,
        TopLeft = 2,
        TopCenter = 3,
        TopRight = 4,
        MiddleLeft = 5,
        Center = 6,
        MiddleRight = 7,
        BottomLeft = 8,
        BottomCenter = 9,
        BottomRight = 10
    };
    enum { Page = 0, Poster = 1 };

    int printMode = Page;
    moveMode placement = Center;
    // Until a printer is known: a 210 x 270 mm sheet, its dots a tenth of a millimetre each.
    IRect pageRect{0, 0, 2100, 2700};
    IRect paperRect{0, 0, 2100, 2700};
    IRect defaultPageRect{0, 0, 2100, 2700};
    int dpi = 254;
    int pageSize = 0;
    int orientation = 0;
    double scale = 1.0;
    DPoint offset{0.0, 0.0};
    bool hasFrame = false;
    DataStorage::ColorExchange frameColor{QColor(Qt::black)};
    double frameSize = 0.1968503937007874;
    DataStorage::ColorExchange bgrColor{QColor(Qt::white)};
    int arrNum = 1;
    int arrHor = 1;
    int arrVer = 1;
    double arrSpace = 0.0;
    PrintSize imageSize;
    bool hasGlue = false;
    double glueSize = 0.7874015748031497;
    int posterPages = 1;
    int posterColumns = 1;
    int posterRows = 1;
    bool isCutLines = false;
    bool isPageNum = false;

    bool isPoster() const { return printMode == Poster; }
    double frameWidth() const { return hasFrame ? frameSize : 0.0; }
    bool whiteBackground() const;
};

} // namespace Orvex
