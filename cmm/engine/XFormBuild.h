#pragma once
// Construction steps of cXForm beyond one input and one output profile (device links, proofing,
// black preservation, precalculation, white fix-up). Internal to the engine.
#include "cmm/engine/XForm.h"

namespace Orvex::CMM::detail {

extern const quint32 kDevice2PCS[4];
extern const quint32 kPCS2Device[4];
extern const quint32 kPreview[4];

void buildDeviceLink(cXForm &xf, const cProfile &link, const cProfile *output, const cProfile *proof);
// Returns the proofing profile that stays in use (or nullptr) and may change the output tag.
const cProfile *prepareProofing(cXForm &xf, const cProfile *proof, const cProfile &lab, quint32 &outputTag);
bool buildBlackPreservingTable(cXForm &xf, const cProfile &in, const cProfile &out, const cProfile &lab, cLUT &T);
bool precalculate(cXForm &xf, cLUT &T);
void whiteFixup(cXForm &xf, const cProfile *proof);

} // namespace Orvex::CMM::detail
