#pragma once
// PCS conversion stages between the two sides of a transform (XYZ/Lab changes, absolute
// colorimetry, black-point compensation) and the small profile queries transforms rely on.
#include "cmm/engine/Colorimetry.h"

#include <QtGlobal>

namespace Orvex::CMM {

class cProfile;
class cXForm;

struct sPCSConversion {
    using Routine = void (*)(const sPCSConversion &c, const quint16 *in, quint16 *out);
    Routine routine = nullptr;
    qint32 matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
    qint32 offset[3] = {};

    void evaluate(const quint16 *in, quint16 *out) const
    {
        if (routine)
            routine(*this, in, out);
        else
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
    }
};

namespace PCS {
enum Phase { XYZ = 0, Lab = 1, Unset = -1 };
void XYZ2XYZ(const sPCSConversion &c, const quint16 *in, quint16 *out);
void XYZ2Lab(const sPCSConversion &c, const quint16 *in, quint16 *out);
void Lab2XYZ(const sPCSConversion &c, const quint16 *in, quint16 *out);
void Lab2Lab(const sPCSConversion &c, const quint16 *in, quint16 *out);
} // namespace PCS

int pcsPhase(const cProfile &p);
bool hasMatrixShaper(const cProfile &p);
// direction 0 device to PCS, 1 PCS to device, 2 preview
bool isIntentSupported(const cProfile &p, int intent, int direction);
sMat3 adaptationMatrix(const cProfile &p);

// Absolute / compensation / plain conversion between two phases.
struct sStageSide {
    int phase;
    const cProfile *profile;
};
sPCSConversion buildConversion(bool absolute, const sStageSide &in, const sStageSide &out, bool bpc,
                               float adaptationState, const sXYZ *blackIn, const sXYZ *blackOut);

// Black point of a profile for an intent, XYZ; false when it cannot be detected.
bool detectBlackPoint(const cProfile &p, int intent, bool d50Relative, const cProfile &labProfile, sXYZ &out);

// Builds stage1 and stage2 of a transform under construction.
void buildStages(cXForm &xf, const cProfile &in, const cProfile &out, const cProfile *proof, const cProfile &lab);

} // namespace Orvex::CMM
