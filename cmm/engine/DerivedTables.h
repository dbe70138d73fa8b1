#pragma once
// Tables computed from profiles for transforms: gamut check, soft proof and prelinearisation
// curves of precalculated links. A table that cannot be computed is left empty (not valid).
#include <QtGlobal>
#include <vector>

namespace Orvex::CMM {

class cLUT;
class cProfile;
class cXForm;

void computeGamutLUT(cLUT &table, const cProfile *first, const cProfile &second, int intent, const cProfile &lab);
void computeSoftProofLUT(cLUT &table, const cProfile &profile, int intent, const cProfile &lab);
// stages: transforms run in order on plain 16-bit words of the given channel counts
void computePrelinearization(cLUT &table, const std::vector<const cXForm *> &stages, quint32 entry, quint32 exit);

} // namespace Orvex::CMM
