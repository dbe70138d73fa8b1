#include "bridge/host/ParameterText.h"

#include "bridge/host/HandleValue.h"
#include "bridge/host/HostCallState.h"
#include "bridge/hostapi/FilterHostApi.h"
#include "bridge/rpc/InfoText.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcText.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <boost/property_tree/info_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <sstream>
#include <vector>

namespace Orvex {
namespace Thunk {

using namespace HostApi;
using RPC::log_message;
namespace bpt = boost::property_tree;

namespace {

constexpr uint32_t kLong = fourCC('l', 'o', 'n', 'g');
constexpr uint32_t kDouble = fourCC('d', 'o', 'u', 'b');
constexpr uint32_t kBool = fourCC('b', 'o', 'o', 'l');
constexpr uint32_t kEnum = fourCC('e', 'n', 'u', 'm');
constexpr uint32_t kText = fourCC('T', 'E', 'X', 'T');

FilterRecord& record()
{
    return *static_cast<FilterRecord*>(hostCall().currentFilterRecord);
}

std::string handleText(Handle h)
{
    const HandleProcs* p = record().handleProcs;
    std::string text;
    if (!p || !h)
        return text;
    const int32_t size = p->getSizeProc ? p->getSizeProc(h) : 0;
    if (size > 0 && p->lockProc) {
        if (const char* bytes = p->lockProc(h, 0)) {
            text.assign(bytes, size_t(size));
            if (!text.empty() && text.back() == '\0')
                text.pop_back();
        }
        if (p->unlockProc)
            p->unlockProc(h);
    }
    if (p->disposeProc)
        p->disposeProc(h);
    return text;
}

template <class T, class Proc>
T getWith(Proc proc, PIReadDescriptor token)
{
    T v{};
    if (proc)
        proc(token, &v);
    return v;
}

// False for a type that is not carried.
bool readValue(const ReadDescriptorProcs& procs, PIReadDescriptor token, uint32_t type, bpt::ptree& child)
{
    switch (type) {
    case kLong:
        child.put("v", getWith<int32_t>(procs.getIntegerProc, token));
        return true;
    case kDouble:
        child.put("v", getWith<double>(procs.getFloatProc, token));
        return true;
    case kBool:
        child.put("v", getWith<Boolean>(procs.getBooleanProc, token) != 0);
        return true;
    case kEnum:
        child.put("v", int32_t(getWith<DescriptorEnumID>(procs.getEnumeratedProc, token)));
        return true;
    case kText: {
        // The text comes in a handle of the host's: without its handle procs it could be neither
        // read nor given back.
        const HandleProcs* handles = record().handleProcs;
        Handle h = nullptr;
        const bool ok = handles && handles->disposeProc && procs.getTextProc && procs.getTextProc(token, &h) == noErr;
        child.put("v", ok ? handleText(h) : std::string());
        return true;
    }
    default:
        return false;
    }
}

// False when the host gave no handle for the text, or one it would not lock: the host's proc
// would get no handle, or one without the text.
bool putText(const WriteDescriptorProcs& procs, PIWriteDescriptor token, uint32_t key, const std::string& text)
{
    if (text.size() <= 254) {
        uint8_t counted[256] = {};
        counted[0] = uint8_t(text.size());
        std::memcpy(counted + 1, text.data(), text.size());
        if (procs.putStringProc)
            procs.putStringProc(token, key, counted);
        return true;
    }
    const HandleProcs* h = record().handleProcs;
    if (!h || !h->newProc || !procs.putTextProc)
        return true;
    Handle handle = h->newProc(int32_t(text.size() + 1));
    char* bytes = handle && h->lockProc ? h->lockProc(handle, 0) : nullptr;
    if (bytes)
        std::memcpy(bytes, text.c_str(), text.size() + 1);
    if (handle && h->unlockProc)
        h->unlockProc(handle);
    if (!bytes) {
        log_message("write_params_from_string() : no handle for a text of %d bytes\n", int(text.size()));
        if (handle && h->disposeProc)
            h->disposeProc(handle);
        return false;
    }
    procs.putTextProc(token, key, handle);
    return true;
}

double numberOf(const bpt::ptree& child)
{
    return RPC::infoDouble(child.get_child("v"));
}

// The plug-in writes a Boolean as the integer it was given, any non-zero one for true; the
// host's own text spells "true" and "false".
bool booleanOf(const bpt::ptree& child)
{
    const bpt::ptree& v = child.get_child("v");
    if (const boost::optional<int> n = v.get_value_optional<int>())
        return *n != 0;
    return v.get_value<bool>();
}

// False for a value the host could not be given.
bool writeValue(const WriteDescriptorProcs& procs, PIWriteDescriptor token, uint32_t key, uint32_t type,
                const bpt::ptree& child)
{
    switch (type) {
    case kLong:
        if (procs.putIntegerProc)
            procs.putIntegerProc(token, key, child.get<int32_t>("v"));
        break;
    case kDouble: {
        const double v = numberOf(child);
        if (procs.putFloatProc)
            procs.putFloatProc(token, key, &v);
        break;
    }
    case kBool:
        if (procs.putBooleanProc)
            procs.putBooleanProc(token, key, booleanOf(child) ? 1 : 0);
        break;
    case kEnum: {
        const int32_t e = child.get<int32_t>("e"), v = child.get<int32_t>("v");
        if (procs.putEnumeratedProc)
            procs.putEnumeratedProc(token, key, uint32_t(e), uint32_t(v));
        break;
    }
    case kText:
        return putText(procs, token, key, child.get<std::string>("v"));
    default:
        log_message("write_params_from_string() : unexpected type %08X\n", type);
        break;
    }
    return true;
}

// Writes every entry; false (with its log line) on the first that cannot be read or given.
bool writeEntries(const WriteDescriptorProcs& procs, PIWriteDescriptor token, const bpt::ptree& tree)
{
    for (const auto& entry : tree) {
        // Text from the plug-in must never end the host's process: a wrong entry fails the write.
        if (entry.first != "z") {
            log_message("write_params_from_string() : unexpected entry '%s'\n", entry.first.c_str());
            return false;
        }
        try {
            const uint32_t key = RPC::code_from_string(entry.second.get<std::string>("n"));
            const uint32_t type = RPC::code_from_string(entry.second.get<std::string>("t"));
            if (!writeValue(procs, token, key, type, entry.second))
                return false;
        } catch (const bpt::ptree_error& e) {
            log_message("bpt parsing: ptree_error exception caught, %s\n", e.what());
            return false;
        }
    }
    return true;
}

}  // namespace

std::string read_params_as_string()
{
    log_message("read_params_as_string() :\n");
    const PIDescriptorParameters* d = record().descriptorParameters;
    if (!d || !d->descriptor) {
        log_message("read_params_as_string() : descriptor is NULL\n");
        return std::string();
    }
    const ReadDescriptorProcs* procs = d->readDescriptorProcs;
    if (!procs || !procs->openReadDescriptorProc) {
        log_message("read_params_as_string() : openReadDescriporProc is NULL\n");
        return std::string();
    }
    if (!procs->getKeyProc) {
        log_message("read_params_as_string() : getKeyProc is NULL\n");
        return std::string();
    }
    DescriptorKeyID none[1] = {0};
    PIReadDescriptor token = procs->openReadDescriptorProc(d->descriptor, none);
    if (!token) {
        log_message("read_params_as_string() : openReadDescriporProc FAILED\n");
        return std::string();
    }
    bpt::ptree tree;
    DescriptorKeyID key = 0;
    DescriptorTypeID type = 0;
    int32_t flags = 0;
    int keys = 0;
    while (procs->getKeyProc(token, &key, &type, &flags) && key != 0) {
        if (++keys > kMaxDescriptorKeys)
            break;
        bpt::ptree child;
        child.put("n", RPC::code_to_string(key));
        child.put("t", RPC::code_to_string(type));
        child.put("f", flags);
        if (readValue(*procs, token, type, child))
            tree.add_child("z", child);
        else
            log_message("read_params_as_string() : unexpected type %08X\n", type);
    }
    if (procs->closeReadDescriptorProc)
        procs->closeReadDescriptorProc(token);
    if (keys > kMaxDescriptorKeys) {
        log_message("read_params_as_string() : more than %d keys, the descriptor is not read\n", kMaxDescriptorKeys);
        return std::string();
    }
    std::ostringstream out;
    bpt::write_info(out, tree, bpt::info_writer_settings<char>(' ', 4));
    if (!out)
        throw bpt::info_parser_error("write error", "", 0);
    const std::string text = out.str();
    log_message("read_params_as_string() : params\n%s\n--- end of params ---\n", text.c_str());
    return text;
}

bool write_params_from_string(const std::string& text)
{
    log_message("write_params_from_string() : params\n%s\n--- end of params ---\n", text.c_str());
    PIDescriptorParameters* d = record().descriptorParameters;
    if (!d) {
        log_message("descriptorParameters is NULL\n");
        return false;
    }
    const WriteDescriptorProcs* procs = d->writeDescriptorProcs;
    if (!procs || !procs->openWriteDescriptorProc) {
        log_message("writeDescriptorProcs is NULL\n");
        return false;
    }
    PIWriteDescriptor token = procs->openWriteDescriptorProc();
    if (!token) {
        log_message("openWriteDescriptor FAILED\n");
        return false;
    }
    bpt::ptree tree;
    bool ok = true;
    try {
        RPC::readInfoText(text, tree);
    } catch (const bpt::ptree_error& e) {
        log_message("read_info: ptree_error exception caught, %s\n", e.what());
        ok = false;
    }
    ok = ok && writeEntries(*procs, token, tree);
    PIDescriptorHandle fresh = nullptr;
    if (procs->closeWriteDescriptorProc)
        procs->closeWriteDescriptorProc(token, &fresh);
    const HandleProcs* h = record().handleProcs;
    // A failed write leaves the host's descriptor as it was; the half-written one goes. A copy:
    // the descriptor field of the host's 4-byte packed record is no place for a reference.
    const PIDescriptorHandle old = ok ? d->descriptor : fresh;
    if (old && h && h->disposeProc)
        h->disposeProc(reinterpret_cast<Handle>(old));
    if (!ok)
        return false;
    d->descriptor = fresh;
    d->recordInfo = 0;
    return true;
}

void serveReadParameters()
{
    log_message("processSelector() : S2M_ReadParameters\n");
    const std::string text = read_params_as_string();
    RPC::RpcMasterBroker& broker = RPC::RpcMasterBroker::instance();
    RPC::SimpleMsgBase length(8);
    length.set<int32_t>(4, int32_t(text.size()));
    broker.send_message(RPC::M2S_Int32, length);
    if (text.empty()) {
        const char zero = 0;
        broker.send_data_block(&zero, 1);
    } else {
        broker.send_data_block(text.data(), text.size());
    }
}

void serveWriteParameters()
{
    log_message("processSelector() : S2M_WriteParameters\n");
    RPC::RpcMasterBroker& broker = RPC::RpcMasterBroker::instance();
    RPC::SimpleMsgBase request(8);
    request.load(*broker.pad());
    const int32_t length = request.get<int32_t>(4);
    if (uint64_t(std::max(length, 0)) > RPC::RpcMsgPad::MaxDataStreamSize)
        throw std::runtime_error("RpcMasterBroker: data size > RpcMsgPad::MaxDataStreamSize");
    // No text has a length below zero: taken as the empty one, it would replace the host's
    // parameters by an empty descriptor.
    if (length < 0)
        throw std::runtime_error("S2M_WriteParameters: a text of " + std::to_string(length) + " bytes");
    std::vector<char> text(static_cast<size_t>(length));
    broker.send_message(RPC::M2S_ClearToSend);
    // An empty text comes as one zero byte, which the answer below takes off the pad.
    if (!text.empty() && !broker.receive_data_block(text.data(), text.size()))
        throw std::runtime_error("S2M_WriteParameters: receive_data_block failed");
    write_params_from_string(std::string(text.begin(), text.end()));
    const PIDescriptorParameters* d = record().descriptorParameters;
    RPC::SimpleMsgBase answer(16);
    answer.set<int64_t>(8, passHandle(int64_t(intptr_t(d ? d->descriptor : nullptr))));
    broker.send_message(RPC::M2S_Handle, answer);
}

}  // namespace Thunk
}  // namespace Orvex
