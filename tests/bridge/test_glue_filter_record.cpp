// The local filter record in-process: which slots the host's presence flags give, the procs that
// are not emulated, the checks of colour services that send nothing (there is no pad here: a
// request would crash the test), and the plug-in's error string in the return record.
#include "BridgeTestEnv.h"
#include "bridge/plugin/GlueFilterRecord.h"
#include "bridge/plugin/GlueForward.h"
#include "bridge/plugin/GlueHandleProcs.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <string>
#include <vector>

using namespace Orvex::Glue;
using namespace Orvex::HostApi;
using Orvex::RPC::SimpleMsgBase;

namespace {

void initRecord(bool colourServices, bool propertyProcs)
{
    SimpleMsgBase m(600);
    m.set<uint8_t>(27, colourServices);
    m.set<uint8_t>(29, propertyProcs);
    m.set<int32_t>(48, 64);
    m.set<int32_t>(52, 48);
    m.set<int16_t>(160, 3);
    initFilterRecord(m);
}

TEST(GlueFilterRecord, TheColourSlotFollowsTheHostsFlagAndTheObsoletePropertyProcIsAlways)
{
    for (const bool colour : {false, true})
        for (const bool properties : {false, true}) {
            SCOPED_TRACE(std::to_string(colour) + std::to_string(properties));
            initRecord(colour, properties);
            const ColorServicesProc slot = filterRecord->colorServices;
            EXPECT_EQ(slot, colour ? glueColorServices : nullptr);
            const auto obsolete = filterRecord->getPropertyObsolete;
            EXPECT_EQ(obsolete, glueGetProperty);
            EXPECT_EQ(filterRecord->propertyProcs != nullptr, properties);
        }
}

TEST(GlueFilterRecord, ColourServicesRefuseBadArgumentsWithoutARequest)
{
    initRecord(true, false);
    EXPECT_EQ(glueColorServices(nullptr), paramErr);
    for (const int16_t selector : {int16_t(4), int16_t(5), int16_t(-1), int16_t(0x7FFF)}) {
        ColorServicesInfo info{};
        info.infoSize = sizeof info;
        info.selector = selector;
        info.colorComponents[0] = 11;
        EXPECT_EQ(glueColorServices(&info), paramErr) << selector;
        EXPECT_EQ(info.colorComponents[0], 11) << "left as it was";
    }
    ColorServicesInfo samplePoint{};  // the sample point's argument is missing
    samplePoint.infoSize = sizeof samplePoint;
    samplePoint.selector = 2;
    EXPECT_EQ(glueColorServices(&samplePoint), paramErr);
}

std::vector<std::string> g_boxes;
int recordBox(const char* text)
{
    g_boxes.emplace_back(text);
    return 0;
}

TEST(GlueFilterRecord, TheProcsThatAreNotEmulatedShowTheirNameAndThrow)
{
    // the boxes' texts go to the log too: into a folder of the test's own, not the user's
    const bridgetest::Env env;
    initRecord(false, false);
    env.clearLog();
    Orvex::RPC::setErrorBoxHandler(recordBox);
    g_boxes.clear();
    try {
        filterRecord->displayPixels(nullptr, nullptr, 0, 0, nullptr);
        ADD_FAILURE() << "displayPixels returned";
    } catch (const Orvex::RPC::not_implemented& e) {
        EXPECT_STREQ(e.what(), "Orvex::Glue::glueDisplayPixels");
    }
    try {
        filterRecord->processEvent(nullptr);
        ADD_FAILURE() << "processEvent returned";
    } catch (const Orvex::RPC::not_implemented& e) {
        EXPECT_STREQ(e.what(), "Orvex::Glue::glueProcessEvent");
    }
    Orvex::RPC::setErrorBoxHandler(nullptr);
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Not implemented: Orvex::Glue::glueDisplayPixels",
                                                 "Not implemented: Orvex::Glue::glueProcessEvent"}));
    EXPECT_EQ(env.log().toStdString(), "Not implemented: Orvex::Glue::glueDisplayPixels\n"
                                       "Not implemented: Orvex::Glue::glueProcessEvent\n");
}

// The counted string behind errorString lands at 0x88; the rest of the 256 bytes stays zero.
TEST(GlueFilterRecord, TheReturnRecordCarriesThePluginsErrorString)
{
    Str255 shortText{};
    const char oops[] = "\x05oops!";
    std::memcpy(shortText, oops, sizeof oops - 1);
    shortText[7] = 'x';  // past the length: not copied
    Str255 fullText;
    fullText[0] = 255;
    for (int i = 1; i < 256; ++i)
        fullText[i] = uint8_t(i);
    struct Case
    {
        const char* name;
        Str255* text;
        std::vector<uint8_t> expected;
    };
    std::vector<uint8_t> oopsBytes(256, 0), fullBytes(fullText, fullText + 256);
    std::memcpy(oopsBytes.data(), oops, 6);
    const Case cases[] = {
        {"none", nullptr, std::vector<uint8_t>(256, 0)},
        {"short", &shortText, oopsBytes},
        {"255 characters", &fullText, fullBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        initRecord(false, false);
        filterRecord->errorString = c.text;
        SimpleMsgBase ret(392);
        collectFilterRecordChanges(ret);
        EXPECT_EQ(std::vector<uint8_t>(ret.bytes() + 0x88, ret.bytes() + 0x188), c.expected);
        EXPECT_EQ(ret.get<uint64_t>(0x78) | ret.get<uint64_t>(0x80), 0u) << "no descriptor parameters";
    }
}

TEST(GlueFilterRecord, BytesPerChannelFollowTheImageMode)
{
    const std::pair<int16_t, int> modes[] = {{0, 0}, {1, 1},  {2, 0},  {3, 1},  {4, 1},  {7, 0},  {8, 0}, {9, 1},
                                             {10, 2}, {11, 2}, {12, 2}, {13, 2}, {14, 0}, {16, 4}, {17, 4}, {18, 0}};
    for (const auto& m : modes) {
        SimpleMsgBase record(600);
        record.set<int16_t>(160, m.first);
        initFilterRecord(record);
        EXPECT_EQ(bytesPerChannel(), m.second) << "mode " << m.first;
    }
}

// The plug-in sees a marker for the host's descriptor, never the handle; the return record
// carries the handle and the flags the plug-in left.
TEST(GlueFilterRecord, TheHostsDescriptorStaysBehindAMarker)
{
    for (const int64_t handle : {int64_t(0), int64_t(0x123456789A)}) {
        SCOPED_TRACE(handle);
        SimpleMsgBase m(600);
        m.set<uint8_t>(32, 1);
        m.set<int16_t>(296, 3);
        m.set<int16_t>(298, 1);
        m.set<int16_t>(300, 2);
        m.set<int64_t>(304, handle);
        initFilterRecord(m);
        PIDescriptorParameters* d = filterRecord->descriptorParameters;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(d->descriptor), handle ? SPD_ReadedList : 0u);
        EXPECT_EQ(hostDescriptor(), handle);
        d->recordInfo = 1;  // the plug-in's answer
        SimpleMsgBase ret(392);
        collectFilterRecordChanges(ret);
        EXPECT_EQ(ret.get<int16_t>(0x78), 3);
        EXPECT_EQ(ret.get<int16_t>(0x7A), 1);
        EXPECT_EQ(ret.get<int16_t>(0x7C), 1);
        EXPECT_EQ(ret.get<int64_t>(0x80), handle);
    }
}

}  // namespace
