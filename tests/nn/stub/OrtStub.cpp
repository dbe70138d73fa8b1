// A stand-in for ONNX Runtime's library: only its entry point. The function table it hands out is
// a dummy; ORVEX_ORT_STUB_NO_API set makes it offer none.
#include <cstdint>
#include <cstdlib>

namespace {

struct OrtApiBase
{
    const void* (*GetApi)(std::uint32_t version);
    const char* (*GetVersionString)();
};

const char table[64] = {};

const void* getApi(std::uint32_t version)
{
    return std::getenv("ORVEX_ORT_STUB_NO_API") || version > 20 ? nullptr : table;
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
