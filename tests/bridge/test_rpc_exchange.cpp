// The transport between two processes: the master broker here, the real slave broker in
// orvex_test_pad_peer. Handshake, streams both ways (block-size edges, strided rows), both ways of
// handing over turns, a peer that vanishes mid-wait, the master's error word, and no name left.
#include "BridgeTestEnv.h"

#include "bridge/rpc/RpcChildControl.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <chrono>
#include <random>
#include <thread>
#include <sys/wait.h>

#include <gtest/gtest.h>

using namespace Orvex::RPC;

namespace {

struct Round
{
    size_t rowsize, rows, rowbytes;  // rowbytes 0: a plain stream of rowsize bytes
};

class Exchange : public ::testing::Test
{
protected:
    void start(const char* scenario, bool counters = false)
    {
        ::setenv("ORVEX_PEER_SCENARIO", scenario, 1);
        ASSERT_TRUE(broker().initBroker());
        if (counters)
            broker().pad()->broken_system_ = 1;
        ASSERT_TRUE(ChildControl::launchChildAt(ORVEX_PAD_PEER));
        ASSERT_TRUE(broker().connectToChild());
    }
    void stop()
    {
        broker().disconnectFromChild();
        // The peer ends by itself on M2S_Stop; its exit status shows it read the stop.
        waitForChildEnd();
        ChildControl::doneChild();
        broker().doneBroker();
        EXPECT_FALSE(bridgetest::padNamesLeft(sharedName()));
    }
    void waitForChildEnd()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ChildControl::isChildRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    static RpcMasterBroker& broker() { return RpcMasterBroker::instance(); }

    // One echo round: the peer receives the bytes, inverts them and sends them back.
    void echo(const Round& r)
    {
        const size_t packed = r.rowsize * r.rows;
        const size_t span = r.rowbytes ? r.rowbytes * r.rows : r.rowsize;
        const size_t bytes = r.rowbytes ? packed : r.rowsize;
        std::vector<uint8_t> out(span), back(span, 0xEE);
        std::mt19937 rng{unsigned(bytes)};
        for (uint8_t& b : out)
            b = uint8_t(rng());
        SimpleMsgBase cmd(600);
        cmd.set<uint64_t>(8, bytes);
        ASSERT_TRUE(broker().send_message(M2S_Parameters, cmd));
        ASSERT_EQ(broker().message_code(), S2M_LoadHandleMemory);
        ASSERT_TRUE(r.rowbytes ? broker().send_data_block(out.data(), r.rowsize, r.rows, r.rowbytes)
                               : broker().send_data_block(out.data(), bytes));
        ASSERT_EQ(broker().message_code(), S2M_StoreHandleMemory);
        ASSERT_TRUE(broker().send_message(M2S_ClearToSend));
        ASSERT_EQ(broker().message_code(), S2M_DataStream);
        ASSERT_TRUE(r.rowbytes ? broker().receive_data_block(back.data(), r.rowsize, r.rows, r.rowbytes)
                               : broker().receive_data_block(back.data(), bytes));
        ASSERT_TRUE(broker().send_message(M2S_Void));
        ASSERT_EQ(broker().message_code(), S2M_Return);
        for (size_t i = 0; i < span; ++i) {
            const bool inRow = !r.rowbytes || i % r.rowbytes < r.rowsize;
            ASSERT_EQ(back[i], inRow ? uint8_t(~out[i]) : 0xEE) << i;
        }
    }
};

TEST_F(Exchange, StreamsArriveByteForByteInBothDirections)
{
    bridgetest::Env env;
    start("echo");
    const Round rounds[] = {{1, 1, 0},
                            {0x400000, 1, 0},
                            {0x400001, 1, 0},
                            {3 * 0x400000 + 5, 1, 0},
                            {1000, 5000, 1024},  // rows with a stride, more than one block
                            {7, 3, 7}};          // contiguous rows stream directly
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.rowsize);
        echo(r);
        if (HasFatalFailure())
            break;
    }
    stop();
    EXPECT_EQ(ChildControl::lastExitStatus(), 0) << "the peer ended on M2S_Stop";
    const QByteArray log = env.log();
    EXPECT_TRUE(log.contains("[M]: ") || log.contains("[S]: "));
    EXPECT_TRUE(log.contains("RpcMasterBroker::connectToChild() ... OK\n"));
    // 0x400001 bytes: two blocks with one clear-to-send between them.
    EXPECT_TRUE(log.contains("data stream : block # 1 size 1\n"));
}

TEST_F(Exchange, CountersCarryTheTurnsWhenTheByteSaysSo)
{
    bridgetest::Env env;
    start("echo", true);
    echo({0x400001, 1, 0});
    stop();
    EXPECT_EQ(ChildControl::lastExitStatus(), 0);
    EXPECT_TRUE(env.log().contains("post_flag_slave()"));
}

TEST_F(Exchange, APeerThatExitsMidWaitIsNoticedAtOnce)
{
    bridgetest::Env env;
    start("vanish");
    SimpleMsgBase cmd(600);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(broker().send_message(M2S_Parameters, cmd));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // One 10 ms wait after the exit; the bound leaves room for a loaded machine.
    EXPECT_LT(ms, 1000);
    RecordProperty("noticed_ms", int(ms));
    EXPECT_TRUE(env.log().contains("RpcMasterBroker: child is not running anymore\n"));
    ChildControl::doneChild();
    broker().doneBroker();
    EXPECT_FALSE(bridgetest::padNamesLeft(sharedName()));
}

TEST_F(Exchange, TheErrorWordStopsTheSlave)
{
    bridgetest::Env env;
    start("hosterror");
    SimpleMsgBase cmd(600);
    ASSERT_TRUE(broker().send_message(M2S_Parameters, cmd));
    ASSERT_EQ(broker().message_code(), S2M_TestAbort);
    broker().notify_master_error();  // and no answer
    waitForChildEnd();
    EXPECT_FALSE(ChildControl::isChildRunning());
    const int status = ChildControl::lastExitStatus();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 15) << status;
    ChildControl::doneChild();
    broker().doneBroker();
    EXPECT_FALSE(bridgetest::padNamesLeft(sharedName()));
}

TEST_F(Exchange, AChildThatNeverStartsIsRefused)
{
    bridgetest::Env env;
    ASSERT_TRUE(broker().initBroker());
    try {
        ChildControl::launchChildAt("/nonexistent/pentimore.plugin");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Main module /nonexistent/pentimore.plugin not found!");
    }
    EXPECT_FALSE(ChildControl::isChildRunning());
    broker().doneBroker();
}

}  // namespace
