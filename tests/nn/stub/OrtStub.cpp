// A stand-in for ONNX Runtime's library: its entry point and a function table whose environment
// set-up fails with a status, as a broken installation would. ORVEX_ORT_STUB_NO_API set makes it
// offer no table.
#include "nn/detail/OrtCApi.h"

#include <cstdlib>
#include <cstring>
#include <string>

struct OrtStatus
{
    int code;
    std::string message;
};

namespace {

OrtStatus* createStatus(int code, const char* msg)
{
    return new OrtStatus{code, msg ? msg : ""};
}

int errorCode(const OrtStatus* s)
{
    return s->code;
}

const char* errorMessage(const OrtStatus* s)
{
    return s->message.c_str();
}

void releaseStatus(OrtStatus* s)
{
    delete s;
}

// The first call of the environment's set-up.
OrtStatus* createThreadingOptions(OrtThreadingOptions** out)
{
    *out = nullptr;
    return createStatus(6, "stand-in runtime: no environment");
}

OrtApi makeTable()
{
    OrtApi api;
    std::memset(&api, 0, sizeof api);
    api.CreateStatus = &createStatus;
    api.GetErrorCode = &errorCode;
    api.GetErrorMessage = &errorMessage;
    api.ReleaseStatus = &releaseStatus;
    api.CreateThreadingOptions = &createThreadingOptions;
    return api;
}

const OrtApi table = makeTable();

const OrtApi* getApi(std::uint32_t version)
{
    return std::getenv("ORVEX_ORT_STUB_NO_API") || version > 20 ? nullptr : &table;
}

const char* versionString()
{
    return "1.20.1-stub";
}

const OrtApiBase base = {&getApi, &versionString};

} // namespace

extern "C" __attribute__((visibility("default"))) const OrtApiBase* OrtGetApiBase()
{
    return &base;
}
