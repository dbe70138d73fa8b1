/*
 * Decides whether the GPU must stay off by taking graphics adapters through the calls of one
 * interface, and reads the first adapter's memory through the same calls. The overloads without an
 * argument pass in the platform's single object; its calls all fail here, so the check ends at its
 * first step and the probe keeps its zeros. A factory must exist before adapters are enumerated,
 * and each factory or adapter obtained is released again on the way out.
 */
#include "nn/GpuAdapterCheck.h"

#include "nn/NnLog.h"

#include <fmt/format.h>

namespace Orvex {
namespace NN {

namespace {

// Linux has no Direct3D 12: a library of the same name would not give its interface.
class NoDirect3D12 final : public IGpuAdapterApi
{
public:
    bool loadD3D12() override { return false; }
    bool hasCreateDevice() override { return false; }
    bool createFactory() override { return false; }
    bool enumAdapter(int) override { return false; }
    // The cast makes the code negative, which is what the callers below test for as failure.
    qint32 describeAdapter(int, sAdapterDesc&) override { return qint32(0x80004005u); } // E_FAIL
    bool createDevice(int) override { return false; }
    void releaseAdapter(int) override {}
    void releaseFactory() override {}
};

const char* flagText(quint32 flags)
{
    switch (flags) {
    case 0: return "[None]";
    case 1: return "[Remote]";
    case 2: return "[Software]";
    case 3: return "[Remote,Software]";
    default: return "*unexpected*";
    }
}

// Tested as a bit, not as a value: flags 3 (remote and software) & 2 gives 2 and is skipped, while
// flags 1 gives 0 and may go on to the device test.
constexpr quint32 kSoftwareAdapter = 2;

} // namespace

IGpuAdapterApi& platformGpuAdapterApi()
{
    static NoDirect3D12 api;
    return api;
}

bool checkGpuSupport(IGpuAdapterApi& api)
{
    qCDebug(lcNn, "check GPU(s)...\n");
    if (!api.loadD3D12()) {
        qCWarning(lcNn, "d3d12.dll not loaded\n");
        return true;
    }
    if (!api.hasCreateDevice()) {
        qCWarning(lcNn, "D3D12CreateDevice() not found\n");
        return true;
    }
    if (!api.createFactory()) {
        qCWarning(lcNn, "CreateDXGIFactory1() failed\n");
        return true;
    }
    bool passed = false;
    // The limit is tested first, so index 16 is never asked for; the first index without an
    // adapter ends the walk.
    for (int i = 0; i < kMaxCheckedAdapters && api.enumAdapter(i); ++i) {
        sAdapterDesc desc;
        const qint32 hr = api.describeAdapter(i, desc);
        if (hr < 0) {
            qCCritical(lcNn, "%s", fmt::format("DXGI GetDesc1 failed for adapter #{:d}, hr = {}\n", i, hr).c_str());
            api.releaseAdapter(i);
            continue;
        }
        // Rounding lets a card slightly under the minimum pass: 2.5 GiB is 2684354560 bytes, plus
        // 536870912 makes 3221225472, divided by 1073741824 gives 3.
        const qint64 gib = bytesToGiB(qint64(desc.dedicatedVideoMemory));
        qCDebug(lcNn, "%s",
                fmt::format("Check #{:d} {:s} [{:d} GB] flags: {:s}\n", i, desc.name, gib, flagText(desc.flags))
                    .c_str());
        if (!(desc.flags & kSoftwareAdapter) && gib >= kMinimumVideoMemoryGiB) {
            const bool ok = api.createDevice(i);
            qCDebug(lcNn, "%s",
                    fmt::format("DX12 check {:s}: #{:d} {:s} [{:d} GB]\n", ok ? "passed" : "FAILED", i, desc.name, gib)
                        .c_str());
            // One success is enough and a later failure cannot undo it; the walk goes on, so the
            // remaining adapters are still logged and tried.
            passed = passed || ok;
        }
        api.releaseAdapter(i);
    }
    api.releaseFactory();
    qCDebug(lcNn, passed ? "GPU: supported\n" : "GPU: unsupported\n");
    return !passed;
}

bool checkGpuSupport()
{
    return checkGpuSupport(platformGpuAdapterApi());
}

AdapterMemory dxgiProbe(IGpuAdapterApi& api)
{
    AdapterMemory memory;
    if (!api.createFactory())
        return memory;
    if (api.enumAdapter(0)) {
        sAdapterDesc desc;
        if (api.describeAdapter(0, desc) >= 0) {
            memory.dedicatedVideoMemory = desc.dedicatedVideoMemory;
            memory.sharedSystemMemory = desc.sharedSystemMemory;
        }
        api.releaseAdapter(0);
    }
    api.releaseFactory();
    return memory;
}

const AdapterMemory& dxgiProbe()
{
    // Initialised once, even when several threads arrive together; later calls do not ask the
    // interface again.
    static const AdapterMemory memory = dxgiProbe(platformGpuAdapterApi());
    return memory;
}

AdapterMemory adapterMemory()
{
    return dxgiProbe();
}

} // namespace NN
} // namespace Orvex
