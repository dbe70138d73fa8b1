#include "bridge/plugin/GlueForward.h"

#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcSlaveBroker.h"

#include <exception>
#include <string>

namespace Orvex {
namespace Glue {

using RPC::RpcSlaveBroker;
using RPC::SimpleMsgBase;

std::unique_ptr<std::string> cur_text;

void glueAssertFailed(const GlueSite& site, const char* text)
{
    RPC::log_always("ASSERTION FAILED: %s:%d, %s: %s\n", site.file, site.line, site.proc, text);
    std::terminate();
}

void glueCheckCode(const GlueSite& site, const GlueReply& expected)
{
    if (RpcSlaveBroker::message_code() != expected.id)
        glueAssertFailed(site, ("message_code() == " + std::string(expected.name)).c_str());
}

SimpleMsgBase glueExpect(const GlueSite& site, const GlueReply& expected)
{
    glueCheckCode(site, expected);
    SimpleMsgBase reply(expected.size);
    reply.load(*RpcSlaveBroker::pad());
    return reply;
}

void glueSend(const GlueSite& site, int requestId, const SimpleMsgBase* request, const GlueReply& expected)
{
    if (request)
        RpcSlaveBroker::send_message(requestId, *request);
    else
        RpcSlaveBroker::send_message(requestId);
    glueCheckCode(site, expected);
}

SimpleMsgBase glueForward(const GlueSite& site, int requestId, const SimpleMsgBase& request, const GlueReply& reply)
{
    RpcSlaveBroker::send_message(requestId, request);
    return glueExpect(site, reply);
}

SimpleMsgBase glueForward(const GlueSite& site, int requestId, const GlueReply& reply)
{
    RpcSlaveBroker::send_message(requestId);
    return glueExpect(site, reply);
}

void glueSilentStub(const GlueSite& site)
{
    glueAssertFailed(site, "false");
}

void glueLoggedStub(const GlueSite& site)
{
    RPC::log_message("%s,%d: %s - NOT IMPLEMENTED!!!\n", site.file, site.line, site.proc);
    glueAssertFailed(site, "false");
}

void glueControlStub(const GlueSite& site)
{
    RPC::log_message("> %s, %d -- NOT IMPLEMENTED!! \n", site.proc, site.line);
    glueAssertFailed(site, "false");
}

int32_t gluePlaceholder()
{
    return -1;
}

}  // namespace Glue
}  // namespace Orvex
