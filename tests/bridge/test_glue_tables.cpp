// The local filter record's proc tables and the suites the SPBasic suite hands out, in this
// process without a pad: which tables the record offers for which of the host's presence flags,
// and what sits in their slots.
#include "bridge/plugin/GlueBufferProcs.h"
#include "bridge/plugin/GlueFilterRecord.h"
#include "bridge/plugin/GlueHandleProcs.h"
#include "bridge/plugin/GlueResourceProcs.h"
#include "bridge/plugin/GlueSPBasic.h"
#include "bridge/plugin/GlueSmallSuites.h"
#include "bridge/plugin/GlueUnemulatedProcs.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::Glue;
using namespace Orvex::HostApi;

namespace {

enum : uint32_t { kResources = 24, kHandles = 25, kImageServices = 28, kProperties = 29, kPorts = 30, kBasic = 31 };

const FilterRecord& recordWith(std::initializer_list<uint32_t> flags)
{
    RPC::SimpleMsgBase m(600);
    for (uint32_t f : flags)
        m.set<uint8_t>(f, 1);
    initFilterRecord(m);
    return *filterRecord;
}

TEST(GlueTables, TheRecordOffersATableOnlyWhereTheHostHasOneButBuffersAlways)
{
    const FilterRecord& none = recordWith({});
    // The tables are packed as the host lays them out: members are read by value (a reference to a
    // member may be misaligned).
    EXPECT_EQ(+none.bufferProcs, glueBufferProcs());
    EXPECT_EQ(+none.resourceProcs, nullptr);
    EXPECT_EQ(+none.handleProcs, nullptr);
    EXPECT_EQ(+none.imageServicesProcs, nullptr);
    EXPECT_EQ(+none.propertyProcs, nullptr);
    EXPECT_EQ(+none.channelPortProcs, nullptr);
    EXPECT_EQ(+none.sSPBasic, nullptr);
    const FilterRecord& all = recordWith({kResources, kHandles, kImageServices, kProperties, kPorts, kBasic});
    EXPECT_EQ(+all.bufferProcs, glueBufferProcs());
    EXPECT_EQ(+all.resourceProcs, glueResourceProcs());
    EXPECT_EQ(+all.handleProcs, glueHandleProcs());
    EXPECT_EQ(+all.imageServicesProcs, glueImageServicesProcs());
    EXPECT_EQ(+all.propertyProcs, gluePropertyProcs());
    EXPECT_EQ(+all.channelPortProcs, glueChannelPortProcs());
    EXPECT_EQ(+all.sSPBasic, glueSPBasicSuite());
    AboutRecord about;
    initAboutRecord(about);
    EXPECT_EQ(+about.sSPBasic, glueSPBasicSuite()) << "About always gets the basic suite";
}

TEST(GlueTables, VersionsCountsAndSlots)
{
    const ResourceProcs& r = *glueResourceProcs();
    EXPECT_EQ(+r.resourceProcsVersion, 3);
    EXPECT_EQ(+r.numResourceProcs, 4);
    EXPECT_EQ(+r.addProc, glueAddPIResource);
    const BufferProcs& b = *glueBufferProcs();
    EXPECT_EQ(+b.bufferProcsVersion, 2);
    EXPECT_EQ(+b.numBufferProcs, 5);
    EXPECT_EQ(+b.spaceProc(), 268435456);
    EXPECT_EQ(+b.spaceProc64(), 268435456);
    EXPECT_EQ(+b.reserveProc, glueReserveSpaceProc);
    EXPECT_EQ(+b.allocateProc64, glueAllocateBuffer64);
    EXPECT_EQ(+glueImageServicesProcs()->numImageServicesProcs, 6);
    EXPECT_EQ(+glueChannelPortProcs()->numChannelPortProcs, 3);
    // The handle suite reaches the record's handle procs, so both share the locks.
    const PSHandleSuite2& h = *glueHandleSuite();
    EXPECT_EQ(+h.New, +glueHandleProcs()->newProc);
    EXPECT_EQ(+h.Dispose, +glueHandleProcs()->disposeProc);
    EXPECT_EQ(+h.GetSize, +glueHandleProcs()->getSizeProc);
    EXPECT_EQ(+h.SetSize, +glueHandleProcs()->setSizeProc);
    EXPECT_EQ(+h.SetLock, glueLockPiHandle2);
    const PSUIHooksSuite& u = *glueUIHooksSuite();
    for (int i = 0; i < kUIHooksSlots; ++i)
        EXPECT_EQ(u.entry[i] != nullptr, i == kUIHooksGetPluginNameSlot - 1) << "UIHooks slot " << i + 1;
    EXPECT_EQ(u.getPluginName(), glueGetPluginName);
    const ASZStringSuite& z = *glueZStringSuite();
    for (int i = 0; i < kZStringSlots; ++i)
        EXPECT_EQ(z.entry[i] != nullptr, i == kZStringReleaseSlot - 1) << "ZString slot " << i + 1;
    EXPECT_EQ(z.release(), glueRelease);
}

// A refusal sends nothing: here there is no pad to send on.
TEST(GlueTables, SuitesNotServedAreRefusedWithSFdAndLeaveTheOutValue)
{
    struct Case
    {
        const char* name;
        int32_t version;
    };
    const Case cases[] = {{"AS ZString Suite", 2},
                          {"Photoshop Handle Suite for Plug-ins", 1},
                          {"Photoshop UIHooks Suite for Plug-ins", 2},
                          {"AS ZString Suite ", 1},
                          {"df135115-c769-11d0-8079-00c04fd7ec47", 1},
                          {"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const void* suite = &c;
        EXPECT_EQ(glueSPAcquireSuite(c.name, c.version, &suite), 1394689636);
        EXPECT_EQ(suite, &c);
    }
    EXPECT_EQ(kSuiteNotFound, int32_t(fourCC('S', '!', 'F', 'd')));
}

}  // namespace
