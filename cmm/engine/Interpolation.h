#pragma once
// 16-bit fixed-point interpolation kernels: curve lookup and its inverse, grid interpolation for
// 1 and 3..8 inputs, and the node index used to patch a grid. Pure functions; callers guarantee the
// parameters match the tables (grids and curves have at least two entries per axis).
#include <QtGlobal>

namespace Orvex::CMM {

struct sInterpParams {
    int samples = 0;
    int nInputs = 0;
    int nOutputs = 0;
    int domain = 0;
    int opta[8] = {};
    bool tetrahedral = false;
};

void setInterpParams(sInterpParams &p, int samples, int inputs, int outputs, bool tetrahedral);

// word * domain to 16.16 fixed point; 0xFFFF * d becomes exactly d cells
inline quint32 toFixedDomain(quint32 x) { return x + (x + 0x7FFF) / 0xFFFF; }

inline int lerp16(int l, int h, int rest) { return l + int(((qint64(h - l) * rest) + 0x8000) >> 16); }

inline int curveValueFix(int domain, quint16 w, const quint16 *E)
{
    if (w == 0xFFFF || domain <= 0)
        return E[domain > 0 ? domain : 0];
    const quint32 f = toFixedDomain(quint32(w) * quint32(domain));
    const int cell = int(f >> 16), rest = int(f & 0xFFFF);
    return lerp16(E[cell], E[cell + 1], rest);
}

inline quint16 curveValue16(int domain, quint16 w, const quint16 *E)
{
    return quint16(curveValueFix(domain, w, E));
}

quint16 reverseCurveValue16(int domain, quint16 y, const quint16 *E);

using GridRoutine = void (*)(const sInterpParams &p, const quint16 *in, quint16 *out, const quint16 *grid);

// The grid routine for an input count, or nullptr (logged) when the count has none.
GridRoutine gridRoutineFor(int inputs, bool tetrahedral);
void gridLinear1(const sInterpParams &p, const quint16 *in, quint16 *out, const quint16 *grid);
void gridTrilinear3(const sInterpParams &p, const quint16 *in, quint16 *out, const quint16 *grid);
void gridTetrahedral3(const sInterpParams &p, const quint16 *in, quint16 *out, const quint16 *grid);

// Index of the first output of the node at an exact grid position, or -1.
int patchNodeIndex(const sInterpParams &p, const quint16 *w, int inputs);

} // namespace Orvex::CMM
