#pragma once
// Boost's INFO reading of a text that came from the other process. The reader would follow an
// "#include" line to any file the peer names (a device such as /dev/zero never ends); such text
// is refused instead, as is any other directive line the reader knows no meaning for, and a text
// whose braces nest deeper than a parameter tree ever does.

#include <boost/property_tree/ptree.hpp>

#include <string>

namespace Orvex {
namespace RPC {

// Throws boost::property_tree::info_parser_error for a text that cannot be read.
void readInfoText(const std::string& text, boost::property_tree::ptree& tree);

// The double a node holds. The INFO writer spells infinite and undefined values as the stream
// does ("inf", "-inf", "nan", "-nan"), which the tree's own conversion refuses; those are read
// here. Throws boost::property_tree::ptree_bad_data for any other text that is no number.
double infoDouble(const boost::property_tree::ptree& node);

}  // namespace RPC
}  // namespace Orvex
