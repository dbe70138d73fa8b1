#pragma once
// Releasing document versions away from the editing thread.
//
// When an undo step or a whole history is dropped, its last reference may free a large amount of
// storage: a version whose plane was privatised holds a full table of tile references per written
// channel. Commit, undo and redo must not pay for that, so the undo tree hands the objects it
// drops to a low-priority worker that releases them. Objects that others still hold are only
// unreferenced on the spot.
//
// Threads: ReleaseLater may be called from any thread. Only reference-counted objects that no
// thread uses any more reach the worker; document objects have no signal connections and
// process no events, so their destruction on the worker is safe. WaitForReleases blocks until
// everything handed over so far is gone (tests and benchmarks measure memory with it).

#include "foundation/RefCounted.h"

namespace Orvex::Document::Detail {

using Releasable = RefPtr<RefCounted<MultiThreadedLocks>>;

void ReleaseLater(Releasable object);
void WaitForReleases();

} // namespace Orvex::Document::Detail
