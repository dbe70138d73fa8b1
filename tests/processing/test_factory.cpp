// Kernel factories: the instance for each combination, refused combinations with their message,
// the generic blend's creation state and its checked entry.

#include "kernel_models.h"

#include "processing/DataProcessing_blend.h"
#include "processing/Dissolve.h"
#include "processing/InvertProcessing.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "storage/DataChannel.h"

#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// One Qt message as the handler saw it. The strings are copies, because the context handed to a
// handler is valid only during the call, while the checks read them later.
struct Captured
{
    QString category;
    QString text;
    QtMsgType type;
};
// Qt's message handler is a plain function with no user data, so capture finds its destination
// through this pointer. It is null while no MessageCapture lives. There is one pointer for the
// process, so two captures must not overlap: the inner one would clear it for the outer.
std::vector<Captured>* g_messages = nullptr;

void capture(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    // A message that arrives with no destination is dropped, and a null category becomes an empty
    // string.
    if (g_messages)
        g_messages->push_back({QString::fromUtf8(ctx.category ? ctx.category : ""), msg, type});
}

// Collects the Qt messages written while it lives.
class MessageCapture
{
public:
    MessageCapture()
    {
        // The destination is set before the handler goes in, so the first message already has a
        // place to go; the destructor undoes the two in reverse order.
        g_messages = &messages;
        previous = qInstallMessageHandler(capture);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(previous);
        g_messages = nullptr;
    }
    std::vector<Captured> messages;

private:
    QtMessageHandler previous;
};

} // namespace

// A refused combination gives an empty pointer and exactly one critical message. The message
// prints the codes as numbers: -1 for ChannelU8, -2 for ChannelU16, -3 for ChannelF32, -4 for
// ChannelF64. For the factories with four codes it holds the first three, so ipol3 refused for a
// ChannelF64 in fourth place still reads ( -1, -1, -1 ).
TEST(KernelFactory, RefusedCombinationsAreReported)
{
    // The call is wrapped rather than made in the table: it has to run while a MessageCapture
    // lives, and the factories differ in their number of arguments.
    struct Case {
        std::function<BaseDataProcessing::ptr_t()> make;
        const char* text;
    };
    const Case cases[] = {
        {[] { return createMulProcessing(ChannelF64, ChannelU8, ChannelU8); },
         "( -4, -1, -1 ) unsupported parameters type\n"},
        {[] { return createIpol3Processing(ChannelU8, ChannelU8, ChannelU8, ChannelF64); },
         "( -1, -1, -1 ) unsupported parameters type\n"},
        {[] { return createAlphaBlendProcessing(ChannelU8, 0, ChannelU16); },
         "( -1, 0, -2 ) unsupported parameters type\n"},
        {[] { return createCopyNotZeroProcessing(3, ChannelU8, ChannelU8); },
         "( 3, -1, -1 ) unsupported parameters type\n"},
        {[] { return createInvertMulProcessing(ChannelU8, ChannelU8, -5); },
         "( -1, -1, -5 ) unsupported parameters type\n"},
        {[] { return createMul3Processing(ChannelU8, ChannelU16, ChannelF32, 1); },
         "( -1, -2, -3 ) unsupported parameters type\n"},
        {[] { return createBlendProcessing(ChannelU8, ChannelU8, ChannelU8, 0); },
         "( -1, -1, -1 ) unsupported parameters type\n"},
        {[] { return createInvertProcessing(ChannelF64, ChannelU8); }, "( -4, -1 ) unsupported parameters type\n"},
        {[] { return createAlphaDissolveProcessing(ChannelU8, 0); }, "( -1, 0 ) unsupported parameters type\n"},
    };
    for (const Case& c : cases) {
        MessageCapture cap;
        EXPECT_FALSE(c.make()) << c.text;
        // Must stop the test on failure, since the lines below index the first message.
        ASSERT_EQ(cap.messages.size(), 1u) << c.text;
        EXPECT_EQ(cap.messages[0].category, "lib.ds");
        EXPECT_EQ(cap.messages[0].type, QtCriticalMsg);
        EXPECT_EQ(cap.messages[0].text, QString(c.text));
    }
}

TEST(KernelFactory, EveryFamilyCoversEveryCombination)
{
    // Three accepted types in three places give 3·3·3 = 27 combinations; the loop further down has
    // four places and so 81.
    for (int i = 0; i < 27; ++i) {
        const int d = comboCode(i, 0, 3), a = comboCode(i, 1, 3), b = comboCode(i, 2, 3);
        // The list deduces one function pointer type, so a factory can join it only if its
        // signature is the same as the others'.
        for (auto make : {createAlphaBlendProcessing, createCopyNotZeroProcessing, createInvertMulProcessing,
                          createMulProcessing}) {
            MessageCapture cap;
            auto k = make(d, a, b);
            ASSERT_TRUE(k);
            EXPECT_TRUE(cap.messages.empty());
            EXPECT_EQ(k->refCount(), 1);
            EXPECT_FALSE(k->complement);
            EXPECT_EQ(k->argumentType(0), d);
            EXPECT_EQ(k->argumentType(1), a);
            EXPECT_EQ(k->argumentType(2), b);
            // Index 3 is one past the last argument and -1 is before the first; both answer 0,
            // which is no channel type, rather than failing.
            EXPECT_EQ(k->argumentType(3), 0);
            EXPECT_EQ(k->argumentType(-1), 0);
        }
    }
    for (int i = 0; i < 81; ++i) {
        const int d = comboCode(i, 0, 4), a = comboCode(i, 1, 4), b = comboCode(i, 2, 4), c = comboCode(i, 3, 4);
        for (auto make : {createMul3Processing, createIpol3Processing}) {
            auto k = make(d, a, b, c);
            ASSERT_TRUE(k);
            EXPECT_EQ(k->argumentType(0), d);
            EXPECT_EQ(k->argumentType(3), c);
            EXPECT_EQ(k->argumentType(4), 0);
        }
        // Blend is checked apart from the other two because its four codes describe five
        // arguments: the second code serves both the backdrop colour and its alpha, which moves b
        // and c up to places 3 and 4.
        auto blend = createBlendProcessing(d, a, b, c);
        ASSERT_TRUE(blend);
        EXPECT_EQ(blend->argumentType(1), a);
        EXPECT_EQ(blend->argumentType(2), a);
        EXPECT_EQ(blend->argumentType(3), b);
        EXPECT_EQ(blend->argumentType(4), c);
    }
    // Opacity at creation: 1.0 for the families that have one, 0.0 for the others.
    EXPECT_EQ(createAlphaBlendProcessing(ChannelU8, ChannelU8, ChannelU8)->opacity, 1.0f);
    EXPECT_EQ(createIpol3Processing(ChannelU8, ChannelU8, ChannelU8, ChannelU8)->opacity, 1.0f);
    EXPECT_EQ(createBlendProcessing(ChannelU8, ChannelU8, ChannelU8, ChannelU8)->opacity, 1.0f);
    EXPECT_EQ(createMulProcessing(ChannelU8, ChannelU8, ChannelU8)->opacity, 0.0f);
    EXPECT_EQ(createMul3Processing(ChannelU8, ChannelU8, ChannelU8, ChannelU8)->opacity, 0.0f);
}

TEST(KernelFactory, KernelLivesAsLongAsItsPointers)
{
    auto k = createMulProcessing(ChannelU8, ChannelU16, ChannelF32);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->refCount(), 1);
    {
        // The count is read from the kernel itself, so each pointer to it sees the same number.
        // The inner scope destroys the copy before the count is read again.
        BaseDataProcessing::ptr_t copy = k;
        EXPECT_EQ(k->refCount(), 2);
    }
    EXPECT_EQ(k->refCount(), 1);
    k.reset();
    EXPECT_FALSE(k);
}

TEST(BlendKernel, CreationStateAndArguments)
{
    auto k = createBlendProcessing(ChannelU16, ChannelU8, ChannelF32, ChannelF32);
    ASSERT_TRUE(k);
    for (int i = -1; i <= 5; ++i)
        EXPECT_EQ(k->argumentType(i), i == 0             ? ChannelU16
                                      : i == 1 || i == 2 ? ChannelU8
                                      : i == 3 || i == 4 ? ChannelF32
                                                         : 0)
            << i;
    // static_cast checks nothing here, so these template arguments must repeat the codes passed to
    // the factory above, with the ChannelU8 of x1 written a second time for a1.
    auto* blend = static_cast<DataProcessing_blend<ChannelU16, ChannelU8, ChannelU8, ChannelF32, ChannelF32>*>(k.get());
    EXPECT_EQ(blend->workOpacity, 255);  // 8-bit: x1 8-bit, x2 and a2 float
    EXPECT_EQ(blend->mode, 0);
    EXPECT_TRUE(blend->classifiesEveryTile());
    blend->setOpacity(0.5f);
    // The work opacity is the opacity on the scale of the work type, rounded: 0.5 · 255 = 127.5
    // becomes 128.
    EXPECT_EQ(blend->workOpacity, 128);
    EXPECT_FALSE(blend->classifiesEveryTile());
    // The destination does not choose the work type: this kernel writes 8 bits but works on the
    // 16-bit scale of its x1.
    DataProcessing_blend<ChannelU8, ChannelU16, ChannelU16, ChannelU8, ChannelU8> b16;
    EXPECT_EQ(b16.workOpacity, 65535);
    DataProcessing_blend<ChannelU8, ChannelF32, ChannelF32, ChannelF32, ChannelF32> bf;
    EXPECT_EQ(bf.workOpacity, 1.0f);
}

TEST(BlendKernel, ClassifySettlesBlocksByTheirAlphas)
{
    // A pointer gives the value an operand has throughout the block, nullptr means no such value
    // is known. A result of 1 or 3 is the number of the argument, x1 or x2, that stands for the
    // whole block. Without such a shortcut the answer is -1 if all four values are known and 0 if
    // not. The call also leaves a mode behind, so each check of mode belongs to the classify just
    // above it.
    DataProcessing_blend<ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8> k;
    const uint8_t zero = 0, full = 255, mid = 100, x = 9;
    EXPECT_EQ(k.classify(nullptr, &zero, nullptr, nullptr), 3);  // nothing underneath
    EXPECT_EQ(k.classify(nullptr, &full, nullptr, &zero), 1);
    EXPECT_EQ(k.classify(nullptr, &full, nullptr, &full), 3);
    EXPECT_EQ(k.classify(&x, &full, &x, &mid), -1);
    EXPECT_EQ(k.mode, (DataProcessing_blend<ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8>::LerpConst));
    EXPECT_EQ(k.classify(nullptr, &full, nullptr, nullptr), 0);
    EXPECT_EQ(k.mode, (DataProcessing_blend<ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8>::Lerp));
    EXPECT_EQ(k.classify(nullptr, &mid, nullptr, &zero), 1);
    EXPECT_EQ(k.classify(&x, &mid, &x, &mid), -1);
    EXPECT_EQ(k.mode, (DataProcessing_blend<ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8>::OverConst));
    EXPECT_EQ(k.classify(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(k.mode, (DataProcessing_blend<ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8>::Over));
    k.setOpacity(0.5f);
    // The same alphas gave 3 at opacity 1; at half opacity the backdrop shows through, so the
    // block has to be computed.
    EXPECT_EQ(k.classify(nullptr, &full, nullptr, &full), 0);
    EXPECT_EQ(k.classify(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(k.mode, (DataProcessing_blend<ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8>::OverOpacity));
    k.setOpacity(0.0f);
    // Opacity 0 takes precedence over an empty backdrop: this input gave 3 at the top of the test
    // and now gives 1.
    EXPECT_EQ(k.classify(nullptr, &zero, nullptr, nullptr), 1);
}

TEST(BlendKernel, ComputesSourceOverForAnyCase)
{
    // 8-bit: backdrop 200 at alpha 255, layer 100 at alpha 128 × opacity 1: (200·127 + 100·128)/255.
    DataProcessing_blend<ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8> k;
    uint8_t d = 0;
    const uint8_t x1 = 200, a1 = 255, x2 = 100, a2 = 128;
    const ISize one(1, 1);
    // Set by hand, as no classify comes before this process. The check below shows that process
    // puts it back to 0, so a mode does not carry over to the next block.
    k.mode = 3;
    k.process(&d, &x1, &a1, &x2, &a2, &one, 0);
    const float al2 = 128 * k8();
    // The divisor is 1 on paper, but it is written out as float steps to follow the union of both
    // alphas. The result is 38200 / 255 = 149.8, stored as 150.
    const float want = ((200 * k8() * 1.0f) * (1.0f - al2) + 100 * k8() * al2) / ((al2 + 1.0f) - al2);
    EXPECT_EQ(d, conv<uint8_t>(want, Rounding::HalfUp));
    EXPECT_EQ(k.mode, 0);
    // No coverage at all keeps the colour underneath.
    const uint8_t none = 0;
    // With both alphas 0 the union is 0 and the weighted mean would be 0 / 0.
    k.process(&d, &x1, &none, &x2, &none, &one, 0);
    EXPECT_EQ(d, 200);
}

TEST(BlendKernel, RunsThroughTheFiveArgumentRunner)
{
    DataChannel::ptr_t dst(new DataChannel(ISize(100, 80), ChannelU8));
    DataChannel::ptr_t x1(new DataChannel(ISize(100, 80), ChannelU8)), a1(new DataChannel(ISize(100, 80), ChannelU8));
    DataChannel::ptr_t x2(new DataChannel(ISize(100, 80), ChannelU8)), a2(new DataChannel(ISize(100, 80), ChannelU8));
    const uint8_t c1 = 10, c2 = 250, full = 255;
    x1->fillRect(x1->rect(), &c1);
    x2->fillRect(x2->rect(), &c2);
    a1->fillRect(a1->rect(), &full);
    // The edge at column 50 puts covered and uncovered pixels in the same rows, so both outcomes,
    // 250 from the layer and 10 from the backdrop, appear next to each other. The right half of a2
    // is never filled and is expected to act as alpha 0.
    a2->fillRect(IRect(0, 0, 50, 80), &full);  // the layer covers the left half only
    BaseDataProcessing::ptr_t k;
    checkedCreateBlendProcessing(k, ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8);
    ASSERT_TRUE(k);
    ProcessingTarget t;
    t.channel = dst.get();
    t.area = RectRegion(dst->rect());
    runProcessing5(*k, t, {x1.get(), {}}, {a1.get(), {}}, {x2.get(), {}}, {a2.get(), {}});
    std::vector<uint8_t> v(100 * 80);
    // The row stride is 100 elements, so pixel (x, y) lands at x + 100·y and the last check reads
    // the bottom right corner.
    getData(*dst, dst->rect(), v.data(), 100);
    EXPECT_EQ(v[0], 250);
    EXPECT_EQ(v[49], 250);
    EXPECT_EQ(v[50], 10);
    EXPECT_EQ(v[99 + 79 * 100], 10);
}

TEST(BlendKernelDeathTest, CheckedEntryRequiresOneTypeForColourAndAlphaUnder)
{
    // This style starts the test program afresh for the dying statement instead of only forking,
    // which matters when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BaseDataProcessing::ptr_t k;
    EXPECT_DEATH(checkedCreateBlendProcessing(k, ChannelU8, ChannelU8, ChannelU16, ChannelU8, ChannelU8),
                 "Assert x1 channelType same as a1 channelType");
}
