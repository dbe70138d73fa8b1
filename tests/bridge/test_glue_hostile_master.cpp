// The plug-in process against a master that misbehaves: the master here is this test, speaking
// the pad's messages itself and serving the pixel requests of the glue peer's inverting plug-in
// from an image of its own. The oracle of every run is the plug-in's own rule: each byte it
// writes back is the complement of the host's byte at the same place.
#include "BridgeTestEnv.h"

#include "bridge/rpc/RpcChildControl.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Orvex::RPC;

namespace {

// Planes interleaved, rows top to bottom, as the data streams lay them out.
struct HostImage
{
    int width = 0, height = 0, planes = 3, sampleBytes = 1;
    int16_t mode = 3;
    std::vector<uint8_t> in, out;
    int32_t depth = 0;  // the record's bits per sample; 0 leaves the width to the mode

    size_t at(int x, int y, int plane) const
    {
        return ((size_t(y) * size_t(width) + size_t(x)) * size_t(planes) + size_t(plane)) * size_t(sampleBytes);
    }
};

HostImage makeImage(int width, int height, int16_t mode, int sampleBytes, uint8_t seed)
{
    HostImage image{width, height, 3, sampleBytes, mode, {}, {}};
    image.in.resize(size_t(width) * size_t(height) * 3u * size_t(sampleBytes));
    for (size_t i = 0; i < image.in.size(); ++i)
        image.in[i] = uint8_t(i * 7 + i / 97 + seed);
    image.out = image.in;
    return image;
}

struct RectRequest
{
    int32_t left, top, right, bottom;
    int lo, hi, rectNum;
    size_t bytes(const HostImage& image) const
    {
        return size_t(right - left) * size_t(bottom - top) * size_t(hi - lo + 1) * size_t(image.sampleBytes);
    }
    bool fits(const HostImage& image) const
    {
        return left >= 0 && top >= 0 && right <= image.width && bottom <= image.height && left < right &&
               top < bottom && lo >= 0 && lo <= hi && hi < image.planes;
    }
};

RectRequest readRequest(const RpcMsgPad& pad)
{
    SimpleMsgBase m(32);
    m.load(pad);
    return {m.get<int32_t>(0x08), m.get<int32_t>(0x0C), m.get<int32_t>(0x14), m.get<int32_t>(0x10),
            m.get<uint8_t>(0x18),  m.get<uint8_t>(0x19),  m.get<uint8_t>(0x1A)};
}

// Copies between the image and a stream buffer of the request's layout.
void transfer(HostImage& image, const RectRequest& q, std::vector<uint8_t>& stream, bool toStream)
{
    size_t k = 0;
    for (int y = q.top; y < q.bottom; ++y)
        for (int x = q.left; x < q.right; ++x)
            for (int p = q.lo; p <= q.hi; ++p)
                for (int b = 0; b < image.sampleBytes; ++b, ++k) {
                    uint8_t& host = (q.rectNum == 1 && !toStream ? image.out : image.in)[image.at(x, y, p) + size_t(b)];
                    if (toStream)
                        stream[k] = host;
                    else
                        host = stream[k];
                }
}

class GlueHostileMaster : public ::testing::Test
{
protected:
    void SetUp() override { ::setenv("ORVEX_PEER_SCENARIO", "glue-invert", 1); }
    void TearDown() override { ::unsetenv("ORVEX_PEER_SCENARIO"); }

    void start()
    {
        ASSERT_TRUE(broker().initBroker());
        ASSERT_TRUE(ChildControl::launchChildAt(ORVEX_GLUE_PEER));
        ASSERT_TRUE(broker().connectToChild(0));
    }
    // The handshake, then a Start with cmd: true once the plug-in has answered.
    static bool beginStart(const SimpleMsgBase& cmd)
    {
        return broker().initBroker() && ChildControl::launchChildAt(ORVEX_GLUE_PEER) && broker().connectToChild(0) &&
               broker().send_message(M2S_Start, cmd);
    }
    // The same for the peer's scenario, with a record of zeros: the plug-in's first request.
    static int firstRequestOf(const char* scenario)
    {
        ::setenv("ORVEX_PEER_SCENARIO", scenario, 1);
        return beginStart(SimpleMsgBase(600)) ? broker().message_code() : -1;
    }
    static SimpleMsgBase startRecord(const HostImage& image)
    {
        SimpleMsgBase cmd(600);
        cmd.set<int32_t>(48, image.width);
        cmd.set<int32_t>(52, image.height);
        cmd.set<int32_t>(56, image.planes);
        // filter rectangle: top, left, bottom, right
        cmd.set<int32_t>(60, 0);
        cmd.set<int32_t>(64, 0);
        cmd.set<int32_t>(68, image.height);
        cmd.set<int32_t>(72, image.width);
        cmd.set<int16_t>(160, image.mode);
        cmd.set<int32_t>(180, image.width);
        cmd.set<int32_t>(184, image.height);
        cmd.set<int32_t>(576, image.depth);
        return cmd;
    }
    // Runs one Start against the image, serving every pixel request; the reply's result word, or
    // a text saying why the exchange broke off.
    std::string runStart(HostImage& image, int16_t& result)
    {
        if (!broker().send_message(M2S_Start, startRecord(image)))
            return "the Start got no answer";
        for (int steps = 0; steps < 10000; ++steps) {
            const int code = broker().message_code();
            if (code == S2M_Return) {
                SimpleMsgBase back(392);
                back.load(*broker().pad());
                result = back.get<int16_t>(16);
                return {};
            }
            const RectRequest q = readRequest(*broker().pad());
            if (!q.fits(image))
                return "a request outside the image: " + std::to_string(q.left) + "," + std::to_string(q.top);
            std::vector<uint8_t> stream(q.bytes(image));
            if (code == S2M_GetRectData) {
                transfer(image, q, stream, true);
                if (!broker().send_data_block(stream.data(), stream.size()))
                    return "the pixels went unanswered";
            } else if (code == S2M_SetRectData) {
                if (!broker().send_message(M2S_ClearToSend) || !broker().receive_data_block(stream.data(), stream.size()))
                    return "the written pixels did not arrive";
                transfer(image, q, stream, false);
                if (!broker().send_message(M2S_Void))
                    return "the store went unanswered";
            } else {
                return "unexpected message " + std::to_string(code);
            }
        }
        return "no end of the requests";
    }
    // Every byte written back is the complement of the host's byte.
    static size_t wrongBytes(const HostImage& image)
    {
        size_t wrong = 0;
        for (size_t i = 0; i < image.in.size(); ++i)
            wrong += image.out[i] != uint8_t(~image.in[i]);
        return wrong;
    }
    static int exitStatus() { return bridgetest::childExitStatus(); }
    void finish()
    {
        try {
            broker().disconnectFromChild();
        } catch (const std::runtime_error&) {
        }
        const int status = exitStatus();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ChildControl::doneChild();
        broker().doneBroker();
        EXPECT_FALSE(bridgetest::padNamesLeft(sharedName()));
    }
    static bool answerInt32(int32_t value)
    {
        SimpleMsgBase answer(8);
        answer.set<int32_t>(4, value);
        return broker().send_message(M2S_Int32, answer);
    }
    static RpcMasterBroker& broker() { return RpcMasterBroker::instance(); }
};

// A second Start whose record gives the same rectangle at another sample width: the pixels held
// from the first one have samples of the wrong size, and must be fetched afresh.
TEST_F(GlueHostileMaster, ASecondStartAtAnotherDepthReadsItsOwnImage)
{
    struct Case
    {
        const char* name;
        int16_t firstMode, secondMode;
        int firstBytes, secondBytes;
    };
    const Case cases[] = {
        {"8-bit, then 16-bit", 3, 11, 1, 2},
        {"16-bit, then 8-bit", 11, 3, 2, 1},
        {"8-bit, then float", 3, 16, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridgetest::Env env;
        start();
        HostImage first = makeImage(40, 40, c.firstMode, c.firstBytes, 1);
        int16_t result = -1;
        ASSERT_EQ(runStart(first, result), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(wrongBytes(first), 0u);
        HostImage second = makeImage(40, 40, c.secondMode, c.secondBytes, 90);
        result = -1;
        ASSERT_EQ(runStart(second, result), "") << env.log().right(2000).constData();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(wrongBytes(second), 0u);
        finish();
    }
}

// A record whose depth contradicts its mode: the host serves samples of depth / 8 bytes, the
// plug-in reads samples of the mode's width. The plug-in asks for no pixels, its advanceState
// fails and the image is left; where both widths agree the run inverts the image. (Before, the
// stream overran or fell short of the plug-in's buffer and the process ended on its assertion.)
TEST_F(GlueHostileMaster, ADepthThatContradictsTheModeIsRefusedBeforeAnyPixelIsFetched)
{
    struct Case
    {
        const char* name;
        int16_t mode;
        int32_t depth;
        int hostBytes;
        bool refused;
    };
    const Case cases[] = {
        {"RGB 8-bit at depth 16", 3, 16, 2, true},
        {"RGB 8-bit at depth 24", 3, 24, 3, true},
        {"RGB 48 at depth 8", 11, 8, 1, true},
        {"RGB 96 at depth 16", 16, 16, 2, true},
        {"RGB 8-bit at depth 8", 3, 8, 1, false},
        {"RGB 48 at depth 16", 11, 16, 2, false},
        {"RGB 96 at depth 32", 16, 32, 4, false},
        {"RGB 48 at depth 0", 11, 0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridgetest::Env env;
        start();
        HostImage image = makeImage(40, 40, c.mode, c.hostBytes, 5);
        image.depth = c.depth;
        int16_t result = 1;
        ASSERT_EQ(runStart(image, result), "") << env.log().right(2000).constData();
        EXPECT_EQ(result, c.refused ? -50 : 0);
        if (c.refused)
            EXPECT_EQ(image.out, image.in) << "the host's image was written";
        else
            EXPECT_EQ(wrongBytes(image), 0u);
        finish();
        EXPECT_EQ(env.log().contains("does not fit image mode"), c.refused) << env.log().right(1500).constData();
    }
}

// A Continue whose record asks for pixels of more bytes than 64 bits count: the request is
// refused before anything is asked of the host, and the selector still replies. (Before, the
// count wrapped: a buffer of no bytes was fetched, or the widening divided by zero.)
TEST_F(GlueHostileMaster, AContinueAskingForMoreThan64BitsOfPixelsIsRefused)
{
    struct Case
    {
        const char* name;
        int32_t whole, floatCoord, side;
    };
    const Case cases[] = {
        {"past the image's bounds", 1000, 0, 1 << 28},
        {"inside the image's bounds", 1 << 30, 0, 1 << 28},
        {"inside, the float at the int32 minimum", INT32_MAX, INT32_MIN, 1 << 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleMsgBase cmd(600);
        cmd.set<int32_t>(48, 1 << 30);  // image size
        cmd.set<int32_t>(52, 1 << 30);
        cmd.set<int32_t>(56, 4);
        cmd.set<int32_t>(88 + 8, c.side);  // input rectangle: top, left 0, bottom, right
        cmd.set<int32_t>(88 + 12, c.side);
        cmd.set<int16_t>(106, 255);  // planes 0..255 of one byte: 2^8 x 2^28 x 2^28 bytes
        cmd.set<int16_t>(160, 3);
        cmd.set<int32_t>(172, c.floatCoord);
        cmd.set<int32_t>(176, c.floatCoord);
        cmd.set<int32_t>(180, c.whole);
        cmd.set<int32_t>(184, c.whole);
        bridgetest::Env env;
        start();
        ASSERT_TRUE(broker().send_message(M2S_Continue, cmd));
        EXPECT_EQ(broker().message_code(), S2M_Return) << "no pixels were asked for";
        finish();
        EXPECT_TRUE(env.log().contains("is past the stream limit")) << env.log().right(1500).constData();
    }
}

// A size the host answers that no data stream can carry, for a copy the plug-in makes before the
// stream: the plug-in ends in its exception handler with the stream limit's error, and asks for
// no stream (before, it made a buffer of that size and asked).
TEST_F(GlueHostileMaster, ASizeNoStreamCanCarryEndsThePluginBeforeItsCopyIsMade)
{
    struct Case
    {
        const char* name;
        const char* scenario;
        int request;
        uint32_t size;
    };
    const Case cases[] = {
        {"a handle of one byte past the limit", "glue-lock", S2M_GetPIHandleSize, 0x40000001u},
        {"a handle of the largest size", "glue-lock", S2M_GetPIHandleSize, 0x7FFFFFFFu},
        {"a string of one byte past the limit", "glue-get-string", S2M_ActionDescriptorProcs_GetString, 0x40000001u},
        {"a string of the largest length", "glue-get-string", S2M_ActionDescriptorProcs_GetString, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("ORVEX_PEER_SCENARIO", c.scenario, 1);
        SimpleMsgBase cmd(600);
        cmd.set<uint8_t>(25, 1);  // the host has handle procs
        bridgetest::Env env;
        ASSERT_TRUE(beginStart(cmd));
        ASSERT_EQ(broker().message_code(), c.request);
        const bool isHandle = c.request == S2M_GetPIHandleSize;
        SimpleMsgBase reply(isHandle ? 8 : 24);
        reply.set<uint32_t>(isHandle ? 4 : 16, c.size);
        try {
            broker().send_message(isHandle ? M2S_Int32 : M2S_ActionDescriptorProcs_GetStringReply, reply);
        } catch (const std::runtime_error&) {
        }
        EXPECT_NE(broker().message_code(), isHandle ? S2M_LoadHandleMemory : c.request) << "the stream was asked for";
        const int status = exitStatus();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 15) << status;
        ChildControl::doneChild();
        broker().doneBroker();
        EXPECT_FALSE(bridgetest::padNamesLeft(sharedName()));
        EXPECT_TRUE(env.log().contains("std::runtime_error: RpcSlaveBroker: data size > RpcMsgPad::MaxDataStreamSize"))
            << env.log().right(1500).constData();
    }
}

// A host that answers the size of one handle twice, differently: the plug-in asked first and
// reads that many bytes of its lock's copy, which the lock sized by the second answer. The copy
// holds the host's bytes and zeros up to the first answer; only the host's bytes go back.
TEST_F(GlueHostileMaster, AHandleThatShrinksBetweenTwoSizeAnswersIsReadInsideItsCopy)
{
    struct Case
    {
        int32_t first, second;
    };
    const Case cases[] = {{1000, 10}, {64, 63}, {10, 1000}, {10, 10}};
    ::setenv("ORVEX_PEER_SCENARIO", "glue-size-lock", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        SimpleMsgBase cmd(600);
        cmd.set<uint8_t>(25, 1);  // the host has handle procs
        bridgetest::Env env;
        start();
        std::vector<uint8_t> bytes(size_t(c.second));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(1 + i % 200);
        ASSERT_TRUE(broker().send_message(M2S_Start, cmd));
        for (const int32_t size : {c.first, c.second}) {
            ASSERT_EQ(broker().message_code(), S2M_GetPIHandleSize);
            ASSERT_TRUE(answerInt32(size));
        }
        ASSERT_EQ(broker().message_code(), S2M_LoadHandleMemory);
        ASSERT_TRUE(broker().send_data_block(bytes.data(), bytes.size()));
        ASSERT_EQ(broker().message_code(), S2M_StoreHandleMemory);
        std::vector<uint8_t> back(bytes.size());
        ASSERT_TRUE(broker().send_message(M2S_ClearToSend));
        ASSERT_TRUE(broker().receive_data_block(back.data(), back.size()));
        EXPECT_EQ(back, bytes);
        ASSERT_TRUE(broker().send_message(M2S_Void));
        ASSERT_EQ(broker().message_code(), S2M_Return);
        SimpleMsgBase reply(392);
        reply.load(*broker().pad());
        int64_t sum = 0;
        for (size_t i = 0; i < bytes.size() && i < size_t(c.first); ++i)
            sum += bytes[i];
        EXPECT_EQ(reply.get<int64_t>(8), sum);
        finish();
    }
}

// GetString into the plug-in's 16 bytes: whatever the host's text, the plug-in gets a C string
// inside its buffer (the text cut to 15 characters when it does not fit).
TEST_F(GlueHostileMaster, AStringFromTheHostIsTerminatedInsideTheBuffer)
{
    struct Case
    {
        const char* name;
        std::string text;
        int64_t length;
    };
    const Case cases[] = {
        {"terminated", std::string("hello", 6), 5},
        {"without its terminator", "hello", 5},
        {"the buffer's size, unterminated", std::string(16, 'a'), 15},
        {"one past the buffer", std::string(17, 'b'), 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridgetest::Env env;
        ASSERT_EQ(firstRequestOf("glue-get-string"), S2M_ActionDescriptorProcs_GetString);
        SimpleMsgBase reply(24);
        reply.set<uint32_t>(16, uint32_t(c.text.size()));
        ASSERT_TRUE(broker().send_message(M2S_ActionDescriptorProcs_GetStringReply, reply));
        ASSERT_EQ(broker().message_code(), S2M_ActionDescriptorProcs_GetString);
        ASSERT_TRUE(broker().send_data_block(c.text.data(), c.text.size()));
        ASSERT_EQ(broker().message_code(), S2M_Return);
        SimpleMsgBase back(392);
        back.load(*broker().pad());
        EXPECT_EQ(back.get<int64_t>(8), c.length);
        finish();
    }
}

// The parameter exchange answered by a reply of another request: the plug-in does not take the
// other reply's value as the text's length or as the host's new descriptor; the process ends on
// the assertion that names the reply it wanted.
TEST_F(GlueHostileMaster, AParameterExchangeAnsweredByAnotherReplyEndsOnItsAssertion)
{
    struct Case
    {
        bool atTheWrite;  // else at the read
        const char* assertion;
    };
    const Case cases[] = {
        {false, "message_code() == RPC::M2S_Int32\n"},
        {true, "message_code() == RPC::M2S_Handle\n"},
    };
    const std::string hostText = "z\n{\n    v 5\n    n Amnt\n    t long\n    f 0\n}\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assertion);
        bridgetest::Env env;
        ASSERT_EQ(firstRequestOf("glue-params"), S2M_ReadParameters);
        SimpleMsgBase other(c.atTheWrite ? 16 : 8);
        other.set<int32_t>(4, int32_t(hostText.size()));
        if (c.atTheWrite)
            other.set<int64_t>(8, 0x5151);
        if (c.atTheWrite) {
            ASSERT_TRUE(answerInt32(int32_t(hostText.size())));
            ASSERT_EQ(broker().message_code(), S2M_ClearToSend);
            ASSERT_TRUE(broker().send_data_block(hostText.data(), hostText.size()));
            ASSERT_EQ(broker().message_code(), S2M_WriteParameters);
            SimpleMsgBase request(8);
            request.load(*broker().pad());
            std::string text(size_t(request.get<int32_t>(4)), '\0');
            ASSERT_TRUE(broker().send_message(M2S_ClearToSend));
            ASSERT_TRUE(broker().receive_data_block(&text[0], text.size()));
        }
        try {
            broker().send_message(M2S_Boolean, other);
        } catch (const std::runtime_error&) {
        }
        EXPECT_NE(broker().message_code(), c.atTheWrite ? S2M_Return : S2M_ClearToSend);
        const int status = exitStatus();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
        ChildControl::doneChild();
        broker().doneBroker();
        EXPECT_FALSE(bridgetest::padNamesLeft(sharedName()));
        EXPECT_TRUE(env.log().contains(c.assertion)) << env.log().right(1500).constData();
    }
}

// A master in a process of its own that starts the plug-in with pidText appended as one more
// "--master-pid=" ("@self" for its own id, "@test" for this test's), lets the Start reach its
// progress request and dies there without answering.
struct GoneMaster
{
    pid_t plugin = -1;  // -1: the exchange did not get that far
    char padName[200] = {};
};

GoneMaster masterThatDiesMidRequest(const std::string& pidText)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t testPid = ::getpid();
    const pid_t master = ::fork();
    if (master == 0) {
        ::close(fds[0]);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", unsigned(pidText == "@self" ? ::getpid() : testPid));
        ::setenv("ORVEX_PEER_MASTER_PID", pidText[0] == '@' ? hex : pidText.c_str(), 1);
        RpcMasterBroker& b = RpcMasterBroker::instance();
        GoneMaster gone;
        if (b.initBroker() && ChildControl::launchChildAt(ORVEX_GLUE_PEER) && b.connectToChild(0) &&
            b.send_message(M2S_Start, SimpleMsgBase(600)) && b.message_code() == S2M_Progress)
            gone.plugin = ChildControl::childProcessId();
        std::snprintf(gone.padName, sizeof gone.padName, "%s", sharedName().c_str());
        (void)!::write(fds[1], &gone, sizeof gone);
        ::_exit(0);
    }
    ::close(fds[1]);
    GoneMaster gone;
    if (master < 0 || ::read(fds[0], &gone, sizeof gone) != ssize_t(sizeof gone))
        gone.plugin = -1;
    ::close(fds[0]);
    if (master > 0)
        ::waitpid(master, nullptr, 0);
    return gone;
}

// The plug-in whose master dies while it waits for an answer ends with the host-gone exit code,
// whatever process its command line names as the master: the one that wrote the pad counts too.
TEST(GlueMasterGone, EndsThePluginWhateverTheCommandLineNamesAsTheMaster)
{
    struct Case
    {
        const char* name;
        const char* pidText;
    };
    const Case cases[] = {
        {"the master's own id, repeated", "@self"},
        {"a live process that is not the master", "@test"},
        {"no hexadecimal digit", "zz"},
        {"past any process id", "FFFFFFFFFFFF"},
        {"the id 0", "0"},
    };
    // The plug-in, orphaned when its master dies, becomes this process's child to be waited for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ::setenv("ORVEX_PEER_SCENARIO", "glue-cancel", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridgetest::Env env;
        const GoneMaster gone = masterThatDiesMidRequest(c.pidText);
        const pid_t plugin = gone.plugin;
        ASSERT_GT(plugin, 0) << env.log().right(2000).constData();
        int status = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::waitpid(plugin, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(plugin, SIGKILL);
                ::waitpid(plugin, &status, 0);
                ADD_FAILURE() << "the plug-in outlived its master by a minute";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_TRUE(env.log().contains("[S]: ### Slave: host is not running anymore\n")) << env.log().right(1500).constData();
        EXPECT_FALSE(bridgetest::padNamesLeft(gone.padName));
    }
    ::unsetenv("ORVEX_PEER_SCENARIO");
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
