#pragma once
// cLUT: the engine's general pipeline between up to 16 input and 16 output 16-bit channels
// (matrices, curve sets and a grid). A plain value object: copies are deep, every setter re-chooses
// the evaluation routine, and a finished table may be evaluated by any number of threads.
#include "cmm/engine/Interpolation.h"
#include "cmm/engine/ToneCurve.h"
#include "cmm/engine/Signatures.h"

#include <array>
#include <vector>

namespace Orvex::CMM {

struct sCurveSet {
    int entries = 0;
    int domain = 0;
    std::array<sToneCurve, 16> curves;
};

class cLUT
{
public:
    enum Flags : quint32 {
        HasMatrix1 = 0x0001,
        HasInputCurves = 0x0002,
        HasGrid = 0x0004,
        HasOutputCurves = 0x0008,
        HasMatrix2 = 0x0400,
        HasCurves3 = 0x0800,
        HasMatrix3 = 0x1000,
        HasCurves4 = 0x2000,
        OutputLabV4 = 0x4000,
        InputLabV4 = 0x8000,
        InspectOnly = 0x40000000,
    };
    using EvalRoutine = void (*)(const cLUT &lut, const quint16 *in, quint16 *out);
    // Returns 0 to stop sampling.
    using Sampler = int (*)(const quint16 *in, quint16 *out, void *cargo);

    cLUT();
    cLUT(int gridPoints, int inputs, int outputs, bool tetrahedral = false);

    void swap(cLUT &other) noexcept;

    void allocGrid(int gridPoints, int inputs, int outputs);
    // which: 1 input, 2 output, 3 third set (inputs), 4 fourth set (outputs)
    void setCurves(int which, const sToneCurve *curves);
    // which: 1 first matrix; 0x400 second, 0x1000 third (with offset); fixed 15.16 values
    void setMatrix(int which, const qint32 *matrix, const qint32 *offset = nullptr);
    void setTetrahedral(bool tetrahedral);
    void setGreyFix(quint8 fix) { greyFix = fix; }
    void patchNode(const quint16 *in, const quint16 *values, int count);

    bool sample(Sampler sampler, void *cargo, quint32 sampleFlags);
    float EvalReverse(const quint16 *target, quint16 *result, const quint16 *hint) const;

    bool isValid() const { return eval != nullptr && nInputs > 0 && nOutputs > 0; }
    bool isBareGrid() const { return eval != nullptr && flags == HasGrid; }
    void evaluate(const quint16 *in, quint16 *out) const { eval(*this, in, out); }
    void chooseRoutines();

    static bool isIdentityFixed(const qint32 *m, double tolerance);
    static bool isIdentityFloat(const float *m, double tolerance);

    quint32 flags = 0;
    quint8 greyFix = 0;
    qint32 matrix1[9];
    int nInputs = 0;
    sCurveSet inCurves;
    sInterpParams gridParams;
    std::vector<quint16> grid;
    GridRoutine interp = nullptr;
    int nOutputs = 0;
    sCurveSet outCurves;
    qint32 matrix2[9];
    qint32 offset2[3] = {};
    sCurveSet curves3;
    qint32 matrix3[9];
    qint32 offset3[3] = {};
    sCurveSet curves4;
    quint32 originType = sig("mft2");
    int precision = 2;
    EvalRoutine eval = nullptr;
};

} // namespace Orvex::CMM
