#pragma once
// cXForm: a colour transform between profiles on 16-bit working pixels. Built once by
// CreateTransform / CreateFromList, then immutable and shared by reference count; any number of
// threads may run its pixel routine at once (all intermediate values live on the caller's stack).
// A transform whose pixelRoutine is empty is invalid; every user tests it. Construction never
// throws: refused input is logged as critical on "lib.cmm".
#include "cmm/engine/LUT.h"
#include "cmm/engine/MatShaper.h"
#include "cmm/engine/PCSStages.h"

#include "foundation/RefCounted.h"

#include <vector>

namespace Orvex::CMM {

class cProfile;

class cXForm : public RefCounted<MultiThreadedLocks>
{
public:
    using ptr_t = RefPtr<cXForm>;
    using PixelRoutine = void (*)(const cXForm &xf, const quint16 *in, quint16 *out);

    enum Flags : quint32 {
        GamutCheck = 0x0001,
        SoftProofing = 0x0002,
        BlackPointCompensation = 0x0004,
        PreserveBlackInk = 0x0008,
        PreserveBlackPlane = 0x0010,
        MatrixInput = 0x0020,
        MatrixOutput = 0x0040,
        NoPrecalc = 0x0080,
        HighResPrecalc = 0x0100,
        LowResPrecalc = 0x0200,
        NoWhiteOnWhiteFixup = 0x0400,
        NoPrelinearization = 0x0800,
    };

    cXForm();
    cXForm(const cXForm &other);
    cXForm &operator=(const cXForm &) = delete;
    virtual ~cXForm();
    void Swap(cXForm &other) noexcept;

    bool isValid() const { return pixelRoutine != nullptr; }
    void SelectPixelRoutine();

    static ptr_t CreateFromList(const std::vector<const cProfile *> &profiles, quint32 inputFormat,
                                quint32 outputFormat, int intent, quint32 flags);

    // pixel routines
    static void NormalPixel(const cXForm &xf, const quint16 *in, quint16 *out);
    static void GamutCheckPixel(const cXForm &xf, const quint16 *in, quint16 *out);
    static void LinkPixel(const cXForm &xf, const quint16 *in, quint16 *out);
    static void LinkTrilinearPixel(const cXForm &xf, const quint16 *in, quint16 *out);
    static void LinkTetrahedralPixel(const cXForm &xf, const quint16 *in, quint16 *out);
    static void SmeltedPixel(const cXForm &xf, const quint16 *in, quint16 *out);

    quint32 flags = 0;
    quint32 inputFormat = 0, outputFormat = 0;
    bool inputV4 = false, outputV4 = false;
    qint32 intent = -1, proofIntent = -1;
    quint16 outputWhite[4] = {};
    quint32 entryColorSpace = 0xFFFFFFFFu, exitColorSpace = 0xFFFFFFFFu;
    PixelRoutine pixelRoutine = nullptr;
    PixelRoutine fromDevice = nullptr;
    sPCSConversion stage1, stage2;
    PixelRoutine toDevice = nullptr;
    cLUT device2PCS, pcs2Device, gamut, preview, deviceLink, gamutCheck;
    sMatShaper inMatShaper, outMatShaper, smeltMatShaper;
    qint32 phase1 = -1, phase2 = -1, phase3 = -1;
    float adaptationState = 0;
};

// Builds a transform; never null, invalid (empty pixel routine) on refusal.
cXForm::ptr_t CreateTransform(const cProfile *input, quint32 inputFormat, const cProfile *output,
                              quint32 outputFormat, int intent, quint32 flags, const cProfile *proof = nullptr,
                              int proofIntent = 1);

// Grid points per axis of a precalculated link.
int ReasonableGridPoints(quint32 colorSpace, quint32 flags);

// Runs one pixel of plain 16-bit words (channel counts of the two colour spaces) through a
// transform the way its sampling formats do: a grey input word is repeated into slots 0..2.
void evalPlain16(const cXForm &xf, const quint16 *in, int inChannels, quint16 *out, int outChannels);

float processAdaptationState();

} // namespace Orvex::CMM
