#pragma once

#include <QtGlobal>

#include <string>

// The graphics-adapter check that decides whether inference may use the GPU, run over the few
// Direct3D 12 and DXGI calls it needs. The calls sit behind IGpuAdapterApi so that the check
// keeps one order, one set of log lines ("lib.nn") and one answer whatever the platform gives:
// Linux has no Direct3D 12, so its interface reports "d3d12.dll" as not loadable.

namespace Orvex {
namespace NN {

struct sAdapterDesc
{
    std::string name; // UTF-8, up to the description's terminating zero
    quint64 dedicatedVideoMemory = 0; // bytes
    quint64 sharedSystemMemory = 0; // bytes
    quint32 flags = 0; // 1 remote, 2 software
};

class IGpuAdapterApi
{
public:
    virtual ~IGpuAdapterApi() = default;
    // "d3d12.dll" from the system folder only; it stays loaded.
    virtual bool loadD3D12() = 0;
    // Whether the loaded library exports "D3D12CreateDevice".
    virtual bool hasCreateDevice() = 0;
    // CreateDXGIFactory1 asking for IDXGIFactory4.
    virtual bool createFactory() = 0;
    // EnumAdapters1: false when there is no adapter with this index.
    virtual bool enumAdapter(int index) = 0;
    // GetDesc1 of an enumerated adapter; the result code (negative on failure).
    virtual qint32 describeAdapter(int index, sAdapterDesc& desc) = 0;
    // A device at feature level 12_0 on an enumerated adapter, released at once.
    virtual bool createDevice(int index) = 0;
    virtual void releaseAdapter(int index) = 0;
    virtual void releaseFactory() = 0;
};

// The interface of this platform's graphics stack. Any thread.
IGpuAdapterApi& platformGpuAdapterApi();

// At most this many adapters are looked at; an adapter needs this much dedicated memory (GiB).
constexpr int kMaxCheckedAdapters = 16;
constexpr qint64 kMinimumVideoMemoryGiB = 3;

// The nearest whole GiB, a half rounded up: (bytes + 2^29) / 2^30.
constexpr qint64 bytesToGiB(qint64 bytes) { return (bytes + (qint64(1) << 29)) / (qint64(1) << 30); }

// True when no adapter can run inference, so the GPU must stay off; false when one adapter
// that is not a software adapter, with enough dedicated memory, creates a Direct3D 12 device.
bool checkGpuSupport(IGpuAdapterApi& api);
// The same on this platform's graphics stack: always true on Linux.
bool checkGpuSupport();

// The memory of the first adapter, in bytes; both 0 when there is none.
struct AdapterMemory
{
    quint64 dedicatedVideoMemory = 0;
    quint64 sharedSystemMemory = 0;
};

// The first adapter's sizes: 0 without a factory, an adapter or its description.
AdapterMemory dxgiProbe(IGpuAdapterApi& api);
// The probe on this platform's graphics stack, made on first use and kept (all 0 on Linux).
const AdapterMemory& dxgiProbe();
AdapterMemory adapterMemory();

} // namespace NN
} // namespace Orvex
