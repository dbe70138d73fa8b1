#pragma once
// The plug-in side's filter parameters: the read and the written list, each a property tree of
// children "z" (value "v", enumeration type "e", key "n", type "t", flags "f"), and their trip
// across the pad as one INFO text, which the host filter module turns into and out of the host's
// descriptor. Main thread of the plug-in process.

#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Orvex {
namespace Glue {

using ParameterTree = boost::property_tree::ptree;

// Created by the descriptor procs; w_parameters must exist before anything is added.
extern std::unique_ptr<ParameterTree> w_parameters;
extern std::unique_ptr<ParameterTree> r_parameters;

// Puts key, type and flags into entry after its value and appends it to w_parameters.
void glue_add_prm(uint32_t key, uint32_t type, ParameterTree& entry);
void addBoolParameter(uint32_t key, uint8_t value);
void addFloatParameter(uint32_t key, double value);
void addIntegerParameter(uint32_t key, int32_t value);
void addTextParameter(uint32_t key, const std::string& value);
void addEnumParameter(uint32_t key, uint32_t type, uint32_t value);

// The INFO text of a list (4 blanks an indent); false on a property-tree error.
bool parametersToText(const ParameterTree& tree, std::string& text);
// Sends the list; the host's descriptor after the write goes back with the return record.
bool write_parameters_to_host(const ParameterTree& tree);
// Replaces the list by the host's; an unreadable text leaves it empty and gives false.
bool read_parameters_from_host(ParameterTree& tree);

}  // namespace Glue
}  // namespace Orvex
