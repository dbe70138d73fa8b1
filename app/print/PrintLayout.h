#pragma once
// The pure layout computations of printing, shared by the print job, the preview and the dialog.
// All lengths are inches.

#include "app/print/PrintParams.h"

#include <vector>

namespace Orvex::PrintLayout {

// The most sheets a poster has across or down; guards the grid against a vanishing step.
constexpr int kMaxPosterSide = 10000;

// Printable size of one sheet ("full", withGlue false) or the step from one poster sheet to the
// next ("step", withGlue true); (0, 0) for an empty printable area.
PrintSize printableStep(const tPrintParams& p, bool withGlue);
// The poster's printable extent, or with wholePaper in poster mode the extent of all its sheets.
PrintSize posterArea(const tPrintParams& p, bool wholePaper);
// The scale that printing and the preview use (exact in single precision, never negative).
double effectiveScale(const tPrintParams& p);
// The block of all copies with their frames and gaps.
PrintSize arrangementSize(const tPrintParams& p, const PrintSize& copy);
// Top-left corner of the block inside the area.
DPoint placementOrigin(const tPrintParams& p, const PrintRect& area, const PrintSize& block);
// The printable area of the sheet in inches.
PrintRect pageArea(const tPrintParams& p);
// Where copy i of a page-mode block starts (its image, inside its frame).
DPoint copyOrigin(const tPrintParams& p, const DPoint& blockOrigin, const PrintSize& copy, int i);
// Recomputes posterColumns and posterRows (and posterPages for an anchored poster).
void updatePosterGrid(tPrintParams& p);

struct PosterSheet
{
    PrintRect sheet;
    PrintRect image;
    PrintRect frame;
    PrintRect area;
};
PosterSheet posterPageGeometry(const tPrintParams& p, int column, int row, const PrintSize& full,
                               const PrintSize& step, const PrintSize& copy, const DPoint& blockOrigin,
                               bool zeroOrigin);
// The sheet's share of the printed image, from the image's top-left corner.
PrintRect posterImagePart(const tPrintParams& p, int column, int row, const PrintSize& full, const PrintSize& step,
                          const PrintSize& copy, const DPoint& blockOrigin);

// End points of the cut-mark lines around the frame, two per line.
void cutMarks(std::vector<DPoint>& lines, const PrintRect& frame, const PrintRect& area, const DPoint& gap);

PrintRect intersectRect(const PrintRect& a, const PrintRect& b);
PrintRect uniteRect(const PrintRect& a, const PrintRect& b);

// Lengths between inches and the dialog's unit (0 cm, 1 mm, 2 inches).
double toUnit(double inches, int unit);
double fromUnit(double value, int unit);
// Nearest integer, halves away from zero.
int roundHalfAway(double v);

} // namespace Orvex::PrintLayout
