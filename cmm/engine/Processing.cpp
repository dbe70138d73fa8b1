/*
 * Converts runs of interleaved pixels by unpacking each into 16-bit working values, running the
 * transform's pixel routine and packing the result. The constructor sets the row routine only for
 * a usable object, so Process on an invalid one does nothing. Short runs take the generic loop,
 * while long ones first ask for specialised rows.
 */
#include "cmm/engine/Processing.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/RowKernels.h"

#include "simd/SimdLevel.h"

namespace Orvex::CMM {

struct sRowKernels {
    static void generic(const cInternalProcessing &p, const quint8 *src, quint8 *dst, unsigned count)
    {
        const cXForm &xf = *p.m_xform;
        const cColorFormat fi(p.m_inFormat), fo(p.m_outFormat);
        // Colour takes at least three slots, so extra channels start at slot 3 even for gray.
        const int n = std::max(3, fi.colorChannels());
        const int ei = fi.extraChannels(), eo = fo.extraChannels(), co = fo.colorChannels();
        const int outExtraAt = std::max(3, co);
        quint16 w[32] = {};
        quint16 *wi = w, *wo = w + 16;
        // Extra channels the input lacks are preset to full scale, once for the whole run: RGB to
        // RGBA has n = 3, ei = 0, eo = 1, so wi[3] = 0xFFFF becomes the output alpha.
        for (int k = n + ei; k < n + std::max(ei, eo) && k < 16; ++k)
            wi[k] = 0xFFFF;
        const int nIn = fi.colorChannels() + ei, nOut = co + eo;
        for (unsigned i = 0; i < count; ++i) {
            src = p.m_in(src, wi, nIn);
            xf.pixelRoutine(xf, wi, wo);
            for (int e = 0; e < eo; ++e)
                wo[outExtraAt + e] = wi[n + e];
            dst = p.m_out(wo, dst, nOut);
        }
    }
    static void dispatch(const cInternalProcessing &p, const quint8 *src, quint8 *dst, unsigned count)
    {
        if (count >= kFastMinimum)
            if (const sRowState *fast = p.fastRows()) {
                fast->run(src, dst, count);
                return;
            }
        generic(p, src, dst, count);
    }
    // below this many pixels the generic loop is cheaper than building the tables
    static constexpr unsigned kFastMinimum = 2048;
};

cInternalProcessing::cInternalProcessing(cXForm::ptr_t xform)
    : cProcessing(std::move(xform)), m_inFormat(m_xform ? m_xform->inputFormat : 0),
      m_outFormat(m_xform ? m_xform->outputFormat : 0), m_in(inputFormatter(m_inFormat)),
      m_out(outputFormatter(m_outFormat))
{
    if (isValid())
        m_row = sRowKernels::dispatch;
}

const sRowState *cInternalProcessing::fastRows() const
{
    // A null result is remembered as well, so a shape without specialised rows is looked up once
    // and then goes straight to the generic loop.
    std::call_once(m_fastOnce, [this] { m_fast = chooseRowKernel(*m_xform, m_inFormat, m_outFormat, DataStorage::simdLevel()); });
    return m_fast.get();
}

bool cInternalProcessing::usesSpecialisedRows() const { return isValid() && fastRows() != nullptr; }

// Defined here because the header only forward-declares sRowState, and unique_ptr needs the
// complete type to delete it.
cInternalProcessing::~cInternalProcessing() = default;

void cInternalProcessing::processGeneric(const void *source, void *destination, unsigned count) const
{
    if (isValid() && count)
        sRowKernels::generic(*this, static_cast<const quint8 *>(source), static_cast<quint8 *>(destination), count);
}

bool cInternalProcessing::isValid() const { return m_xform && m_xform->isValid() && m_in && m_out; }

void cInternalProcessing::Process(const void *source, void *destination, int count) const
{
    if (!m_row || count <= 0)
        return;
    m_row(*this, static_cast<const quint8 *>(source), static_cast<quint8 *>(destination), unsigned(count));
}

} // namespace Orvex::CMM
