#pragma once
// cProcessing: converts runs of interleaved pixels between two memory formats through a transform.
// cInternalProcessing is the engine's own one, with the formatters chosen once from the
// transform's format codes. Process keeps its working pixels on the caller's stack, so several
// threads may convert rows through one object at once.
#include "cmm/engine/Formatters.h"
#include "cmm/engine/XForm.h"

#include <memory>
#include <mutex>

#include "foundation/RefCounted.h"

namespace Orvex::CMM {

struct sRowState;

class cProcessing : public RefCounted<MultiThreadedLocks>
{
public:
    using ptr_t = RefPtr<cProcessing>;
    explicit cProcessing(cXForm::ptr_t xform) : m_xform(std::move(xform)) {}
    virtual ~cProcessing() = default;
    // A count of 0 or less converts nothing.
    virtual void Process(const void *source, void *destination, int count) const = 0;

    const cXForm::ptr_t &xform() const { return m_xform; }
    const cXForm *secondXForm = nullptr; // not owned

protected:
    cXForm::ptr_t m_xform;
};

class cInternalProcessing : public cProcessing
{
public:
    explicit cInternalProcessing(cXForm::ptr_t xform);
    ~cInternalProcessing() override;
    // Usable when the transform is valid and both formatters exist.
    bool isValid() const;
    void Process(const void *source, void *destination, int count) const override;
    // The formatter / pixel routine / formatter loop without specialised rows (tests compare both).
    void processGeneric(const void *source, void *destination, unsigned count) const;
    // Builds the specialised rows if the shape has them (they are built on the first long run).
    bool usesSpecialisedRows() const;

    using RowRoutine = void (*)(const cInternalProcessing &p, const quint8 *src, quint8 *dst, unsigned count);

private:
    friend struct sRowKernels;
    quint32 m_inFormat, m_outFormat;
    InputFormatter m_in;
    OutputFormatter m_out;
    RowRoutine m_row = nullptr;
    // Specialised rows carry tables worth building only for long runs (a single colour value
    // goes through the generic loop); built once, on first use, by whichever thread gets there.
    mutable std::once_flag m_fastOnce;
    mutable std::unique_ptr<sRowState> m_fast;
    const sRowState *fastRows() const;
};

} // namespace Orvex::CMM
