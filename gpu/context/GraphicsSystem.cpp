/*
 * Creates the graphics system on demand and keeps it in one static holder, whose destructor
 * releases it at exit; resetGraphicsSystem drops it earlier, so the next request creates afresh.
 */
#include "gpu/context/GraphicsSystem.h"

#include "gpu/base/GpuLog.h"

namespace Orvex::GPU {

namespace {

struct SystemHolder
{
    IGraphicsSystem* system = nullptr;
    // Set before creation, whatever its outcome, so a failed attempt is remembered and not
    // repeated until drop clears it.
    bool tried = false;
    bool reportedMissing = false;

    ~SystemHolder() { drop(); }
    void drop()
    {
        if (system) {
            const uint32_t left = system->release();
            if (left != 0)
                qCCritical(lcGpu) << "DirectX object has refs: " << left;
        }
        system = nullptr;
        tried = false;
    }
};

SystemHolder& holder()
{
    static SystemHolder h;
    return h;
}

}  // namespace

IGraphicsSystem* graphicsSystem()
{
    SystemHolder& h = holder();
    if (!h.tried) {
        h.tried = true;
        h.system = createGraphicsSystem(D3D_SDK_VERSION);
        if (!h.system && !h.reportedMissing) {
            h.reportedMissing = true;
            qCCritical(lcGpu, "DirectX not found in system!!!\n");
        }
    }
    return h.system;
}

void resetGraphicsSystem()
{
    SystemHolder& h = holder();
    h.drop();
    h.reportedMissing = false;
}

}  // namespace Orvex::GPU
