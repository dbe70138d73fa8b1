// The plug-in side's parameter lists: the entries the adders make, as Boost's INFO reader reads
// the text they are sent as.
#include "bridge/plugin/GlueParameters.h"

#include <boost/property_tree/info_parser.hpp>

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <vector>

using namespace Orvex::Glue;

namespace {

std::vector<std::string> keysOf(const ParameterTree& entry)
{
    std::vector<std::string> keys;
    for (const auto& child : entry)
        keys.push_back(child.first);
    return keys;
}

TEST(GlueParameters, EachAdderWritesOneEntryInTheTextsOrder)
{
    w_parameters = std::make_unique<ParameterTree>();
    addIntegerParameter(0x416D6E74, 128);        // 'Amnt'
    addIntegerParameter(0x416D6E74, -3);         // the same key again: both kept, in order
    addFloatParameter(0x52616473, 1.25);         // 'Rads'
    addBoolParameter(0x4C6F636B, 1);             // 'Lock'
    addTextParameter(0x01020304, "two words");   // not printable: hex
    addEnumParameter(0x4D6F6465, 0x4D645479, 7); // 'Mode' of 'MdTy'
    std::string text;
    ASSERT_TRUE(parametersToText(*w_parameters, text));
    ParameterTree read;
    std::istringstream in(text);
    boost::property_tree::read_info(in, read);
    ASSERT_EQ(read.size(), 6u);
    struct Expected
    {
        std::string v, n, t;
        bool hasE;
    };
    const Expected expected[] = {
        {"128", "Amnt", "long", false},       {"-3", "Amnt", "long", false},
        {"1.25", "Rads", "doub", false},      {"1", "Lock", "bool", false},
        {"two words", "0x01020304", "TEXT", false}, {"7", "Mode", "enum", true},
    };
    size_t i = 0;
    for (const auto& z : read) {
        SCOPED_TRACE(i);
        EXPECT_EQ(z.first, "z");
        const Expected& e = expected[i++];
        EXPECT_EQ(z.second.get<std::string>("v"), e.v);
        EXPECT_EQ(z.second.get<std::string>("n"), e.n);
        EXPECT_EQ(z.second.get<std::string>("t"), e.t);
        EXPECT_EQ(z.second.get<int>("f"), 0);
        if (e.hasE) {
            EXPECT_EQ(z.second.get<uint32_t>("e"), 0x4D645479u);
            EXPECT_EQ(keysOf(z.second), (std::vector<std::string>{"v", "e", "n", "t", "f"}));
        } else {
            EXPECT_EQ(keysOf(z.second), (std::vector<std::string>{"v", "n", "t", "f"}));
        }
    }
    w_parameters.reset();
}

// The host module reads an enumeration's value and type as int32 and writes the codes it reads
// from its own descriptor that way, high bit and all: the plug-in's text must give the same codes
// back, or the host refuses the whole list.
TEST(GlueParameters, EnumerationCodesReadBackAsTheHostsInt32)
{
    const uint32_t codes[] = {0x4E726D6C, 0x7FFFFFFF, 0x80000000, 0xC1A5B2E0, 0xFFFFFFFF};
    w_parameters = std::make_unique<ParameterTree>();
    for (const uint32_t code : codes)
        addEnumParameter(0x4D6F6465, code, ~code);  // 'Mode'
    std::string text;
    ASSERT_TRUE(parametersToText(*w_parameters, text));
    w_parameters.reset();
    ParameterTree read;
    std::istringstream in(text);
    boost::property_tree::read_info(in, read);
    ASSERT_EQ(read.size(), std::size(codes));
    size_t i = 0;
    for (const auto& z : read) {
        const uint32_t code = codes[i++];
        SCOPED_TRACE(code);
        EXPECT_EQ(z.second.get_optional<int32_t>("e"), boost::optional<int32_t>(int32_t(code)));
        EXPECT_EQ(z.second.get_optional<int32_t>("v"), boost::optional<int32_t>(int32_t(~code)));
    }
}

TEST(GlueParameters, AnEmptyListIsAnEmptyText)
{
    std::string text = "x";
    ASSERT_TRUE(parametersToText(ParameterTree(), text));
    EXPECT_TRUE(text.empty());
}

}  // namespace
