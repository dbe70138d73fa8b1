// The kernel base class: default classification, do-nothing process overloads, opacity storage
// and the reference count of kernels on the stack and behind pointers.

#include "processing/BaseDataProcessing.h"
#include "storage/ChannelType.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// Overrides only the argument types and the destructor, so the tests below meet the base class's
// own defaults.
class MinimalKernel : public BaseDataProcessing
{
public:
    int argumentType(int i) const override { return i == 0 ? ChannelU8 : 0; }
    ~MinimalKernel() override { ++destroyed; }
    // Shared by all tests and raised by each kernel that dies, so a test that reads it has to
    // reset it first.
    static int destroyed;
};
int MinimalKernel::destroyed = 0;

} // namespace

TEST(KernelBase, DefaultClassificationNeedsEverySourceUniform)
{
    MinimalKernel k;
    const int v = 1;
    EXPECT_EQ(k.classify(&v, nullptr), 0);
    // Only the presence of the pointers counts here: -1 when every source has a value, 0 as soon
    // as one is null.
    EXPECT_EQ(k.classify(&v, &v), -1);
    EXPECT_EQ(k.classify(&v), -1);
    EXPECT_EQ(k.classify(nullptr), 0);
    EXPECT_EQ(k.classify(&v, &v, nullptr), 0);
    EXPECT_EQ(k.classify(&v, &v, &v), -1);
    EXPECT_EQ(k.classify(&v, &v, &v, &v), -1);
    EXPECT_EQ(k.classify(&v, nullptr, &v, &v), 0);
    EXPECT_EQ(k.classify(&v, &v, &v, &v, &v), -1);
    EXPECT_EQ(k.classify(&v, &v, &v, &v, nullptr), 0);
    EXPECT_FALSE(k.classifiesEveryTile());
}

TEST(KernelBase, DefaultProcessWritesNothingAndOpacityIsStoredAsGiven)
{
    MinimalKernel k;
    EXPECT_EQ(k.opacity, 0.0f);
    EXPECT_FALSE(k.complement);
    k.setOpacity(1.7f);
    EXPECT_EQ(k.opacity, 1.7f);
    k.setOpacity(-3.0f);
    EXPECT_EQ(k.opacity, -3.0f);
    // The marker 7 differs from the zero sources, so a copy by any of the five overloads would
    // show in d[0].
    uint8_t d[64] = {7};
    const uint8_t s[64] = {};
    const ISize size(16, 1);
    k.process(d, s, &size, 0);
    k.process(d, s, s, &size, 0);
    k.process(d, s, s, s, &size, 0);
    k.process(d, s, s, s, s, &size, 0);
    k.process(d, s, s, s, s, s, &size, 0);
    EXPECT_EQ(d[0], 7);
    EXPECT_EQ(k.argumentType(0), ChannelU8);
    EXPECT_EQ(k.argumentType(-1), 0);
}

TEST(KernelBase, CountedKernelIsDeletedByItsLastHolder)
{
    MinimalKernel::destroyed = 0;
    {
        // A kernel on the stack has no counted holder: its count stays 0 and the end of the scope
        // destroys it.
        MinimalKernel onStack;
        EXPECT_EQ(onStack.refCount(), 0);
    }
    EXPECT_EQ(MinimalKernel::destroyed, 1);
    BaseDataProcessing::ptr_t p(new MinimalKernel);
    EXPECT_EQ(p->refCount(), 1);
    BaseDataProcessing::ptr_t q = p;
    EXPECT_EQ(p->refCount(), 2);
    p.reset();
    // Still 1, from the stack kernel: q holds the other one until its own reset.
    EXPECT_EQ(MinimalKernel::destroyed, 1);
    q.reset();
    EXPECT_EQ(MinimalKernel::destroyed, 2);
}
