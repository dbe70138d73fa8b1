#include "bridge/plugin/GlueParameters.h"

#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/plugin/GlueFilterRecord.h"
#include "bridge/plugin/GlueForward.h"
#include "bridge/rpc/InfoText.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcMsgPad.h"
#include "bridge/rpc/RpcSlaveBroker.h"
#include "bridge/rpc/RpcText.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <boost/property_tree/info_parser.hpp>

#include <memory>
#include <new>
#include <sstream>

namespace Orvex {
namespace Glue {

namespace bpt = boost::property_tree;
using RPC::RpcSlaveBroker;

std::unique_ptr<ParameterTree> w_parameters;
std::unique_ptr<ParameterTree> r_parameters;

namespace {

constexpr uint32_t code(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

template <class T>
void addValue(uint32_t key, uint32_t type, const T& value)
{
    ParameterTree entry;
    entry.put("v", value);
    glue_add_prm(key, type, entry);
}

}  // namespace

void glue_add_prm(uint32_t key, uint32_t type, ParameterTree& entry)
{
    ORVEX_RPC_ASSERT(w_parameters);
    entry.put("n", RPC::codeToText(key));
    entry.put("t", RPC::codeToText(type));
    entry.put("f", 0);
    w_parameters->add_child("z", entry);
}

void addBoolParameter(uint32_t key, uint8_t value)
{
    addValue(key, code('b', 'o', 'o', 'l'), int(value));
}

void addFloatParameter(uint32_t key, double value)
{
    addValue(key, code('d', 'o', 'u', 'b'), value);
}

void addIntegerParameter(uint32_t key, int32_t value)
{
    addValue(key, code('l', 'o', 'n', 'g'), value);
}

void addTextParameter(uint32_t key, const std::string& value)
{
    addValue(key, code('T', 'E', 'X', 'T'), value);
}

void addEnumParameter(uint32_t key, uint32_t type, uint32_t value)
{
    // as the host module reads and writes them: int32, so a code with its high bit set comes back
    ParameterTree entry;
    entry.put("v", int32_t(value));
    entry.put("e", int32_t(type));
    glue_add_prm(key, code('e', 'n', 'u', 'm'), entry);
}

bool parametersToText(const ParameterTree& tree, std::string& text)
{
    try {
        std::ostringstream out;
        bpt::write_info(out, tree, bpt::info_writer_make_settings(' ', 4));
        if (!out)
            throw bpt::info_parser_error("write error", "", 0);
        text = out.str();
        return true;
    } catch (const bpt::ptree_error& e) {
        RPC::log_message("write_parameters_to_host : ptree_error caught, %s\n", e.what());
        return false;
    }
}

bool write_parameters_to_host(const ParameterTree& tree)
{
    std::string text;
    if (!parametersToText(tree, text))
        return false;
    RPC::log_message("write_parameters_to_host : %d parameters serialized into %d bytes\n", int(tree.size()),
                     int(text.size()));
    RPC::SimpleMsgBase length(8);
    length.set<int32_t>(4, int32_t(text.size()));
    RpcSlaveBroker::send_message(RPC::S2M_WriteParameters, length);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_ClearToSend);
    // an empty text still goes out as a stream, of one zero byte
    static const char zero = 0;
    RpcSlaveBroker::send_data_block(text.empty() ? &zero : text.data(), text.empty() ? 1 : text.size());
    // the answer of another request would pass a value of its own as the host's descriptor
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Handle);
    RPC::SimpleMsgBase handle(16);
    handle.load(*RpcSlaveBroker::pad());
    // The host disposed of its old descriptor: the return record carries the new one, and the
    // plug-in sees the marker of a written list.
    if (filterRecord && filterRecord->descriptorParameters) {
        hostDescriptor() = handle.get<int64_t>(8);
        filterRecord->descriptorParameters->descriptor = reinterpret_cast<HostApi::PIDescriptorHandle>(SPD_WrittenList);
    }
    return true;
}

bool read_parameters_from_host(ParameterTree& tree)
{
    RpcSlaveBroker::send_message(RPC::S2M_ReadParameters);
    ORVEX_RPC_ASSERT(RpcSlaveBroker::message_code() == RPC::M2S_Int32);
    RPC::SimpleMsgBase length(8);
    length.load(*RpcSlaveBroker::pad());
    const int32_t size = length.get<int32_t>(4);
    RpcSlaveBroker::send_message(RPC::S2M_ClearToSend);
    // The length comes from the other process: one that no stream can carry is refused before
    // anything is allocated, and the list stays as it was. The buffer is not filled beforehand,
    // so memory is taken only as the stream's blocks arrive; a successful receive writes it all.
    std::unique_ptr<char[]> text;
    if (size > 0 && uint64_t(size) <= RPC::RpcMsgPad::MaxDataStreamSize)
        text.reset(new (std::nothrow) char[size_t(size)]);
    if (size < 0 || (size > 0 && !text)) {
        RPC::log_message("read_parameters_from_host : refused a text of %d bytes\n", int(size));
        return false;
    }
    if (size > 0 && !RpcSlaveBroker::receive_data_block(text.get(), size_t(size)))
        return false;
    tree.clear();
    if (size == 0)
        return true;
    try {
        ParameterTree parsed;
        RPC::readInfoText(std::string(text.get(), size_t(size)), parsed);
        tree.swap(parsed);
        RPC::log_message("read_parameters_from_host : serialized as %d bytes, %d parameters parsed\n", int(size),
                         int(tree.size()));
        return true;
    } catch (const bpt::ptree_error& e) {
        RPC::log_message("read_parameters_from_host : ptree_error caught, %s\n", e.what());
        tree.clear();
        return false;
    }
}

}  // namespace Glue
}  // namespace Orvex
