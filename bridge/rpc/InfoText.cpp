#include "bridge/rpc/InfoText.h"

#include <boost/property_tree/info_parser.hpp>

#include <cctype>
#include <cmath>
#include <sstream>

namespace Orvex {
namespace RPC {

namespace {

// A parameter text nests two levels; the tree's destructor recurses once per level, so a
// peer's text of many thousand nested braces would overflow the stack.
constexpr unsigned kMaxNesting = 64;

// The number of the first line whose first character after blanks is "#", else 0.
unsigned long directiveLine(const std::string& text)
{
    unsigned long line = 1;
    bool lineStart = true;
    for (const char c : text) {
        if (c == '\n') {
            ++line;
            lineStart = true;
        } else if (lineStart && c == '#') {
            return line;
        } else if (!(static_cast<unsigned char>(c) < 128 && std::isspace(static_cast<unsigned char>(c)))) {
            lineStart = false;
        }
    }
    return 0;
}

// The number of the line on which the reader's nesting of braces would pass kMaxNesting, else 0.
// The braces are told from keys and data the way the reader tells them, line by line; at the
// first word it cannot read it stops, as the reader will, with no deeper tree built.
unsigned long tooDeepLine(const std::string& text)
{
    namespace ip = boost::property_tree::info_parser;
    enum { Key, Data, DataContinued } state = Key;
    unsigned depth = 0;
    unsigned long lineNo = 0;
    std::istringstream in(text);
    std::string line;
    try {
        while (std::getline(in, line)) {
            ++lineNo;
            const char* p = line.c_str();
            for (;;) {
                ip::skip_whitespace(p);
                if (*p == '\0' || *p == ';') {
                    if (state == Data)
                        state = Key;
                    break;
                }
                bool more = false;
                if (state != DataContinued && (*p == '{' || *p == '}')) {
                    if (*p == '}')
                        depth -= depth > 0 ? 1 : 0;
                    else if (++depth > kMaxNesting)
                        return lineNo;
                    ++p;
                    state = Key;
                } else if (state == Key) {
                    ip::read_key(p);
                    state = Data;
                } else if (state == Data) {
                    ip::read_data(p, &more);
                    state = more ? DataContinued : Key;
                } else if (*p == '"') {
                    ip::read_string(p, &more);
                    state = more ? DataContinued : Key;
                } else {
                    return 0;
                }
            }
        }
    } catch (const boost::property_tree::info_parser_error&) {
        // the reader raises its own error at the same word
    }
    return 0;
}

}  // namespace

void readInfoText(const std::string& text, boost::property_tree::ptree& tree)
{
    namespace bpt = boost::property_tree;
    if (const unsigned long line = directiveLine(text))
        throw bpt::info_parser_error("directive in a peer's text", "", line);
    if (const unsigned long line = tooDeepLine(text))
        throw bpt::info_parser_error("braces nested too deep in a peer's text", "", line);
    std::istringstream in(text);
    bpt::read_info(in, tree);
}

double infoDouble(const boost::property_tree::ptree& node)
{
    static const struct
    {
        const char* text;
        double value;
    } kSpelled[] = {{"inf", HUGE_VAL}, {"-inf", -HUGE_VAL}, {"nan", std::nan("")}, {"-nan", -std::nan("")}};
    const std::string& text = node.data();
    for (const auto& s : kSpelled)
        if (text == s.text)
            return s.value;
    return node.get_value<double>();
}

}  // namespace RPC
}  // namespace Orvex
