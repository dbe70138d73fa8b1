#include "bridge/rpc/InfoText.h"

#include <boost/property_tree/info_parser.hpp>

#include <cctype>
#include <sstream>

namespace Orvex {
namespace RPC {

namespace {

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

}  // namespace

void readInfoText(const std::string& text, boost::property_tree::ptree& tree)
{
    namespace bpt = boost::property_tree;
    if (const unsigned long line = directiveLine(text))
        throw bpt::info_parser_error("directive in a peer's text", "", line);
    std::istringstream in(text);
    bpt::read_info(in, tree);
}

}  // namespace RPC
}  // namespace Orvex
