// The host's reading of the parameter text the plug-in process sends: each entry written into
// the new descriptor with its key, type and value; a text that cannot be read fails the write
// and leaves the old descriptor in place, whatever the text asks the reader to do.
#include "ParameterTextHost.h"

#include "bridge/host/ParameterText.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace Orvex;
using namespace Orvex::BridgeTest;

namespace {

// The text as Boost's own writer makes it from entries of key, type, value.
std::string infoText(const std::vector<std::array<std::string, 3>>& entries)
{
    boost::property_tree::ptree tree;
    for (const auto& e : entries) {
        boost::property_tree::ptree z;
        z.put("v", e[2]);
        if (e[1] == "enum")
            z.put("e", 0x4D645479);
        z.put("n", e[0]);
        z.put("t", e[1]);
        z.put("f", 0);
        tree.add_child("z", z);
    }
    std::ostringstream out;
    boost::property_tree::write_info(out, tree);
    return out.str();
}

TEST(HostParameterText, EachEntryGoesIntoTheNewDescriptor)
{
    ParameterTextHost host;
    const HostApi::PIDescriptorHandle old = host.descriptor();
    const std::string longText(300, 'x');
    ASSERT_TRUE(Thunk::write_params_from_string(infoText({{"Amnt", "long", "-12"},
                                                          {"Rads", "doub", "2.5"},
                                                          {"Lock", "bool", "true"},
                                                          {"Mode", "enum", "7"},
                                                          {"0x01020304", "TEXT", "two words"},
                                                          {"Note", "TEXT", longText}})));
    const std::vector<WrittenEntry> expected = {
        {0x416D6E74, 'i', "-12"},          {0x52616473, 'f', "2.500000"},
        {0x4C6F636B, 'b', "1"},            {0x4D6F6465, 'e', std::to_string(0x4D645479) + " 7"},
        {0x01020304, 's', "two words"},    {0x4E6F7465, 't', longText},
    };
    ASSERT_EQ(host.written().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.written()[i].key, expected[i].key);
        EXPECT_EQ(host.written()[i].kind, expected[i].kind);
        EXPECT_EQ(host.written()[i].value, expected[i].value);
    }
    EXPECT_NE(host.descriptor(), old);
    EXPECT_EQ(host.liveHandles(), 1);  // the old descriptor went
}

// The plug-in writes a Boolean as the integer it was given, any non-zero value for true, and
// the host's own text spells them "true" and "false": each reaches the host's descriptor as its
// Boolean.
TEST(HostParameterText, BooleansAsEitherSideWritesThemReachTheDescriptor)
{
    const std::pair<const char*, const char*> cases[] = {{"0", "0"},    {"1", "1"},    {"16", "1"},  {"255", "1"},
                                                         {"-1", "1"},   {"true", "1"}, {"false", "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ParameterTextHost host;
        ASSERT_TRUE(Thunk::write_params_from_string(infoText({{"Lock", "bool", c.first}, {"Amnt", "long", "3"}})));
        ASSERT_EQ(host.written().size(), 2u);
        EXPECT_EQ(host.written()[0].kind, 'b');
        EXPECT_EQ(host.written()[0].value, c.second);
        EXPECT_EQ(host.written()[1].value, "3");
    }
}

// Float values as the host's descriptor gives them, through the text the reader makes of them
// (Boost's writer, as for the host's parameters) and back into a new descriptor: each arrives as
// the same double, infinities and undefined values included, and the keys after them too.
TEST(HostParameterText, FloatsComeBackAsTheHostGaveThem)
{
    const double values[] = {0.1, -0.0, 1.0 / 3, 5e-324, 1.7976931348623157e308, HUGE_VAL, -HUGE_VAL,
                             std::nan(""), -std::nan("")};
    for (const double v : values) {
        SCOPED_TRACE(v);
        boost::property_tree::ptree tree, z, after;
        z.put("n", "Rads");
        z.put("t", "doub");
        z.put("f", 0);
        z.put("v", v);
        tree.add_child("z", z);
        after.put("n", "Amnt");
        after.put("t", "long");
        after.put("f", 0);
        after.put("v", 7);
        tree.add_child("z", after);
        std::ostringstream text;
        boost::property_tree::write_info(text, tree, boost::property_tree::info_writer_settings<char>(' ', 4));
        ParameterTextHost host;
        ASSERT_TRUE(Thunk::write_params_from_string(text.str())) << text.str();
        ASSERT_EQ(host.written().size(), 2u);
        const double got = host.written()[0].number;
        EXPECT_EQ(std::isnan(got), std::isnan(v));
        EXPECT_EQ(std::signbit(got), std::signbit(v));
        if (!std::isnan(v)) {
            EXPECT_EQ(got, v);
        }
        EXPECT_EQ(host.written()[1].value, "7");
    }
}

// The host's descriptor read for the plug-in process: the reading stops where getKeyProc says
// false. A reader that answers a key every time has no end; past the key limit the descriptor is
// not read at all (the empty text, the reader closed), instead of asking for keys forever. The
// test host stops at kEndless keys, so that a reader without a limit ends too, with a wrong text.
TEST(HostParameterText, ADescriptorWithoutAnEndOfItsKeysIsNotRead)
{
    constexpr long kEndless = 4L * Thunk::kMaxDescriptorKeys;
    struct Case
    {
        const char* name;
        uint32_t type;
        long keys;
        bool refused;
        const char* value;
    };
    const Case cases[] = {
        {"three integers", 0x6C6F6E67, 3, false, "5"},
        {"as many floats as the limit", 0x646F7562, Thunk::kMaxDescriptorKeys, false, "0.5"},
        {"integers without an end", 0x6C6F6E67, kEndless, true, ""},
        {"floats without an end", 0x646F7562, kEndless, true, ""},
        {"a type not carried, without an end", 0x6F626A20, kEndless, true, ""},  // 'obj '
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterTextHost host;
        host.answerKeys(c.type, c.keys);
        const std::string text = Thunk::read_params_as_string();
        EXPECT_EQ(host.readersClosed(), 1);
        EXPECT_LE(host.keysAsked(), long(Thunk::kMaxDescriptorKeys) + 1);
        if (c.refused) {
            EXPECT_TRUE(text.empty()) << text.size() << " bytes";
            continue;
        }
        boost::property_tree::ptree tree;
        std::istringstream in(text);
        boost::property_tree::read_info(in, tree);
        ASSERT_EQ(long(tree.size()), c.keys);
        for (const auto& z : tree) {
            EXPECT_EQ(z.second.get<std::string>("n"), "Amnt");
            EXPECT_EQ(z.second.get<std::string>("v"), c.value);
        }
    }
}

// A text too long for a string goes in a host handle: a host that gives none, or one it will
// not lock, fails the write before its proc is handed no handle or one without the text; the
// old descriptor stays, and neither the new handle nor the half-written descriptor is left.
TEST(HostParameterText, ALongTextWithoutAHandleKeepsTheOldDescriptor)
{
    const struct
    {
        const char* name;
        bool noNew, noLock;
    } cases[] = {{"no handle", true, false}, {"no lock", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterTextHost host;
        const HostApi::PIDescriptorHandle old = host.descriptor();
        host.refuseHandles(c.noNew, c.noLock);
        EXPECT_FALSE(Thunk::write_params_from_string(
            infoText({{"Amnt", "long", "1"}, {"Note", "TEXT", std::string(255, 'x')}, {"Rads", "doub", "2"}})));
        EXPECT_EQ(host.descriptor(), old);
        EXPECT_EQ(host.liveHandles(), 1);
        for (const WrittenEntry& e : host.written())
            EXPECT_NE(e.kind, 't');
    }
}

// A file the plug-in's text names, holding an entry the host must never write.
class IncludedFile
{
public:
    IncludedFile() : path_("/tmp/orvex-parameter-include-" + std::to_string(::getpid()) + ".info")
    {
        std::ofstream(path_) << infoText({{"Secr", "long", "42"}});
    }
    ~IncludedFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A text of braces nested depth levels deep inside one entry, closed or left open.
std::string nested(int depth, bool closed)
{
    return repeated("z {\n", depth) + (closed ? repeated("}\n", depth) : std::string());
}

TEST(HostParameterText, AnUnreadableTextKeepsTheOldDescriptor)
{
    const IncludedFile included;
    const std::string good = infoText({{"Amnt", "long", "1"}});
    const struct
    {
        const char* name;
        std::string text;
    } cases[] = {
        {"unbalanced brace", good + "}\n"},
        {"open brace", "z {\n v 1\n"},
        {"not an entry", "q { v 1 n Amnt t long f 0 }\n"},
        {"entry without key", "z { v 1 t long f 0 }\n"},
        {"integer out of range", infoText({{"Amnt", "long", "99999999999"}})},
        {"unknown directive", "#pragma once\n" + good},
        {"include of a file", good + "#include \"" + included.path() + "\"\n"},
        {"indented include", "z\n{\n  #include \"" + included.path() + "\"\n}\n"},
        {"include of a device", "#include \"/dev/zero\"\n"},
        // the tree's destructor recurses once per level
        {"braces nested a million deep", nested(1000000, true)},
        {"braces opened a million deep", nested(1000000, false)},
        {"braces nested on one line", repeated("z { ", 1000000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterTextHost host;
        const HostApi::PIDescriptorHandle old = host.descriptor();
        EXPECT_FALSE(Thunk::write_params_from_string(c.text));
        EXPECT_EQ(host.descriptor(), old);
        EXPECT_EQ(host.liveHandles(), 1);  // the half-written descriptor went
        for (const WrittenEntry& e : host.written())
            EXPECT_NE(e.key, 0x53656372u) << "the included file was read";
    }
}

}  // namespace
