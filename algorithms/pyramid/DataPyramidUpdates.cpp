// Updates of a pyramid from planes and other pyramids, wholesale replacement, current-level
// switches, and the signals that publish them.

#include "algorithms/pyramid/DataPyramid.h"

#include "algorithms/pyramid/ChannelDifference.h"
#include "algorithms/pyramid/detail/DataPyramidSupport.h"

#include <cstdint>
#include <mutex>

namespace Orvex {
namespace DataStorage {

using namespace PyramidDetail;

namespace {

// Advanced by the owner threads only, which never emit at the same time for one pyramid.
int32_t transactionCounter = 0;

// The one type of the plane's level ids, 0 when they differ or there are none.
ChannelType commonTypeOf(const PixelPlane& plane)
{
    const PixelFormat f = plane.pixelFormat(LevelIds);
    ChannelType t = 0;
    for (int i = 0; i < f.count(); ++i) {
        if (t == 0)
            t = f.type(i);
        else if (t != f.type(i))
            return 0;
    }
    return t;
}

}  // namespace

// The step is made in unsigned arithmetic because overflowing a signed int is undefined:
// 2147483647 is followed by -2147483648, and -1 by 1 rather than 0.
int DataPyramid::nextTransaction()
{
    // Wraps from the largest int to the smallest and skips 0.
    int32_t t = int32_t(uint32_t(transactionCounter) + 1u);
    if (t == 0)
        t = 1;
    transactionCounter = t;
    return t;
}

int DataPyramid::lastTransaction()
{
    return transactionCounter;
}

void DataPyramid::setLastTransaction(int value)
{
    transactionCounter = value;
}

void DataPyramid::publish(Signal s, int transaction)
{
    switch (s) {
    case Signal::Recreated: emit Recreated(transaction); break;
    case Signal::Updated: emit Updated(transaction); break;
    case Signal::PaletteChanged: emit PaletteChanged(transaction); break;
    case Signal::ProfileChanged: emit ProfileChanged(transaction); break;
    }
    // The regions are cleared after the emission so that directly connected slots can still read
    // what changed. Every kind of signal consumes them, and anything a slot adds to them while it
    // runs is dropped as well.
    pendingRegion_.clear();
    changedRegion_.clear();
}

void DataPyramid::flushUpdates()
{
    // Only the pending region decides: an area recorded in the changed region alone raises no
    // signal.
    if (!pendingRegion_.isEmpty())
        publish(Signal::Updated);
}

// Ends an update with at most one signal. A changed profile outranks a changed palette, and that
// outranks a plain Updated; since publish() clears the regions, the winning signal also stands for
// the pending area. Profiles are compared by address, so an equal profile in another object counts
// as a change.
void DataPyramid::settlePaletteAndProfile(const DataPalette::ptr_t& palette, const ProfilePtr& profile)
{
    if (profile_.get() != profile.get()) {
        profile_ = profile;
        palette_ = palette;
        publish(Signal::ProfileChanged);
        return;
    }
    if (palette_ && palette_.get() != palette.get()) {
        if (!palette) {
            palette_.reset();
            publish(Signal::PaletteChanged);
            return;
        }
        if (!palettesEqual(*palette_, *palette)) {
            palette_ = palette;
            publish(Signal::PaletteChanged);
            return;
        }
        // Equal colours in another object: keep ours, so listeners need not re-colour.
    }
    flushUpdates();
}

// Takes over whole channels for the current level; the region only says which part of them to
// invalidate, so it has to cover every sample that differs. Channels that the pyramid lacks are
// ignored.
void DataPyramid::updateFromPlane(const PixelPlane& plane, const RectRegion& region)
{
    if (levels_.empty())
        return;
    Level& L = current();
    bool first = true;
    for (ChannelIdIterator it(level0Mask()); !it.atEnd(); ++it) {
        const ChannelId id = *it;
        DataChannel::ptr_t c(plane.channel(id));
        // A channel that does not fit the level would break its tile walks; keep ours instead.
        if (!c || c->size() != L.size() || c->type() != L.channelType(id))
            continue;
        {
            // The lock covers the pointer exchange alone. Afterwards c holds the old channel,
            // which is let go outside the lock so that freeing it does not hold up readers.
            Exclusive lock(L.lock_);
            L.channels_[id].swap(c);
        }
        c.reset();
        if (first) {
            for (const IRect& r : region)
                L.invalidate(r, id);
            first = false;
        }
    }
    settlePaletteAndProfile(plane.palette(), plane.profile());
}

void DataPyramid::updateFromPyramid(const DataPyramid& source, const RectRegion& region)
{
    if (&source == this || levels_.empty() || currentLevel_ >= source.levelCount())
        return;
    Level& L = current();
    const Level& S = source.levels_[size_t(currentLevel_)];
    if (S.size() != L.size())
        return;
    bool first = true;
    for (ChannelIdIterator it(level0Mask()); !it.atEnd(); ++it) {
        const ChannelId id = *it;
        if (!S.hasChannel(id) || S.channelType(id) != L.channelType(id))
            continue;
        // The source derives its tiles on demand, so they are brought up to date before its
        // channel is taken; otherwise stale tiles would come along.
        for (const IRect& r : region)
            S.validate(r.intersected(S.rect()), id);
        DataChannel::ptr_t old;
        {
            Exclusive mine(L.lock_);
            Shared theirs(S.lock_);
            old = L.channels_[id];
            L.channels_[id] = S.channels_[id];
        }
        old.reset();
        if (first) {
            for (const IRect& r : region)
                L.invalidate(r, id);
            first = false;
        }
    }
    settlePaletteAndProfile(source.palette_, source.profile_);
}

// Copies the given channel into the current level. A false result means nothing was changed: there
// are no levels, the id lies outside 1 to SlotCount - 1, or the channel is missing here or differs
// in size or type.
bool DataPyramid::replaceChannel(ChannelId id, const DataChannel& channel, const RectRegion& region)
{
    if (levels_.empty() || id < 1 || id >= SlotCount)
        return false;
    Level& L = current();
    if (!L.hasChannel(id) || channel.size() != L.size() || channel.type() != L.channelType(id))
        return false;
    // A small replacement on level 0 marks changed only the samples that differ: a pen that hands
    // over its whole channel for a dab's tiles has the view redraw the dab alone.
    const bool compare = currentLevel_ == 0 && L.channels_[id] && pixelCount(region) <= kComparedPixels;
    RectRegion kept, differing;
    if (compare) {
        kept = changedRegion_;
        for (const IRect& r : region) {
            // Has to run before the exchange below, while the level still holds the old samples.
            const IRect b = differenceBounds(*L.channels_[id], channel, r);
            if (!b.isEmpty())
                differing.add(b);
        }
    }
    DataChannel::ptr_t copy(new DataChannel(channel));
    {
        Exclusive lock(L.lock_);
        L.channels_[id].swap(copy);
    }
    copy.reset();
    for (const IRect& r : region)
        L.invalidate(r, id);
    if (compare) {
        // The invalidation above may have added whole rectangles to the changed region. Restoring
        // the saved one and uniting the differing bounds narrows it, while the pending region
        // stays as it is.
        changedRegion_ = std::move(kept);
        changedRegion_.unite(differing);
    }
    flushUpdates();
    return true;
}

// Expects n to be a valid index. The old master gets its valid words reset because it is now a
// derived level; the new master drops its own, since its samples are the source and are not
// derived.
void DataPyramid::makeCurrent(int n)
{
    levels_[size_t(currentLevel_)].resetValidWords();
    currentLevel_ = n;
    levels_[size_t(n)].validWords_.clear();
}

// Does not bring level n up to date first; setPlane() and assign() fill it right afterwards.
void DataPyramid::switchCurrentTo(int n)
{
    if (n == currentLevel_)
        return;
    // Tiles derived from the old master are not derived from the new one, and an invalidation at
    // the new master stops where it meets its own dirty area: every other level starts over.
    const std::lock_guard<std::recursive_mutex> guard(derivation_);
    for (Level& l : levels_) {
        if (l.index_ == n)
            continue;
        l.resetValidWords();
        l.dirtyRegion_.add(l.rect());
    }
    makeCurrent(n);
}

void DataPyramid::setPendingToLevel0()
{
    if (levels_.empty()) {
        pendingRegion_.clear();
        changedRegion_.clear();
    } else {
        pendingRegion_.setRect(levels_[0].rect());
        changedRegion_.setRect(levels_[0].rect());
    }
}

void DataPyramid::setPlane(const PixelPlane& plane)
{
    const ISize S = normalised(plane.size());
    const unsigned mask = level0Mask();
    const bool compatible = !levels_.empty() && levels_[0].size() == S && level0Type() == commonTypeOf(plane) &&
                            mask == plane.channelMask(LevelIds) && bool(palette_) == bool(plane.palette());
    if (!compatible) {
        DataPyramid rebuilt(plane);
        swap(rebuilt);
        return;
    }
    Level& level0 = levels_[0];
    RectRegion R;
    if (profile_.get() == plane.profile().get()) {
        // Level 0 can be out of date in its dirty area while another level is the master, so that
        // area counts as changed whatever the tile comparison finds.
        R = level0.dirtyRegion_;
        // Has to end with this block: updateFromPlane() takes the same lock exclusively.
        Shared lock(level0.lock_);
        for (ChannelIdIterator it(mask); !it.atEnd(); ++it)
            if (const DataChannel* c = plane.channel(*it))
                level0.channels_[*it]->diffTiles(*c, R);
    } else {
        R.setRect(level0.rect());
    }
    pendingRegion_.unite(R);
    changedRegion_.unite(R);
    // Comes before the update because updateFromPlane() writes to whatever level is current.
    switchCurrentTo(0);
    updateFromPlane(plane, R);
}

void DataPyramid::assign(const DataPyramid& source)
{
    if (&source == this)
        return;
    const ISize mine = levels_.empty() ? ISize(64, 64) : levels_[0].size();
    const ISize theirs = source.levels_.empty() ? ISize(64, 64) : source.levels_[0].size();
    // Without levels on either side there is nothing to share: rebuild.
    const bool compatible = !levels_.empty() && !source.levels_.empty() && mine == theirs &&
                            levelCount() == source.levelCount() && level0Type() == source.level0Type() &&
                            level0Mask() == source.level0Mask() && bool(palette_) == bool(source.palette_);
    if (!compatible) {
        DataPyramid copy(source);
        swap(copy);
        return;
    }
    const int L = source.currentLevel_;
    Level& mineL = levels_[size_t(L)];
    const Level& theirsL = source.levels_[size_t(L)];
    RectRegion R;
    if (L != 0) {
        // The source's master data sits on a coarser or finer level: take that level as ours and
        // re-derive everything else from it.
        for (Level& l : levels_) {
            l.dirtyRegion_.add(l.rect());
            // The current level is passed over: if it stops being the master, switchCurrentTo()
            // resets its words.
            if (l.index_ != currentLevel_)
                l.resetValidWords();
        }
        switchCurrentTo(L);
        // R is in pixels of level L, so it is not united with the pending region; the whole of
        // level 0 is marked instead.
        R.setRect(mineL.rect());
        setPendingToLevel0();
    } else {
        // Another filter mode makes the derived levels differ even where level 0 is equal, so
        // everything then counts as changed.
        if (profile_.get() == source.profile_.get() && filterMode_ == source.filterMode_) {
            R = mineL.dirtyRegion_;
            Shared a(mineL.lock_);
            Shared b(theirsL.lock_);
            for (ChannelIdIterator it(level0Mask()); !it.atEnd(); ++it)
                if (mineL.channels_[*it] && theirsL.channels_[*it])
                    mineL.channels_[*it]->diffTiles(*theirsL.channels_[*it], R);
        } else {
            R.setRect(mineL.rect());
        }
        pendingRegion_.unite(R);
        changedRegion_.unite(R);
        switchCurrentTo(0);
    }
    filterMode_ = source.filterMode_;
    updateFromPyramid(source, R);
}

// Exchanges the contents and tells the listeners of both pyramids with one shared transaction
// number, so that the two signals can be recognised as one event. Swapping with itself still
// announces Recreated, once.
void DataPyramid::swap(DataPyramid& other)
{
    if (&other != this) {
        std::swap(currentLevel_, other.currentLevel_);
        levels_.swap(other.levels_);
        palette_.swap(other.palette_);
        std::swap(profile_, other.profile_);
        std::swap(filterMode_, other.filterMode_);
        repoint();
        other.repoint();
    }
    const int t = nextTransaction();
    setPendingToLevel0();
    publish(Signal::Recreated, t);
    if (&other != this) {
        other.setPendingToLevel0();
        other.publish(Signal::Recreated, t);
    }
}

void DataPyramid::resize(const ISize& requested)
{
    const ISize size = normalised(requested);
    if (levels_.empty()) {
        DataPyramid rebuilt(channelBit(ChannelIds::Alpha), ChannelU8, size, profile_);
        swap(rebuilt);
        return;
    }
    if (levels_[0].size() == size)
        return;
    if (palette_) {
        DataPyramid rebuilt(palette_, size, profile_);
        swap(rebuilt);
    } else {
        DataPyramid rebuilt(level0Mask(), level0Type(), size, profile_);
        swap(rebuilt);
    }
}

void DataPyramid::setProfile(const ProfilePtr& profile)
{
    if (profile_.get() == profile.get())
        return;
    profile_ = profile;
    publish(Signal::ProfileChanged);
}

void DataPyramid::setCurrentLevel(int n, bool keepContent)
{
    if (n == currentLevel_ || n < 0 || n >= levelCount())
        return;
    uint32_t carried = 0;
    // The target is completed for every channel before it becomes the master, because a master is
    // not derived from anything afterwards.
    if (keepContent) {
        Level& target = levels_[size_t(n)];
        for (ChannelIdIterator it(level0Mask()); !it.atEnd(); ++it) {
            target.validate(target.rect(), *it);
            carried |= channelBit(*it);
        }
    }
    Level& old = levels_[size_t(currentLevel_)];
    makeCurrent(n);
    if (keepContent) {
        // makeCurrent() reset the old master's valid words, yet its tiles match the new master.
        // Giving each word the bits of all carried channels saves deriving them again.
        old.validWords_.assign(old.validWords_.size(), carried);
    } else {
        for (Level& l : levels_) {
            l.dirtyRegion_.add(l.rect());
            if (l.index_ != n)
                l.resetValidWords();
        }
    }
    // No signal is sent here; the areas wait for the next publish() or flushUpdates().
    setPendingToLevel0();
}

}  // namespace DataStorage
}  // namespace Orvex
