// The read- and write-descriptor procs against lists set up here: nothing reaches the pad (this
// process has none, so a request would crash it). The read list is what the host filter module
// writes (INFO text, booleans as "true"); the written list is checked through Boost's INFO reader.
// Fatal checks and stubs end a forked child; its assertion line is read back from the bridge log.
#include "BridgeTestEnv.h"

#include "bridge/plugin/GlueActionSuites.h"
#include "bridge/plugin/GlueDescriptorProcs.h"
#include "bridge/plugin/GlueForward.h"
#include "bridge/plugin/GlueHandleProcs.h"
#include "bridge/plugin/GlueParameters.h"
#include "bridge/rpc/InfoText.h"

#include <boost/property_tree/info_parser.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sstream>
#include <string>

using namespace Orvex::Glue;
using namespace Orvex::HostApi;

namespace {

const PIReadDescriptor kToken = PIReadDescriptor(SPD_Token);
const PIDescriptorHandle kReadList = reinterpret_cast<PIDescriptorHandle>(SPD_ReadedList);

std::unique_ptr<ParameterTree> fromText(const std::string& text)
{
    auto tree = std::make_unique<ParameterTree>();
    std::istringstream in(text);
    boost::property_tree::read_info(in, *tree);
    return tree;
}

// One entry of an INFO text, in the host filter module's order of sub-keys.
std::string infoEntry(const std::string& v, const std::string& n, const std::string& t, int f = 0)
{
    return "z\n{\n    v " + v + "\n    n " + n + "\n    t " + t + "\n    f " + std::to_string(f) + "\n}\n";
}

// The host's parameters as its INFO text carries them.
const std::string kHostText = infoEntry("-42", "Amnt", "long") + infoEntry("1.25", "Rads", "doub", 2) +
                              infoEntry("true", "Lock", "bool") + infoEntry("2", "Flag", "bool") +
                              infoEntry("1316121964", "Mode", "enum") +
                              infoEntry("\"" + std::string(300, 'q') + "\"", "Name", "TEXT") +
                              infoEntry("\"two words\"", "0x01020304", "TEXT") + infoEntry("7", "Pint", "long");

class GlueDescriptors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        releaseParameterLists();
        r_parameters = fromText(kHostText);
    }
    void TearDown() override { releaseParameterLists(); }
    // Opens and moves to the entry of the given key.
    void openAt(uint32_t key)
    {
        ASSERT_EQ(glueOpenReadDescriptor(kReadList, nullptr), kToken);
        DescriptorKeyID k = 0;
        while (glueGetKey(kToken, &k, nullptr, nullptr))
            if (k == key)
                return;
        FAIL() << "no key " << key;
    }
    // Runs the statement in a forked child that must end through the terminate path; the
    // assertion line it left in the bridge log.
    template <class F>
    QByteArray fatal(F statement)
    {
        env.clearLog();
        EXPECT_EXIT(statement(), ::testing::KilledBySignal(SIGABRT), "");
        return env.log();
    }
    bridgetest::Env env;
};

struct sKeyRow
{
    uint32_t key, type;
    int32_t flags;
};

TEST_F(GlueDescriptors, GetKeyReturnsEveryEntryInListOrderThenFalseWithoutWriting)
{
    const sKeyRow rows[] = {
        {fourCC('A', 'm', 'n', 't'), fourCC('l', 'o', 'n', 'g'), 0}, {fourCC('R', 'a', 'd', 's'), fourCC('d', 'o', 'u', 'b'), 2},
        {fourCC('L', 'o', 'c', 'k'), fourCC('b', 'o', 'o', 'l'), 0}, {fourCC('F', 'l', 'a', 'g'), fourCC('b', 'o', 'o', 'l'), 0},
        {fourCC('M', 'o', 'd', 'e'), fourCC('e', 'n', 'u', 'm'), 0}, {fourCC('N', 'a', 'm', 'e'), fourCC('T', 'E', 'X', 'T'), 0},
        {0x01020304, fourCC('T', 'E', 'X', 'T'), 0},                 {fourCC('P', 'i', 'n', 't'), fourCC('l', 'o', 'n', 'g'), 0},
    };
    ASSERT_EQ(glueOpenReadDescriptor(kReadList, nullptr), kToken);
    for (const sKeyRow& row : rows) {
        DescriptorKeyID key = 0;
        DescriptorTypeID type = 0;
        int32_t flags = -1;
        ASSERT_TRUE(glueGetKey(kToken, &key, &type, &flags));
        EXPECT_EQ(key, row.key);
        EXPECT_EQ(type, row.type);
        EXPECT_EQ(flags, row.flags);
    }
    DescriptorKeyID key = 11;
    DescriptorTypeID type = 12;
    int32_t flags = 13;
    EXPECT_FALSE(glueGetKey(kToken, &key, &type, &flags));
    EXPECT_EQ(key, 11u);
    EXPECT_EQ(type, 12u);
    EXPECT_EQ(flags, 13);
    // called again, it starts over at the first entry
    EXPECT_TRUE(glueGetKey(kToken, &key, nullptr, nullptr));
    EXPECT_EQ(key, rows[0].key);
    // close and open: the first entry again, from the same list (no host here to ask)
    EXPECT_TRUE(glueGetKey(kToken, &key, nullptr, nullptr));
    EXPECT_EQ(glueCloseReadDescriptor(kToken), noErr);
    ASSERT_EQ(glueOpenReadDescriptor(kReadList, nullptr), kToken);
    EXPECT_TRUE(glueGetKey(kToken, &key, nullptr, nullptr));
    EXPECT_EQ(key, rows[0].key);
    EXPECT_TRUE(env.log().contains("[S]: glueGetKey( 0x44444488 ) -> Rads, doub, 2\n")) << env.log().constData();
}

TEST_F(GlueDescriptors, AnEmptyListEndsAtOnce)
{
    r_parameters = std::make_unique<ParameterTree>();
    DescriptorKeyID key = 5;
    EXPECT_FALSE(glueGetKey(kToken, &key, nullptr, nullptr));
    EXPECT_EQ(key, 5u);
}

TEST_F(GlueDescriptors, ValueGettersReadTheCurrentEntrysValue)
{
    int32_t i = 0;
    double f = 0;
    Boolean b = 0;
    DescriptorEnumID e = 0;
    openAt(fourCC('A', 'm', 'n', 't'));
    EXPECT_EQ(glueGetInteger(kToken, &i), noErr);
    EXPECT_EQ(i, -42);
    // no getter looks at the type
    EXPECT_EQ(glueGetFloat(kToken, &f), noErr);
    EXPECT_EQ(f, -42.0);
    openAt(fourCC('R', 'a', 'd', 's'));
    EXPECT_EQ(glueGetFloat(kToken, &f), noErr);
    EXPECT_EQ(f, 1.25);
    openAt(fourCC('L', 'o', 'c', 'k'));  // the host's "true"
    EXPECT_EQ(glueGetBoolean(kToken, &b), noErr);
    EXPECT_EQ(b, 1);
    openAt(fourCC('F', 'l', 'a', 'g'));  // an integer's low byte
    EXPECT_EQ(glueGetBoolean(kToken, &b), noErr);
    EXPECT_EQ(b, 2);
    openAt(fourCC('M', 'o', 'd', 'e'));
    EXPECT_EQ(glueGetEnumerated(kToken, &e), noErr);
    EXPECT_EQ(e, fourCC('N', 'r', 'm', 'l'));
    // a null out-pointer: nothing read or written, 0
    EXPECT_EQ(glueGetInteger(kToken, nullptr), noErr);
    EXPECT_EQ(glueGetFloat(kToken, nullptr), noErr);
    EXPECT_EQ(glueGetBoolean(kToken, nullptr), noErr);
    EXPECT_EQ(glueGetEnumerated(kToken, nullptr), noErr);
}

struct sPinRow
{
    int32_t stored, min, max, expected;
};

TEST_F(GlueDescriptors, PinnedIntegersTakeTheMinimumFirstThenTheMaximum)
{
    for (const sPinRow& row : {sPinRow{7, 10, 5, 5}, sPinRow{3, 10, 5, 5}, sPinRow{7, 0, 10, 7}, sPinRow{7, 8, 10, 8},
                               sPinRow{7, 0, 6, 6}}) {
        SCOPED_TRACE(row.stored * 1000 + row.min * 100 + row.max);
        (*r_parameters->rbegin()).second.put("v", row.stored);  // 'Pint'
        openAt(fourCC('P', 'i', 'n', 't'));
        int32_t v = -1;
        EXPECT_EQ(glueGetPinnedInteger(kToken, row.min, row.max, &v), noErr);
        EXPECT_EQ(v, row.expected);
        EXPECT_EQ(glueGetPinnedInteger(kToken, row.min, row.max, nullptr), noErr);
    }
    EXPECT_TRUE(env.log().contains("[S]: glueGetPinnedInteger( 0x44444488, 10, 5 ) -> [0] 5\n"));
}

TEST_F(GlueDescriptors, PinnedFloatsApplyOnlyTheBoundsGiven)
{
    openAt(fourCC('R', 'a', 'd', 's'));  // 1.25
    const double one = 1.0, two = 2.0;
    double v = 0;
    EXPECT_EQ(glueGetPinnedFloat(kToken, nullptr, &one, &v), noErr);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(glueGetPinnedFloat(kToken, &two, nullptr, &v), noErr);
    EXPECT_EQ(v, 2.0);
    EXPECT_EQ(glueGetPinnedFloat(kToken, nullptr, nullptr, &v), noErr);
    EXPECT_EQ(v, 1.25);
    EXPECT_TRUE(env.log().contains("[S]: glueGetPinnedFloat( 0x44444488, none, 1.000000 ) -> [0] 1.000000\n"))
        << env.log().constData();
}

TEST_F(GlueDescriptors, GetStringCutsTheTextTo255Characters)
{
    openAt(fourCC('N', 'a', 'm', 'e'));
    Str255 s;
    std::memset(s, 'x', sizeof s);
    EXPECT_EQ(glueGetString(kToken, &s), noErr);
    EXPECT_EQ(s[0], 255);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s) + 1, 255), std::string(255, 'q'));
    openAt(0x01020304);
    EXPECT_EQ(glueGetString(kToken, &s), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s) + 1, s[0]), "two words");
}

// The text handle is served by the handle procs from the latest text, never from the host.
TEST_F(GlueDescriptors, TwoGetTextsGiveOneHandleWithTheSecondText)
{
    Handle first = nullptr, second = nullptr;
    openAt(fourCC('N', 'a', 'm', 'e'));
    EXPECT_EQ(glueGetText(kToken, &first), noErr);
    EXPECT_EQ(glueGetPIHandleSize(first), 300);
    openAt(0x01020304);
    EXPECT_EQ(glueGetText(kToken, &second), noErr);
    EXPECT_EQ(uintptr_t(first), SPD_TextHandle);
    EXPECT_EQ(second, first);
    ASSERT_EQ(glueGetPIHandleSize(second), 9);
    EXPECT_EQ(std::string(glueLockPIHandle(second, 0), 9), "two words");
    glueUnlockPIHandle(second);
    EXPECT_EQ(glueSetPIHandleSize(second, 12), noErr);
    EXPECT_EQ(*cur_text, std::string("two words\0\0\0", 12));
    glueDisposePIHandle(second);
    EXPECT_EQ(lockedHandleCount(), 0);
    EXPECT_TRUE(env.log().contains("[S]: glueDisposePIHandle : skip 0x44000000\n"));
}

TEST_F(GlueDescriptors, AnEntryWithoutItsValueIsThePropertyTreesError)
{
    r_parameters = fromText("z\n{\n    n Amnt\n    t long\n    f 0\n}\n" + infoEntry("abc", "Word", "long"));
    openAt(fourCC('A', 'm', 'n', 't'));
    int32_t i = 0;
    EXPECT_THROW(glueGetInteger(kToken, &i), boost::property_tree::ptree_bad_path);
    EXPECT_EQ(glueGetInteger(kToken, nullptr), noErr) << "without an out-pointer nothing is read";
    openAt(fourCC('W', 'o', 'r', 'd'));
    EXPECT_THROW(glueGetInteger(kToken, &i), boost::property_tree::ptree_bad_data);
    Boolean b = 0;
    EXPECT_THROW(glueGetBoolean(kToken, &b), boost::property_tree::ptree_bad_data);
    EXPECT_EQ(glueGetBoolean(kToken, nullptr), noErr);
}

// The written list as the host filter module reads it: one "z" per put, in order.
TEST_F(GlueDescriptors, AWritePassAppendsOneEntryPerPut)
{
    PIWriteDescriptor w = glueOpenWriteDescriptor();
    EXPECT_EQ(gluePutInteger(w, fourCC('G', 'o', 'n', 'e'), 1), noErr);
    w = glueOpenWriteDescriptor();  // the first pass is dropped
    EXPECT_EQ(uintptr_t(w), SPD_Token);
    const double rads = -0.5;
    const uint8_t counted[] = {3, 'a', 'b', 'c', 'd'}, empty[] = {0};
    EXPECT_EQ(gluePutInteger(w, fourCC('A', 'm', 'n', 't'), -7), noErr);
    EXPECT_EQ(gluePutFloat(w, fourCC('R', 'a', 'd', 's'), &rads), noErr);
    EXPECT_EQ(gluePutBoolean(w, fourCC('L', 'o', 'c', 'k'), 1), noErr);
    EXPECT_EQ(gluePutEnumerated(w, fourCC('M', 'o', 'd', 'e'), fourCC('M', 'd', 'T', 'y'), fourCC('N', 'r', 'm', 'l')),
              noErr);
    EXPECT_EQ(gluePutString(w, 0x01020304, counted), noErr);
    EXPECT_EQ(gluePutString(w, fourCC('E', 'm', 'p', 't'), empty), noErr);
    PIDescriptorHandle written = nullptr;
    EXPECT_EQ(glueCloseWriteDescriptor(w, &written), noErr);
    EXPECT_EQ(uintptr_t(written), SPD_WrittenList);
    EXPECT_EQ(glueCloseWriteDescriptor(w, nullptr), noErr);
    std::string text;
    ASSERT_TRUE(parametersToText(*w_parameters, text));
    const auto read = fromText(text);
    struct Row
    {
        std::string n, t, v, e;
    };
    const Row rows[] = {{"Amnt", "long", "-7", ""},   {"Rads", "doub", "-0.5", ""},
                        {"Lock", "bool", "1", ""},    {"Mode", "enum", "1316121964", "1298420857"},
                        {"0x01020304", "TEXT", "abc", ""}, {"Empt", "TEXT", "", ""}};
    ASSERT_EQ(read->size(), std::size(rows));
    size_t i = 0;
    for (const auto& z : *read) {
        const Row& row = rows[i++];
        SCOPED_TRACE(row.n);
        EXPECT_EQ(z.first, "z");
        EXPECT_EQ(z.second.get<std::string>("n"), row.n);
        EXPECT_EQ(z.second.get<std::string>("t"), row.t);
        EXPECT_EQ(z.second.get<std::string>("v"), row.v);
        EXPECT_EQ(z.second.get<int>("f"), 0);
        EXPECT_EQ(z.second.get<std::string>("e", ""), row.e);
    }
}

// Floats the plug-in writes come back through the INFO text to its read procs, the ones that
// are no finite number too: the writer spells them "inf", "-nan" and so on, which the tree's own
// conversion refuses. The oracle is the value written; an undefined value keeps its sign.
TEST_F(GlueDescriptors, FloatsRoundTripThroughTheTextInfiniteAndUndefinedOnesToo)
{
    const double values[] = {HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""), 1.25, -0.5, 1e300, 0.0};
    PIWriteDescriptor w = glueOpenWriteDescriptor();
    uint32_t key = fourCC('F', 'l', 't', 'A');
    for (const double v : values)
        EXPECT_EQ(gluePutFloat(w, key++, &v), noErr);
    EXPECT_EQ(gluePutInteger(w, fourCC('A', 'm', 'n', 't'), 7), noErr);  // the entry after them
    std::string text;
    ASSERT_TRUE(parametersToText(*w_parameters, text));
    r_parameters = std::make_unique<ParameterTree>();
    Orvex::RPC::readInfoText(text, *r_parameters);
    ASSERT_EQ(glueOpenReadDescriptor(kReadList, nullptr), kToken);
    DescriptorKeyID k = 0;
    for (const double v : values) {
        SCOPED_TRACE(v);
        ASSERT_TRUE(glueGetKey(kToken, &k, nullptr, nullptr));
        double plain = 0, pinned = 0;
        ASSERT_EQ(glueGetFloat(kToken, &plain), noErr);
        ASSERT_EQ(glueGetPinnedFloat(kToken, nullptr, nullptr, &pinned), noErr);
        for (const double got : {plain, pinned}) {
            EXPECT_EQ(std::isnan(got), std::isnan(v));
            EXPECT_EQ(std::signbit(got), std::signbit(v));
            if (!std::isnan(v)) {
                EXPECT_EQ(got, v);
            }
        }
    }
    int32_t i = 0;
    ASSERT_TRUE(glueGetKey(kToken, &k, nullptr, nullptr));
    EXPECT_EQ(k, fourCC('A', 'm', 'n', 't'));
    EXPECT_EQ(glueGetInteger(kToken, &i), noErr);
    EXPECT_EQ(i, 7);
}

TEST_F(GlueDescriptors, ReleasingTheListsClearsAllFour)
{
    openAt(fourCC('N', 'a', 'm', 'e'));
    glueGetText(kToken, nullptr);
    glueOpenWriteDescriptor();
    releaseParameterLists();
    EXPECT_FALSE(r_parameters);
    EXPECT_FALSE(r_parameters_iterator);
    EXPECT_FALSE(w_parameters);
    EXPECT_FALSE(cur_text);
}

// ---- Fatal checks and stubs: the process ends after its assertion line.

struct sFatalRow
{
    const char* name;
    void (*call)();
    const char* line;
};

void PrintTo(const sFatalRow& row, std::ostream* os)
{
    *os << row.name;
}

class GlueDescriptorFatal : public GlueDescriptors, public ::testing::WithParamInterface<sFatalRow>
{
};

TEST_P(GlueDescriptorFatal, EndsTheProcessAfterItsAssertionLine)
{
    const QByteArray log = fatal(GetParam().call);
    EXPECT_TRUE(log.contains("[S]: ASSERTION FAILED: ")) << log.constData();
    EXPECT_TRUE(log.contains(GetParam().line)) << log.constData();
}

const PIReadDescriptor kOtherToken = PIReadDescriptor(uintptr_t(0x1234));

INSTANTIATE_TEST_SUITE_P(
    Checks, GlueDescriptorFatal,
    ::testing::Values(
        sFatalRow{"OpenOfAnotherHandle", [] { glueOpenReadDescriptor(nullptr, nullptr); },
                  ", Orvex::Glue::glueOpenReadDescriptor: d == PIDescriptorHandle( SPD_ReadedList )\n"},
        sFatalRow{"ReadWithAnotherToken", [] { glueGetKey(kOtherToken, nullptr, nullptr, nullptr); },
                  ", Orvex::Glue::glueGetKey: d == PIReadDescriptor( SPD_Token )\n"},
        sFatalRow{"ValueBeforeAnyKey",
                  [] {
                      glueOpenReadDescriptor(kReadList, nullptr);
                      glueGetInteger(kToken, nullptr);
                  },
                  ", Orvex::Glue::glueGetInteger: r_parameters_iterator\n"},
        sFatalRow{"ValueAfterTheLastKey",
                  [] {
                      glueOpenReadDescriptor(kReadList, nullptr);
                      while (glueGetKey(kToken, nullptr, nullptr, nullptr)) {
                      }
                      int32_t i;
                      glueGetInteger(kToken, &i);
                  },
                  ", Orvex::Glue::glueGetInteger: *r_parameters_iterator != r_parameters->end()\n"},
        sFatalRow{"KeyWithoutAList",
                  [] {
                      r_parameters.reset();
                      glueGetKey(kToken, nullptr, nullptr, nullptr);
                  },
                  ", Orvex::Glue::glueGetKey: r_parameters\n"},
        sFatalRow{"PutWithoutAnOpen", [] { gluePutInteger(PIWriteDescriptor(SPD_Token), 1, 2); },
                  ", Orvex::Glue::gluePutInteger: w_parameters\n"},
        sFatalRow{"CloseWithAnotherToken",
                  [] {
                      glueOpenWriteDescriptor();
                      glueCloseWriteDescriptor(PIWriteDescriptor(kOtherToken), nullptr);
                  },
                  ", Orvex::Glue::glueCloseWriteDescriptor: d == PIWriteDescriptor( SPD_Token )\n"},
        sFatalRow{"TextHandleBeforeAnyText", [] { glueGetPIHandleSize(reinterpret_cast<Handle>(SPD_TextHandle)); },
                  ": cur_text\n"},
        sFatalRow{"ReadStub", [] { glueReadDescriptorProcs()->getUnitFloatProc(kToken, nullptr, nullptr); },
                  ", Orvex::Glue::glueGetUnitFloat: false\n"},
        sFatalRow{"PinnedUnitFloatIsTheStub",
                  [] { glueReadDescriptorProcs()->getPinnedUnitFloatProc(kToken, nullptr, nullptr, nullptr, nullptr); },
                  ", Orvex::Glue::glueGetUnitFloat: false\n"},
        sFatalRow{"WriteStub", [] { glueWriteDescriptorProcs()->putScopedObjectProc(nullptr, 0, 0, nullptr); },
                  ", Orvex::Glue::gluePutScopedObject: false\n"},
        sFatalRow{"DescriptorSuiteStub",
                  [] {
                      using Proc = OSErr (*)(PIActionDescriptor);
                      reinterpret_cast<Proc>(glueActionDescriptorSuite()->entry[8])(nullptr);  // Clear
                  },
                  ": Orvex::Glue::glueClear - NOT IMPLEMENTED!!!\n"},
        sFatalRow{"ReferenceSuiteStub",
                  [] {
                      using Proc = OSErr (*)(PIActionReference, uint32_t*);
                      reinterpret_cast<Proc>(glueActionReferenceSuite()->entry[13])(nullptr, nullptr);  // GetIndex
                  },
                  ": Orvex::Glue::glueGetIndex - NOT IMPLEMENTED!!!\n"},
        sFatalRow{"ControlSuiteStub",
                  [] {
                      using Proc = OSErr (*)(uint32_t, char*, uint32_t);
                      reinterpret_cast<Proc>(glueActionControlSuite()->entry[3])(0, nullptr, 0);  // TypeIDToStringID
                  },
                  "[S]: > Orvex::Glue::glueTypeIDToStringID, "}),
    [](const auto& info) { return std::string(info.param.name); });

// The silent stubs write nothing before their assertion; the logged ones name file and line.
TEST_F(GlueDescriptors, OnlyTheSuiteStubsSayNotImplemented)
{
    QByteArray log = fatal([] { glueWriteDescriptorProcs()->putCountProc(nullptr, 0, 0); });
    EXPECT_FALSE(log.contains("NOT IMPLEMENTED")) << log.constData();
    log = fatal([] {
        using Proc = OSErr (*)(PIActionDescriptor, uint32_t*);
        reinterpret_cast<Proc>(glueActionDescriptorSuite()->entry[5])(nullptr, nullptr);  // GetCount
    });
    EXPECT_TRUE(log.contains("GlueActionDescriptor.cpp,")) << log.constData();
    EXPECT_TRUE(log.contains("GlueActionDescriptor.cpp:")) << log.constData();
}

// The placeholder slots answer -1 without a request (this process has no pad to send on).
TEST(GlueSuiteTables, PlaceholderSlotsReturnMinusOneAndEverySlotIsFilled)
{
    using Placeholder = int32_t (*)();
    const auto* d = glueActionDescriptorSuite();
    const auto* c = glueActionControlSuite();
    for (int slot = 51; slot <= 53; ++slot)
        EXPECT_EQ(reinterpret_cast<Placeholder>(d->entry[slot - 1])(), -1) << slot;
    for (int slot = 9; slot <= 15; ++slot)
        EXPECT_EQ(reinterpret_cast<Placeholder>(c->entry[slot - 1])(), -1) << slot;
    for (void* e : d->entry)
        EXPECT_NE(e, nullptr);
    for (void* e : glueActionReferenceSuite()->entry)
        EXPECT_NE(e, nullptr);
    // the forwarded procs sit in their slots
    EXPECT_EQ(d->entry[4], reinterpret_cast<void*>(&glueHasKey));
    EXPECT_EQ(d->entry[42], reinterpret_cast<void*>(&glueGetZString));
    EXPECT_EQ(glueActionReferenceSuite()->entry[9], reinterpret_cast<void*>(&gluePutProperty));
    EXPECT_EQ(c->entry[6], reinterpret_cast<void*>(&glueSuspendHistory));
    EXPECT_EQ(glueReadDescriptorProcs()->numReadDescriptorProcs, 18);
    EXPECT_EQ(glueWriteDescriptorProcs()->numWriteDescriptorProcs, 16);
    EXPECT_EQ(glueReadDescriptorProcs()->readDescriptorProcsVersion, 0);
}

}  // namespace
