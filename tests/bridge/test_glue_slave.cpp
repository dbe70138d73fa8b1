// The plug-in process's slave loop and glue machine, driven from here by the real master broker:
// orvex_test_glue_peer runs them with a recording filter entry, pentimore.plugin with the editor's.
// Which messages keep the process, which end it and with what exit code, the words that reach the
// entry and come back, the failures that end in the exception handler, and no name left behind.
#include "BridgeTestEnv.h"

#include "bridge/rpc/RpcChildControl.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <boost/property_tree/info_parser.hpp>

#include <csignal>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

using namespace Orvex::RPC;

namespace {

struct Reply
{
    int code = 0;
    int64_t data = 0;
    int16_t result = 0;
};

class GlueSlave : public ::testing::Test
{
protected:
    void start(const char* program = ORVEX_GLUE_PEER, int entryIndex = 0)
    {
        ASSERT_TRUE(broker().initBroker());
        ASSERT_TRUE(ChildControl::launchChildAt(program));
        ASSERT_TRUE(broker().connectToChild(entryIndex));
    }
    // One forwarded selector with the host's data and result words; the slave's answer.
    Reply selector(int message, int64_t data, int16_t result)
    {
        SimpleMsgBase cmd(600);
        cmd.set<int64_t>(8, data);
        cmd.set<int16_t>(16, result);
        Reply r;
        if (!broker().send_message(message, cmd))
            return r;
        r.code = broker().message_code();
        SimpleMsgBase back(r.code == S2M_Return && broker().get_msg_size() == 24 ? 24 : 392);
        if (r.code == S2M_Return) {
            back.load(*broker().pad());
            r.data = back.get<int64_t>(8);
            r.result = back.get<int16_t>(16);
        }
        return r;
    }
    // The child's wait status once it has ended by itself (-1 when it is still running).
    static int exitStatus() { return bridgetest::childExitStatus(); }
    // A message the slave ends on instead of answering. Its end gives the master its turn, so
    // the send may return or report the missing answer; either way no slave message waits.
    void sendUnanswered(int message, const SimpleMsgBase* payload = nullptr)
    {
        try {
            if (message == M2S_Stop)
                broker().disconnectFromChild();
            else if (payload)
                broker().send_message(message, *payload);
            else
                broker().send_message(message);
        } catch (const std::runtime_error&) {
        }
        EXPECT_FALSE(isSlaveId(broker().message_code())) << broker().message_code();
    }
    void finish()
    {
        ChildControl::doneChild();
        broker().doneBroker();
        EXPECT_FALSE(bridgetest::padNamesLeft(sharedName()));
    }
    static bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
    static RpcMasterBroker& broker() { return RpcMasterBroker::instance(); }
};

TEST_F(GlueSlave, SelectorsReachTheEntryWithTheHostsWordsAndFinishEndsTheProcess)
{
    bridgetest::Env env;
    start();
    struct Case
    {
        int message;
        int16_t selector;
    };
    // Any order and number of the keeping selectors; Finish last.
    const Case cases[] = {{M2S_Parameters, 1}, {M2S_Prepare, 2}, {M2S_Start, 3}, {M2S_Continue, 4},
                          {M2S_Prepare, 2},    {M2S_Start, 3},   {M2S_Finish, 5}};
    int64_t data = 0x123456789;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Reply r = selector(c.message, data, -5);
        ASSERT_EQ(r.code, S2M_Return);
        EXPECT_EQ(r.data, data * 10 + c.selector);
        EXPECT_EQ(r.result, 100 * c.selector + 1);
        data = r.data;
        if (c.message != M2S_Finish) {
            EXPECT_TRUE(ChildControl::isChildRunning());
        }
    }
    // The Finish reply's send returns with the host module's next message, the stop.
    broker().disconnectFromChild();
    EXPECT_TRUE(exitedWith(exitStatus(), 0));
    finish();
    const QByteArray log = env.log();
    EXPECT_TRUE(log.contains("[S]: Slave: Ev_Finish\n"));
    EXPECT_TRUE(log.contains("[S]: Slave: ~State_Active - 2\n"));
    EXPECT_TRUE(log.contains("[S]: work_as_slave: machine terminated\n"));
}

TEST_F(GlueSlave, AboutAnswersOnceAndEndsTheProcess)
{
    bridgetest::Env env;
    start();
    SimpleMsgBase about(40);
    about.set<int64_t>(8, 4);
    about.set<int16_t>(16, 0);
    about.set<uint64_t>(24, 0xABC);
    ASSERT_TRUE(broker().send_message(M2S_About, about));
    ASSERT_EQ(broker().message_code(), S2M_Return);
    ASSERT_EQ(broker().get_msg_size(), 24u);
    SimpleMsgBase back(24);
    back.load(*broker().pad());
    EXPECT_EQ(back.get<int64_t>(8), 40);
    EXPECT_EQ(back.get<int16_t>(16), 7) << "the plug-in reference reached the about record";
    // A second selector is never served: the process ends on the next message.
    SimpleMsgBase cmd(600);
    sendUnanswered(M2S_Parameters, &cmd);
    EXPECT_TRUE(exitedWith(exitStatus(), 0));
    finish();
}

TEST_F(GlueSlave, AutomationRepliesWithItsOwnRecordAndKeepsTheProcess)
{
    bridgetest::Env env;
    start();
    SimpleMsgBase automation(176);
    automation.set<uint64_t>(160, 0xD35C);
    automation.set<int32_t>(156, 2);
    automation.set<uint8_t>(168, 1);
    ASSERT_TRUE(broker().send_message(M2S_Automation, automation));
    ASSERT_EQ(broker().message_code(), S2M_AutomationFinish);
    SimpleMsgBase back(48);
    back.load(*broker().pad());
    EXPECT_EQ(back.get<uint64_t>(8), 0xD35Cu);
    EXPECT_EQ(back.get<int32_t>(16), 1);
    EXPECT_EQ(back.get<int32_t>(20), 2);
    EXPECT_EQ(back.get<int32_t>(40), 0);
    EXPECT_TRUE(env.log().contains("[S]: Slave: Ev_Start\n")) << "automation serves as a Start";
    const Reply r = selector(M2S_Parameters, 1, 0);
    EXPECT_EQ(r.code, S2M_Return) << "the machine went back to idle";
    broker().disconnectFromChild();
    EXPECT_TRUE(exitedWith(exitStatus(), 0));
    finish();
}

TEST_F(GlueSlave, EndingMessagesEndTheProcessWithTheirExitCodes)
{
    struct Case
    {
        const char* name;
        int message;
        int exitCode;
        const char* logText;
    };
    const Case cases[] = {
        {"stop while idle", M2S_Stop, 0, "[S]: Slave: ~State_Active - 1\n"},
        {"alien call, no reply", M2S_AlienCall, 0, "[S]: Slave: Ev_AlienCall\n"},
        {"a reply id", M2S_Void, 15, "std::exception std::runtime_error: Unexpected message id = 11\n"},
        {"the fresh pad's code", M2S_None, 15, "Unexpected message id = 2\n"},
        {"a second init", M2S_Init, 15, "Unexpected message id = 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridgetest::Env env;
        start();
        sendUnanswered(c.message);
        EXPECT_TRUE(exitedWith(exitStatus(), c.exitCode)) << ChildControl::lastExitStatus();
        finish();
        EXPECT_TRUE(env.log().contains(c.logText)) << env.log().right(600).constData();
        if (c.exitCode == 15) {
            EXPECT_TRUE(env.log().contains("[S]: [HostEmu] slave_exception_handler\n"));
        }
    }
}

// A host callback that is not emulated shows its name in the error box and throws; the exception
// leaves the entry and ends the process in the exception handler with exit code 15.
TEST_F(GlueSlave, NotEmulatedCallbacksEndTheProcessWithExitCode15)
{
    struct Case
    {
        const char* stub;
        const char* proc;
    };
    const Case cases[] = {{"undefined", "Orvex::Glue::glueSPUndefined"},
                          {"reserve", "Orvex::Glue::glueReserveSpaceProc"},
                          {"interpolate", "Orvex::Glue::glueInterpolate2D"},
                          {"readPixels", "Orvex::Glue::glueReadPixels"}};
    ::setenv("ORVEX_PEER_SCENARIO", "glue-not-emulated", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stub);
        ::setenv("ORVEX_PEER_STUB", c.stub, 1);
        bridgetest::Env env;
        start();
        SimpleMsgBase cmd(600);
        for (uint32_t flag : {28u, 30u, 31u})  // image services, channel ports, SPBasic
            cmd.set<uint8_t>(flag, 1);
        sendUnanswered(M2S_Start, &cmd);
        EXPECT_TRUE(exitedWith(exitStatus(), 15)) << ChildControl::lastExitStatus();
        finish();
        const QByteArray log = env.log();
        EXPECT_TRUE(log.contains("Not implemented: " + QByteArray(c.proc) + "\n")) << log.right(600).constData();
        EXPECT_TRUE(log.contains("std::exception Orvex::RPC::not_implemented: " + QByteArray(c.proc) + "\n"));
        EXPECT_TRUE(log.contains("[S]: [HostEmu] slave_exception_handler\n"));
    }
    ::unsetenv("ORVEX_PEER_STUB");
    ::unsetenv("ORVEX_PEER_SCENARIO");
}

// A forwarded glue call against a master that answers it here: the request as the message
// catalogue lays it out, then the host's error as the proc's 16-bit result, a reply of another
// kind (the assertion that names the expected reply ends the process) or one of another size
// (the load's exception, the handler's exit code).
TEST_F(GlueSlave, AForwardedCallTakesOnlyItsOwnReply)
{
    struct Case
    {
        const char* name;
        int reply;
        uint32_t size;
        int32_t error;
    };
    const Case cases[] = {
        {"the host's error", M2S_ActionDescriptorProcs_FreeReply, 8, 0x0001FFFE},
        {"another reply", M2S_Void, 0, 0},
        {"another size", M2S_ActionDescriptorProcs_FreeReply, 16, 0},
    };
    ::setenv("ORVEX_PEER_SCENARIO", "glue-free", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridgetest::Env env;
        start();
        SimpleMsgBase cmd(600);
        ASSERT_TRUE(broker().send_message(M2S_Start, cmd));
        ASSERT_EQ(broker().message_code(), S2M_ActionDescriptorProcs_Free);
        SimpleMsgBase request(16);
        request.load(*broker().pad());
        EXPECT_EQ(request.get<int64_t>(8), 0x1234);
        SimpleMsgBase reply(c.size ? c.size : 8);
        reply.set<int32_t>(4, c.error);
        if (c.reply == M2S_Void) {
            sendUnanswered(M2S_Void);
            const int status = exitStatus();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
            finish();
            EXPECT_TRUE(env.log().contains(", Orvex::Glue::glueFree: message_code() == M2S_ActionDescriptorProcs_FreeReply\n"))
                << env.log().right(600).constData();
        } else if (c.size != 8) {
            sendUnanswered(c.reply, &reply);
            EXPECT_TRUE(exitedWith(exitStatus(), 15));
            finish();
            EXPECT_TRUE(env.log().contains("SimpleMsgBase::load failed -- invalid size")) << env.log().right(600).constData();
        } else {
            ASSERT_TRUE(broker().send_message(c.reply, reply));
            ASSERT_EQ(broker().message_code(), S2M_Return);
            SimpleMsgBase back(392);
            back.load(*broker().pad());
            EXPECT_EQ(back.get<int64_t>(8), -2) << "the low 16 bits of the host's error";
            sendUnanswered(M2S_Stop);
            EXPECT_TRUE(exitedWith(exitStatus(), 0));
            finish();
            EXPECT_TRUE(env.log().contains("[S]: > glueFree: descriptor:0x1234\n"));
        }
    }
    ::unsetenv("ORVEX_PEER_SCENARIO");
}

// The host's parameter text with a length no stream can carry: the plug-in refuses it before
// allocating anything, takes the first block off the pad unread, keeps its (empty) list and goes
// on: the Start reports no parameter read and sends back only the two that the entry adds.
TEST_F(GlueSlave, AParameterLengthNoStreamCanCarryIsRefused)
{
    const int32_t cases[] = {0x7FFFFFFF, 0x40000001, -1, int32_t(0x80000000)};
    const std::string hostText = "z\n{\n    v 5\n    n Amnt\n    t long\n    f 0\n}\n";
    ::setenv("ORVEX_PEER_SCENARIO", "glue-params", 1);
    for (const int32_t length : cases) {
        SCOPED_TRACE(length);
        bridgetest::Env env;
        start();
        SimpleMsgBase cmd(600);
        ASSERT_TRUE(broker().send_message(M2S_Start, cmd));
        ASSERT_EQ(broker().message_code(), S2M_ReadParameters);
        SimpleMsgBase size(8);
        size.set<int32_t>(4, length);
        ASSERT_TRUE(broker().send_message(M2S_Int32, size));
        ASSERT_EQ(broker().message_code(), S2M_ClearToSend);
        ASSERT_TRUE(broker().send_data_block(hostText.data(), hostText.size()));
        ASSERT_EQ(broker().message_code(), S2M_WriteParameters);

        SimpleMsgBase request(8);
        request.load(*broker().pad());
        const int32_t written = request.get<int32_t>(4);
        ASSERT_GT(written, 0);
        ASSERT_LT(written, 4096);
        std::string text(size_t(written), '\0');
        ASSERT_TRUE(broker().send_message(M2S_ClearToSend));
        ASSERT_TRUE(broker().receive_data_block(&text[0], text.size()));
        SimpleMsgBase handle(16);
        ASSERT_TRUE(broker().send_message(M2S_Handle, handle));
        ASSERT_EQ(broker().message_code(), S2M_Return);
        SimpleMsgBase back(broker().get_msg_size() == 24 ? 24 : 392);
        back.load(*broker().pad());
        EXPECT_EQ(back.get<int64_t>(8), 0) << "the read list stayed empty";

        boost::property_tree::ptree sent;
        std::istringstream in(text);
        boost::property_tree::read_info(in, sent);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent.front().second.get<std::string>("n"), "Xtra");

        sendUnanswered(M2S_Stop);
        EXPECT_TRUE(exitedWith(exitStatus(), 0));
        finish();
        const QByteArray log = env.log();
        EXPECT_TRUE(log.contains("read_parameters_from_host : refused a text of " + QByteArray::number(length) +
                                 " bytes\n"))
            << log.right(600).constData();
        EXPECT_EQ(log.count("receiving data stream"), 1) << "only the host received, the written list";
    }
    ::unsetenv("ORVEX_PEER_SCENARIO");
}

TEST_F(GlueSlave, AHandshakeThatSelectsNoEntryFailsTheStart)
{
    bridgetest::Env env;
    ASSERT_TRUE(broker().initBroker());
    ASSERT_TRUE(ChildControl::launchChildAt(ORVEX_GLUE_PEER));
    bool connected = true;
    try {
        connected = broker().connectToChild(5);
    } catch (const std::runtime_error&) {
        connected = false;  // the slave's end gave the master its turn without an answer
    }
    EXPECT_FALSE(connected);
    EXPECT_TRUE(exitedWith(exitStatus(), 15));
    finish();
    EXPECT_TRUE(env.log().contains("std::exception std::runtime_error: Error connecting to master\n"));
}

TEST_F(GlueSlave, TheSecondEntryAbortsTheProcess)
{
    bridgetest::Env env;
    start(ORVEX_GLUE_PEER, 1);
    SimpleMsgBase cmd(600);
    sendUnanswered(M2S_Parameters, &cmd);
    const int status = exitStatus();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    finish();
    EXPECT_TRUE(env.log().contains("Error at this point: GlueEntryPoint2, 16"));
}

TEST_F(GlueSlave, ThePluginProgramServesTheSelectorsWithTheEditorsEntry)
{
    bridgetest::Env env;
    // the window's read error is a message box; the test user accepts it
    ::setenv("ORVEX_TEST_UI_ACTIONS", "cancel", 1);
    start(ORVEX_PENTIMORE_PLUGIN);
    const Reply params = selector(M2S_Parameters, 77, -5);
    ASSERT_EQ(params.code, S2M_Return);
    EXPECT_EQ(params.data, 77) << "Parameters leaves the data word";
    EXPECT_EQ(params.result, 0);
    const Reply prepare = selector(M2S_Prepare, 77, -5);
    EXPECT_EQ(prepare.result, 0);
    // Without the host image the editor's Start ends as a cancel.
    const Reply startReply = selector(M2S_Start, 77, 0);
    ASSERT_EQ(startReply.code, S2M_Return) << env.log().right(3000).constData();
    EXPECT_EQ(startReply.result, -128);
    const Reply finishReply = selector(M2S_Finish, 77, 0);
    EXPECT_EQ(finishReply.code, S2M_Return);
    broker().disconnectFromChild();
    EXPECT_TRUE(exitedWith(exitStatus(), 0));
    finish();
    EXPECT_TRUE(env.log().contains("[S]: *** Child started! master-link = "));
}

TEST_F(GlueSlave, ThePluginProgramWithoutAPadEndsInTheExceptionHandler)
{
    bridgetest::Env env;
    // "--master-link=" names no pad. The child ends at once, so the launch may already find it
    // gone; what counts is how it ended.
    ChildControl::launchChildAt(ORVEX_PENTIMORE_PLUGIN);
    EXPECT_TRUE(exitedWith(exitStatus(), 15));
    ChildControl::doneChild();
    EXPECT_TRUE(env.log().contains("std::exception std::runtime_error: Error opening file mapping object\n"))
        << env.log().right(600).constData();
}

}  // namespace
