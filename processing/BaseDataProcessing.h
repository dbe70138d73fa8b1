#pragma once
// The base of every element-wise kernel over channel tiles.
//
// A kernel is chosen by operation and by the sample types of its arguments (destination first),
// and run over an update area by the runner of its arity (ProcessingRunner.h). It never sees
// images or rectangles: the runner hands it pointers into 64×64 tiles, one block at a time, and
// asks it first to classify blocks whose source tiles are uniform.
//
// Classification results: -2 keep the destination, -1 one value for the whole block (computed by
// a 1×1 process call), 0 compute element by element, k ≥ 1 the block equals source k converted to
// the destination type. Block layout for process: each pointer addresses the block's first
// element in its tile, rows 64 elements apart; a block 64 elements wide comes as one row of
// 64 × height elements.
//
// Ownership: reference counted; factories hand out a RefPtr holding the first reference. A kernel
// may also live on the stack (count 0, never released).
// Threads: a kernel keeps per-block state between classify and process, so one object serves one
// run at a time; setOpacity is called before the run. Releasing is thread-safe. A run takes
// tiles on several threads only from a kernel that keeps no such state (processesTilesApart) or
// that gives each thread its own copy (copyForThread); any other kernel runs on one thread.
// Failure: kernels check nothing; factories refuse unsupported types and runners check channel
// types against argumentType before anything else.

#include "foundation/RefCounted.h"
#include "foundation/SizeT.h"

namespace Orvex::DataStorage {

class BaseDataProcessing : public RefCounted<MultiThreadedLocks>
{
public:
    using ptr_t = RefPtr<BaseDataProcessing>;

    BaseDataProcessing() = default;
    ~BaseDataProcessing() override;

    // Stores the value unchanged in `opacity`.
    virtual void setOpacity(float value);
    // Sample type of argument i (0 the destination, 1 … n the sources); 0 for any other i.
    virtual int argumentType(int i) const = 0;
    // True when the runner must classify every block, also where no source tile is uniform (the
    // kernel's no-op test, isNoOp, in the blend modes).
    virtual bool classifiesEveryTile() const;
    // True when classify and process read only what was set before the run, so that one object
    // may take tiles on several threads at once; the base answers false.
    virtual bool processesTilesApart() const;
    // A copy holding the parameters set so far, for one more thread of a run; the base gives none.
    virtual ptr_t copyForThread() const;

    // classify5 … classify1, by the number of sources. Each pointer is the uniform value of that
    // source's tile, or null. The base answers -1 when every source is uniform, else 0.
    virtual int classify(const void* u1, const void* u2, const void* u3, const void* u4, const void* u5);
    virtual int classify(const void* u1, const void* u2, const void* u3, const void* u4);
    virtual int classify(const void* u1, const void* u2, const void* u3);
    virtual int classify(const void* u1, const void* u2);
    virtual int classify(const void* u1);

    // process6 … process2, by the number of block pointers. The base versions do nothing.
    virtual void process(void* dst, const void* s1, const void* s2, const void* s3, const void* s4, const void* s5,
                         const ISize* size, int tileIndex);
    virtual void process(void* dst, const void* s1, const void* s2, const void* s3, const void* s4,
                         const ISize* size, int tileIndex);
    virtual void process(void* dst, const void* s1, const void* s2, const void* s3, const ISize* size,
                         int tileIndex);
    virtual void process(void* dst, const void* s1, const void* s2, const ISize* size, int tileIndex);
    virtual void process(void* dst, const void* s1, const ISize* size, int tileIndex);

    // True when processChannels serves several destinations of a five-argument run at once
    // (runProcessing5Channels); the base answers false.
    virtual bool handlesChannels() const;
    // n blocks at once: dst[i] from s1[i], s2, s3[i] and s4, as n process calls would give each
    // after a classify that answered 0 for every one (a state that classify leaves must then be
    // the same for all of them). Only called where handlesChannels() is true; the base does nothing.
    virtual void processChannels(int n, void* const* dst, const void* const* s1, const void* s2,
                                 const void* const* s3, const void* s4, const ISize* size, int tileIndex);
    // processChannels that also writes to unionDst what the 8-bit alpha blend's SIMD forms give for
    // (s2, s4) at `opacity` (see unionForm), the union alpha the blend computes on its way; unionDst
    // may be s2's block. False, with nothing written and the state classify left kept, where the
    // kernel does not; the base answers false.
    virtual bool processChannelsWithUnion(int n, void* const* dst, const void* const* s1, const void* s2,
                                          const void* const* s3, const void* s4, const ISize* size, int tileIndex,
                                          void* unionDst, float opacity);
    // True, with *opacity, when the next block of this kernel (after a classify that answered 0,
    // or none) takes the 8-bit alpha blend's SIMD form (s1 + s2·o) − s1·s2·o; the base answers false.
    virtual bool unionForm(float* opacity) const;
    // The block that unionForm answered for was written by another kernel's union: drops the state
    // classify left for it, as its process call would have; the base has none.
    virtual void unionWritten();

    // The parameter last given to setOpacity, unchanged.
    float opacity = 0.0f;
    // Set by callers for ink-amount channels (CMYK); only the blend modes of compositing read it.
    bool complement = false;
};

} // namespace Orvex::DataStorage
