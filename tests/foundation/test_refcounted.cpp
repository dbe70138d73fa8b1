/*
 * Checks intrusive reference counting with RefCounted and RefPtr, and the number Tagged gives to
 * an object. An object starts with a count of 0, gains one for a holder, and is deleted when the
 * last holder lets go; the helper classes make that visible by reporting from their destructors.
 * The tests cover a class that is only declared, null handles, self-assignment, moves, conversion
 * to a base and copying. Two threaded tests check that deletion happens once and that tags are
 * distinct.
 */
#include "foundation/RefCounted.h"
#include "foundation/Tagged.h"

#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <set>
#include <thread>
#include <vector>

using Orvex::MultiThreadedLocks;
using Orvex::RefCounted;
using Orvex::RefPtr;
using Orvex::Tagged;

namespace {

// The destructor adds one to an outside counter, which must outlive the object. Copying or
// assigning a Counted copies the pointer too, so copies report to the same counter.
struct Counted : RefCounted<MultiThreadedLocks>, Tagged
{
    explicit Counted(std::atomic<int>* deletions = nullptr) : deletions(deletions) {}
    ~Counted() override
    {
        if (deletions)
            deletions->fetch_add(1);
    }
    std::atomic<int>* deletions;
};

// The usual layout of document objects: QObject first, the count behind it.
struct Scripted : QObject, RefCounted<MultiThreadedLocks>, Tagged
{
    explicit Scripted(std::atomic<int>* deletions) : deletions(deletions) {}
    ~Scripted() override { deletions->fetch_add(1); }
    std::atomic<int>* deletions;
};

} // namespace

// A class its holders see only declared, as storage sees the colour profile: RefPtr counts
// through the overloads beside the declaration.
namespace opaque {

class Held;
void refPtrAddRef(const Held* p) noexcept;
void refPtrRelease(const Held* p) noexcept;
// A plain int, so the hooks may only be used from one thread.
int hookCalls = 0;

// Written where Held is only declared: copies, moves and drops references.
int holdAndDrop(const RefPtr<Held>& p)
{
    RefPtr<Held> a = p;
    RefPtr<Held> b(std::move(a));
    RefPtr<Held> c;
    c = b;
    b.reset();
    return c ? 1 : 0;
}

class Held : public RefCounted<MultiThreadedLocks>
{
public:
    explicit Held(bool* deleted) : deleted_(deleted) {}
    ~Held() override { *deleted_ = true; }

private:
    bool* deleted_;
};

void refPtrAddRef(const Held* p) noexcept
{
    ++hookCalls;
    p->addRef();
}

void refPtrRelease(const Held* p) noexcept
{
    ++hookCalls;
    p->releaseRef();
}

} // namespace opaque

TEST(RefCounted, DeclaredClassCountsThroughItsOverloads)
{
    bool deleted = false;
    {
        // Held is complete here, yet RefPtr still goes through the overloads. The counter is
        // cleared afterwards so that only the calls made inside holdAndDrop are counted.
        RefPtr<opaque::Held> p(new opaque::Held(&deleted));  // 1 call
        opaque::hookCalls = 0;
        EXPECT_EQ(opaque::holdAndDrop(p), 1);
        // a: +1; the move takes it over; c = b: +1; b.reset(): -1; leaving: c -1
        EXPECT_EQ(opaque::hookCalls, 4);
        EXPECT_EQ(p->refCount(), 1);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

TEST(RefCounted, LifetimeOfOneHolder)
{
    std::atomic<int> deletions{0};
    Counted* raw = new Counted(&deletions);
    // Nothing owns the object until the first RefPtr takes it; from then on raw is only valid
    // while a holder remains.
    EXPECT_EQ(raw->refCount(), 0);
    {
        RefPtr<Counted> p(raw);
        EXPECT_EQ(raw->refCount(), 1);
        EXPECT_FALSE(raw->isShared());
        RefPtr<Counted> q = p;
        EXPECT_TRUE(raw->isShared());
        q.reset();
        EXPECT_FALSE(q);
        EXPECT_EQ(raw->refCount(), 1);
        EXPECT_EQ(deletions.load(), 0);
    }
    EXPECT_EQ(deletions.load(), 1);
}

TEST(RefCounted, NullPointersAndReleaseClears)
{
    RefPtr<Counted> null;
    null.reset();
    EXPECT_FALSE(null);
    Counted* rawNull = nullptr;
    // The static release takes the pointer by reference, accepts null and sets the caller's
    // variable to null.
    RefCounted<>::release(rawNull);
    EXPECT_EQ(rawNull, nullptr);

    std::atomic<int> deletions{0};
    Counted* raw = new Counted(&deletions);
    raw->addRef();
    raw->addRef();
    // The two references belong to raw and handle. Releasing through handle leaves a count of 1,
    // so raw is still valid for the second release, which deletes.
    Counted* handle = raw;
    RefCounted<>::release(handle);  // pointer cleared though the object lives on
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(deletions.load(), 0);
    RefCounted<>::release(raw);
    EXPECT_EQ(deletions.load(), 1);
}

TEST(RefCounted, SelfAssignmentAndMoves)
{
    std::atomic<int> deletions{0};
    RefPtr<Counted> p(new Counted(&deletions));
    RefPtr<Counted>& alias = p;
    // With a count of 1, an assignment that dropped the old reference first would delete the
    // object it is about to keep.
    p = alias;
    p = p.get();  // raw self-assignment: reference added before the old one is dropped
    EXPECT_EQ(deletions.load(), 0);
    EXPECT_EQ(p->refCount(), 1);

    RefPtr<Counted> moved = std::move(p);
    EXPECT_FALSE(p);
    EXPECT_EQ(moved->refCount(), 1);
    RefPtr<RefCounted<>> base = moved;  // conversion to the base shares the count
    EXPECT_EQ(moved->refCount(), 2);
    moved = nullptr;
    EXPECT_EQ(deletions.load(), 0);
    // The last reference goes through the base type, so the derived destructor runs only because
    // the base destructor is virtual.
    base.reset();
    EXPECT_EQ(deletions.load(), 1);
}

TEST(RefCounted, CountBehindQObjectBase)
{
    std::atomic<int> deletions{0};
    {
        RefPtr<Scripted> p(new Scripted(&deletions));
        RefPtr<Scripted> q = p;
        // RefCounted is the second base, so the cast adjusts the address; the count must be the
        // same one that p and q share.
        EXPECT_EQ(static_cast<RefCounted<>*>(p.get())->refCount(), 2);
    }
    EXPECT_EQ(deletions.load(), 1);
}

TEST(RefCounted, CopyStartsUnheldWithFreshTag)
{
    std::atomic<int> deletions{0};
    RefPtr<Counted> original(new Counted(&deletions));
    RefPtr<Counted> second = original;
    ASSERT_EQ(original->refCount(), 2);
    // The copy gets a count of its own, starting at 0, and lives on the stack, so it must not be
    // handed to a RefPtr, which would delete it.
    Counted copy(*original);
    EXPECT_EQ(copy.refCount(), 0);
    EXPECT_EQ(copy.tag(), Tagged::lastTag());
    EXPECT_GT(copy.tag(), original->tag());
    Counted another;
    EXPECT_EQ(another.tag(), copy.tag() + 1);
    // Assignment copies the deletions pointer but neither the count nor the tag, as both belong to
    // the object rather than its contents.
    another = copy;  // assignment keeps the object's own tag and count
    EXPECT_EQ(another.tag(), copy.tag() + 1);
    EXPECT_EQ(another.refCount(), 0);
}

TEST(RefCounted, ConcurrentReleaseDeletesOnce)
{
    constexpr int kRounds = 2000;
    std::atomic<int> deletions{0};
    for (int round = 0; round < kRounds; ++round) {
        RefPtr<Counted> a(new Counted(&deletions));
        RefPtr<Counted> b = a;
        // Both threads wait until the counter reaches 2, so their releases start close together
        // and race for the last reference.
        std::atomic<int> go{0};
        std::thread t1([&] {
            RefPtr<Counted> local = std::move(a);
            go.fetch_add(1);
            while (go.load() < 2) {}
            local.reset();
        });
        std::thread t2([&] {
            RefPtr<Counted> local = std::move(b);
            go.fetch_add(1);
            while (go.load() < 2) {}
            // copy and drop while the other thread releases
            RefPtr<Counted> extra = local;
            // While local still holds a reference, dropping extra cannot bring the count to 0.
            extra.reset();
            local.reset();
        });
        t1.join();
        t2.join();
        // Checked after both joins: a missing deletion or a second one in this round would shift
        // the running total.
        ASSERT_EQ(deletions.load(), round + 1);
    }
}

TEST(Tagged, DistinctAcrossThreads)
{
    constexpr int kThreads = 8, kPerThread = 5000;
    // The outer vector is sized in advance and a thread appends only to its own entry, so no lock
    // is needed.
    std::vector<std::vector<int32_t>> tags(kThreads);
    std::vector<std::thread> threads;
    const int32_t before = Tagged::lastTag();
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                tags[t].push_back(Tagged().tag());
        });
    for (auto& t : threads)
        t.join();
    std::set<int32_t> all;
    for (const auto& v : tags)
        all.insert(v.begin(), v.end());
    // 8 * 5000 = 40000 tags must be distinct. With the first and last value below they must also
    // run without gaps from before + 1 to before + 40000, which holds only while nothing else
    // creates tags.
    EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
    EXPECT_EQ(*all.begin(), before + 1);
    EXPECT_EQ(*all.rbegin(), before + kThreads * kPerThread);
}
