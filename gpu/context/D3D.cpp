/*
 * Runs one Direct3D 9 device for a widget, from creation through loss, reset and resize to
 * drawing. Create settles the formats and present parameters, which DoCurrentContext and
 * ChangeBackBufferSize adjust and use again for a reset. The vertex buffer lives in the default
 * pool, so it has to be released before a reset, and ApplyDefaultState builds it again with the
 * render states. Drawing goes through LockVertices, UnlockVertices and DrawVertices, which share
 * one buffer filled from front to back. currentStream_ and samplers_ mirror device state to skip
 * repeated calls and must be kept in step with it.
 */
#include "gpu/context/D3D.h"

#include "gpu/base/GpuLog.h"
#include "gpu/context/ContextStack.h"
#include "gpu/context/GraphicsSystem.h"
#include "gpu/texture/Texture.h"
#include "gpu/widget/GPUWidget.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Orvex::GPU {

namespace {

// Only a depth of 16 selects the 16-bit format; 24 and 32 both give X8R8G8B8.
D3DFORMAT displayFormatFor(int colorDepth) { return colorDepth == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8; }

// Column of a sampler state in the samplers_ cache. The order must match the types array in
// ApplyDefaultState, which fills the cache by position; 5 means the state is not cached.
uint32_t samplerIndex(D3DSAMPLERSTATETYPE type)
{
    switch (type) {
    case D3DSAMP_ADDRESSU:
        return 0;
    case D3DSAMP_ADDRESSV:
        return 1;
    case D3DSAMP_MIPFILTER:
        return 2;
    case D3DSAMP_MINFILTER:
        return 3;
    case D3DSAMP_MAGFILTER:
        return 4;
    default:
        return 5;
    }
}

}  // namespace

// No device exists until Create succeeds, so the last result starts out as device lost.
D3D::D3D(const GPUFormat& format, GPUWidget* widget)
    : widget_(widget), format_(format), lastResult_(D3DERR_DEVICELOST)
{
}

D3D::~D3D()
{
    if (device_) {
        // Textures still held by the caches at this point are only reported; one message is enough
        // for all stipples.
        if (!monotone_.isEmpty())
            qCCritical(lcGpu, "MonotoneCache has texture object\n");
        for (const auto& entry : stipples_)
            if (entry.second && entry.second->hasDeviceTexture()) {
                qCCritical(lcGpu, "StippleCache has texture object\n");
                break;
            }
        // Bindings hold references; let the device go with its last resource.
        for (uint32_t s = 0; s < uint32_t(kMaxStages); ++s)
            device_->setTexture(s, nullptr);
        device_->setStreamSource(0, nullptr, 0, 0);
        currentStream_ = nullptr;
        const uint32_t refs = device_->release();
        if (refs != 0)
            qCCritical(lcGpu) << "Context has refs:" << refs;
        device_ = nullptr;
    }
    if (vertexBuffer_) {
        vertexBuffer_->release();
        vertexBuffer_ = nullptr;
    }
    monotone_.clear();
    for (auto& entry : stipples_)
        delete entry.second;
    stipples_.clear();
}

// ---------------------------------------------------------------- creation

bool D3D::chooseDepthStencil(uint32_t adapter, int colorDepth, int32_t& depthBits, int32_t& stencilBits,
                             D3DFORMAT& chosen)
{
    // The bit counts are in and out parameters: -1 asks for a default, and the settled values go
    // back to the caller's format. With 32-bit colour, -1 and -1 become 24 and 0 and select D24X8.
    chosen = D3DFMT_UNKNOWN;
    if (depthBits == -1)
        depthBits = colorDepth < 24 ? 16 : 24;
    if (stencilBits == -1)
        stencilBits = 0;
    // A 16-bit display gets at most a 16-bit depth buffer. If stencil bits were asked for too, no
    // candidate is left below, because only the 24-bit depth has a format with stencil.
    if (depthBits > 16 && colorDepth < 24) {
        qCWarning(lcGpu, "Change Z-Buffer from %d to %d depth\n", int(depthBits), 16);
        depthBits = 16;
    }
    if (stencilBits >= 9) {
        qCWarning(lcGpu, "Change S-Buffer from %d to %d depth\n", int(stencilBits), 8);
        stencilBits = 8;
    }
    D3DFORMAT candidate = D3DFMT_UNKNOWN;
    switch (depthBits) {
    case 16:
        candidate = stencilBits > 0 ? D3DFMT_UNKNOWN : D3DFMT_D16;
        break;
    case 32:
        candidate = stencilBits > 0 ? D3DFMT_UNKNOWN : D3DFMT_D32;
        break;
    case 24:
        candidate = stencilBits > 0 ? D3DFMT_D24S8 : D3DFMT_D24X8;
        break;
    // Any other depth, 0 included, leaves the candidate unknown and the method returns false.
    default:
        break;
    }
    IGraphicsSystem* system = graphicsSystem();
    if (candidate == D3DFMT_UNKNOWN || !system)
        return false;
    const D3DFORMAT display = displayFormatFor(colorDepth);
    // The format must exist as a depth surface on this display mode and also work together with
    // the render target format.
    if (gpuFailed(system->checkDeviceFormat(adapter, D3DDEVTYPE_HAL, display, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                            candidate)) ||
        gpuFailed(system->checkDepthStencilMatch(adapter, D3DDEVTYPE_HAL, display, display, candidate)))
        return false;
    chosen = candidate;
    return true;
}

bool D3D::Create()
{
    caps_ = GPUCaps::ForWidget(widget_);
    if (caps_->state() <= 0) {
        caps_->ReportError(0, QStringLiteral("D3D::Create: D3D Extentions don't initialized"));
        return false;
    }
    const D3DCAPS9& dc = caps_->DeviceCaps();
    if (!(dc.DevCaps & D3DDEVCAPS_HWRASTERIZATION)) {
        caps_->ReportError(0, QStringLiteral("D3D::Create: HW rasterization is not found"));
        return false;
    }
    if (!widget_) {
        caps_->ReportError(0, QStringLiteral("D3D::Create: Paint device cannot be null"));
        return false;
    }
    IGraphicsSystem* system = graphicsSystem();
    if (!system) {
        caps_->ReportError(0, QStringLiteral("D3D::Create: D3D Extentions don't initialized"));
        return false;
    }
    const uint32_t adapter = dc.AdapterOrdinal;
    // The depth is raised before the depth buffer is chosen, because that choice depends on it.
    if (format_.colorDepth < 16)
        format_.colorDepth = 16;
    D3DFORMAT depthFormat;
    const bool haveDepth = chooseDepthStencil(adapter, format_.colorDepth, format_.depthBits, format_.stencilBits,
                                              depthFormat);
    // Only a request for both depth and stencil is fatal. If just a depth buffer was wanted and
    // none fits, the device is created without one.
    if (!haveDepth && format_.depthBits > 0 && format_.stencilBits > 0) {
        caps_->ReportError(0, QStringLiteral("D3D::Create, Unsupported PixelFormat( [%1] %2:%3_%4 )")
                                  .arg(adapter)
                                  .arg(format_.colorDepth)
                                  .arg(format_.depthBits)
                                  .arg(format_.stencilBits));
        return false;
    }
    behaviourFlags_ = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // Hardware vertex processing replaces the software flag, and the pure device flag is added
    // only on top of it. createVertexBuffer later reads these flags to pick a matching buffer
    // usage.
    if (dc.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        behaviourFlags_ = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        if (dc.DevCaps & D3DDEVCAPS_PUREDEVICE)
            behaviourFlags_ |= D3DCREATE_PUREDEVICE;
    }
    // Without this flag Direct3D 9 may switch the calling thread's floating-point unit to single
    // precision, which would harm double arithmetic elsewhere in the thread.
    behaviourFlags_ |= D3DCREATE_FPU_PRESERVE;

    params_ = D3DPRESENT_PARAMETERS();
    // A size of 0 would tell Direct3D to take the window's own size, so an empty widget gets a 1 x
    // 1 back buffer instead.
    params_.BackBufferWidth = uint32_t(std::max(1, format_.width));
    params_.BackBufferHeight = uint32_t(std::max(1, format_.height));
    params_.BackBufferFormat = displayFormatFor(format_.colorDepth);
    params_.BackBufferCount = 1;
    params_.MultiSampleType = 0;
    params_.MultiSampleQuality = 0;
    // The copy swap effect keeps the back buffer's content after a present and works with a single
    // back buffer only, which fits the count of 1 above.
    params_.SwapEffect = format_.windowed ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD;
    params_.hDeviceWindow = widget_;
    params_.Windowed = format_.windowed;
    params_.EnableAutoDepthStencil = haveDepth;
    params_.AutoDepthStencilFormat = haveDepth ? depthFormat : D3DFMT_UNKNOWN;
    params_.Flags = 0;
    params_.FullScreen_RefreshRateInHz = 0;
    params_.PresentationInterval = format_.windowed ? D3DPRESENT_INTERVAL_IMMEDIATE
                                                    : (format_.vsync ? D3DPRESENT_INTERVAL_DEFAULT
                                                                     : D3DPRESENT_INTERVAL_IMMEDIATE);
    lastResult_ = system->createDevice(adapter, D3DDEVTYPE_HAL, widget_, behaviourFlags_, params_, &device_);
    if (gpuFailed(lastResult_) || !device_) {
        // device_ must be null after a failure, since the other methods take a non-null pointer as
        // a usable device.
        device_ = nullptr;
        caps_->ReportError(lastResult_, QStringLiteral("Can't D3D::CreateDevice\n"));
        return false;
    }
    // Matches the full back buffer, so that a PushViewport before the first SetViewport saves a
    // valid viewport.
    viewport_ = D3DVIEWPORT9{0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    return true;
}

// The context drops its own resources first, then the widget passes the clean-up on. onlyVRAM is
// the form used ahead of a device reset.
void D3D::notifyCleanup(bool onlyVRAM)
{
    ReleaseResources(onlyVRAM);
    if (widget_)
        widget_->emitCleanupGPU(onlyVRAM);
}

// Checks the device each time the context is made current and tries a reset once the system allows
// it. A device that is still lost is left alone without a message, and a later call tries again.
// The outcome stays in lastResult_.
void D3D::DoCurrentContext()
{
    if (!device_)
        return;
    lastResult_ = device_->testCooperativeLevel();
    if (gpuSucceeded(lastResult_))
        return;
    if (lastResult_ == D3DERR_DEVICENOTRESET) {
        // While bit 0 is set the clean-up is not repeated, even if several calls find the device
        // waiting for a reset.
        if (!(resetFlags_ & 1u)) {
            resetFlags_ |= 1u;
            notifyCleanup(true);
        }
        IGraphicsSystem* system = graphicsSystem();
        D3DDISPLAYMODE mode;
        const GpuResult r = system ? system->getAdapterDisplayMode(caps_->DeviceCaps().AdapterOrdinal, mode)
                                   : D3DERR_NOTAVAILABLE;
        if (gpuFailed(r)) {
            lastResult_ = r;
            caps_->ReportError(r, QStringLiteral("Can't D3D::GetAdapterDisplayMode( %1 ) )")
                                      .arg(caps_->DeviceCaps().AdapterOrdinal));
            return;
        }
        const int bits = displayFormatBits(mode.Format);
        // The display mode may have changed while the device was lost. After a switch from 32 to
        // 16 bits, a 24-bit depth buffer is lowered to 16 here and the present parameters follow.
        if (bits != format_.colorDepth) {
            format_.colorDepth = bits;
            D3DFORMAT depthFormat;
            const bool haveDepth = chooseDepthStencil(caps_->DeviceCaps().AdapterOrdinal, format_.colorDepth,
                                                      format_.depthBits, format_.stencilBits, depthFormat);
            if (!haveDepth && format_.depthBits > 0 && format_.stencilBits > 0) {
                caps_->ReportError(0, QStringLiteral("D3D::Create, Unsupported DS Format( [%1] %2:%3_%4 )")
                                          .arg(caps_->DeviceCaps().AdapterOrdinal)
                                          .arg(format_.colorDepth)
                                          .arg(format_.depthBits)
                                          .arg(format_.stencilBits));
                lastResult_ = r;
                return;
            }
            params_.BackBufferFormat = mode.Format == D3DFMT_R5G6B5 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
            params_.EnableAutoDepthStencil = haveDepth;
            params_.AutoDepthStencilFormat = haveDepth ? depthFormat : D3DFMT_UNKNOWN;
        }
        lastResult_ = device_->reset(params_);
        // Losing the device again during the reset is normal and goes unreported; the next call
        // starts over with the cooperative level test.
        if (gpuFailed(lastResult_) && lastResult_ != D3DERR_DEVICELOST)
            caps_->ReportError(lastResult_, QStringLiteral("Can't D3D::DoCurrentContext->Reset\n"));
        // A reset clears the stream bindings, so the next DrawVertices has to set the vertex
        // format and stream again.
        if (gpuSucceeded(lastResult_))
            currentStream_ = nullptr;
        return;
    }
    if (lastResult_ == D3DERR_DEVICELOST)
        return;
    caps_->ReportError(lastResult_, QStringLiteral("D3D::DoCurrentContext, Invalid device state\n"));
}

// Takes only the width and height from the format. They are stored even without a device, so a
// later Create uses them.
void D3D::ChangeBackBufferSize(const GPUFormat& format)
{
    format_.width = format.width;
    format_.height = format.height;
    if (!device_)
        return;
    const uint32_t w = uint32_t(std::max(1, format.width)), h = uint32_t(std::max(1, format.height));
    // Compares the clamped sizes, which spares a reset when, say, a height of 0 follows a height
    // of 1.
    if (w == params_.BackBufferWidth && h == params_.BackBufferHeight)
        return;
    // The parameters change before the reset. If the device is lost right now, the reset in
    // DoCurrentContext still picks up the new size.
    params_.BackBufferWidth = w;
    params_.BackBufferHeight = h;
    if (!(resetFlags_ & 1u)) {
        resetFlags_ |= 1u;
        // The context is current during the clean-up, so whatever is released in response to the
        // widget's signal runs with this device.
        pushContext(this);
        notifyCleanup(true);
        popContext(this);
    }
    lastResult_ = device_->reset(params_);
    if (gpuSucceeded(lastResult_)) {
        // The reset has dropped the stream binding and put the viewport back to the full back
        // buffer; both mirrors follow.
        currentStream_ = nullptr;
        viewport_ = D3DVIEWPORT9{0, 0, w, h, 0.0f, 1.0f};
    } else if (lastResult_ != D3DERR_DEVICELOST) {
        caps_->ReportError(lastResult_, QStringLiteral("Can't D3D::ChangeBackBufferSize->Reset\n"));
    }
}

// ---------------------------------------------------------------- scene and viewport

bool D3D::BeginScene()
{
    // Scenes do not nest: a second call before EndScene returns false and leaves the open scene as
    // it is.
    if (!device_ || inScene_ || gpuFailed(device_->beginScene()))
        return false;
    inScene_ = true;
    return true;
}

void D3D::EndScene(bool present)
{
    if (!inScene_)
        return;
    // The flag is cleared before the device call, so a failing endScene does not block the next
    // BeginScene. Nothing is presented in that case.
    inScene_ = false;
    if (gpuSucceeded(device_->endScene()) && present)
        device_->present();
}

void D3D::SetViewport(const D3DVIEWPORT9& viewport, const D3DMATRIX& projection)
{
    // Both values are remembered even without a device, because PushViewport saves them from these
    // members and not from the device.
    viewport_ = viewport;
    projection_ = projection;
    if (device_) {
        if (gpuFailed(device_->setViewport(viewport)))
            qCWarning(lcGpu, "Couldn't SetViewport\n");
        device_->setTransform(D3DTS_PROJECTION, projection);
    }
}

void D3D::PushViewport()
{
    viewportStack_.push_back(viewport_);
    projectionStack_.push_back(projection_);
}

void D3D::PopViewport()
{
    if (viewportStack_.empty() || projectionStack_.empty())
        return;
    // Copies are taken before pop_back, which would leave references to the top entries dangling.
    // SetViewport then restores the members and the device together.
    const D3DVIEWPORT9 v = viewportStack_.back();
    const D3DMATRIX p = projectionStack_.back();
    viewportStack_.pop_back();
    projectionStack_.pop_back();
    SetViewport(v, p);
}

// ---------------------------------------------------------------- states and resources

void D3D::ReleaseResources(bool onlyVRAM)
{
    // The vertex buffer goes in both cases: it is a default-pool resource, and Direct3D refuses a
    // reset while one exists.
    ReleaseVertexBuffer();
    if (!onlyVRAM) {
        monotone_.clear();
        for (auto& entry : stipples_) {
            delete entry.second;
            // The pattern stays as a key with a null texture, so StippleTexture or
            // ApplyDefaultState can build it again.
            entry.second = nullptr;
        }
    }
}

void D3D::createVertexBuffer()
{
    if (vertexBuffer_ || !device_)
        return;
    // A dynamic, write-only buffer is what the no-overwrite and discard locks in LockVertices call
    // for. A device that processes vertices in software needs the buffer marked for that as well.
    uint32_t usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    if (!(behaviourFlags_ & D3DCREATE_HARDWARE_VERTEXPROCESSING))
        usage |= D3DUSAGE_SOFTWAREPROCESSING;
    if (gpuFailed(device_->createVertexBuffer(kVertexBufferBytes, usage, kViewVertexFVF, D3DPOOL_DEFAULT,
                                              &vertexBuffer_)))
        vertexBuffer_ = nullptr;
    used_ = 0;
    firstLocked_ = 0;
}

// Puts the device into the known state that drawing starts from. Render and sampler states go
// straight to the device, not through a cache, because after a reset the device's values no longer
// match what was remembered.
void D3D::ApplyDefaultState(bool rebuildStipples)
{
    if (!device_)
        return;
    createVertexBuffer();
    IRenderDevice* d = device_;
    auto rs = [d](D3DRENDERSTATETYPE s, uint32_t v) { d->setRenderState(s, v); };
    // Render states take 32-bit integers, so a float is passed by its bit pattern: 1.0f goes in as
    // 0x3F800000.
    auto fl = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    rs(D3DRS_FOGENABLE, 0);
    rs(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    rs(D3DRS_RANGEFOGENABLE, 0);
    rs(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    rs(D3DRS_FOGCOLOR, 0xFFFFFFFFu);
    rs(D3DRS_FOGSTART, fl(0.0f));
    rs(D3DRS_FOGEND, fl(1.0f));
    rs(D3DRS_FOGDENSITY, fl(1.0f));
    rs(D3DRS_ZENABLE, 0);
    rs(D3DRS_ZWRITEENABLE, 0);
    rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    rs(D3DRS_STENCILENABLE, 0);
    rs(D3DRS_STENCILFAIL, D3DSTENCILOP_ZERO);
    rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_ZERO);
    rs(D3DRS_STENCILPASS, D3DSTENCILOP_ZERO);
    rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_STENCILREF, 0);
    rs(D3DRS_STENCILMASK, 0);
    rs(D3DRS_STENCILWRITEMASK, 0);
    rs(D3DRS_ALPHATESTENABLE, 0);
    rs(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    rs(D3DRS_ALPHAREF, 0);
    rs(D3DRS_ALPHABLENDENABLE, 0);
    rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    rs(D3DRS_FILLMODE, D3DFILL_SOLID);
    rs(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    // With this off, the end pixel of a line is not drawn, so lines that share an end point do not
    // paint it twice.
    rs(D3DRS_LASTPIXEL, 0);
    rs(D3DRS_NORMALIZENORMALS, 0);
    rs(D3DRS_CLIPPING, 1);
    rs(D3DRS_CLIPPLANEENABLE, 0);
    rs(D3DRS_CULLMODE, D3DCULL_NONE);
    rs(D3DRS_DITHERENABLE, 0);
    rs(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    rs(D3DRS_COLORWRITEENABLE, 0xF);
    rs(D3DRS_LIGHTING, 0);
    rs(D3DRS_LOCALVIEWER, 0);
    rs(D3DRS_SPECULARENABLE, 0);
    const D3DCAPS9& dc = caps_ ? caps_->DeviceCaps() : D3DCAPS9();
    // The device's limit caps the loop, and at most 8 lights are switched off.
    const uint32_t lights = std::min<uint32_t>(dc.MaxActiveLights, 8);
    for (uint32_t i = 0; i < lights; ++i)
        d->lightEnable(i, false);
    rs(D3DRS_COLORVERTEX, 1);
    rs(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    rs(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    rs(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    rs(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    const uint32_t stages = std::min<uint32_t>(dc.MaxSimultaneousTextures, uint32_t(kMaxStages));
    for (uint32_t s = 0; s < stages; ++s) {
        d->setTexture(s, nullptr);
        d->setTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->setTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d->setTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->setTextureStageState(s, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->setTextureStageState(s, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->setTextureStageState(s, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        const uint32_t values[5] = {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTEXF_NONE, D3DTEXF_LINEAR, D3DTEXF_POINT};
        const D3DSAMPLERSTATETYPE types[5] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_MIPFILTER,
                                              D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER};
        for (int k = 0; k < 5; ++k) {
            d->setSamplerState(s, types[k], values[k]);
            // Brings the cache in line with the values just set; it covers the first four stages
            // only. Without this, SetSamplerState could skip a change that the device needs.
            if (s < 4)
                samplers_[s][k] = values[k];
        }
        d->setSamplerState(s, D3DSAMP_MAXANISOTROPY, 1);
        d->setTextureStageState(s, D3DTSS_TEXCOORDINDEX, s);
        d->setTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        d->setTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + s), D3DMATRIX());
    }
    // The stored world matrix is applied again, while view and projection go back to default
    // matrices.
    d->setTransform(D3DTS_WORLD, world_);
    d->setTransform(D3DTS_VIEW, D3DMATRIX());
    d->setTransform(D3DTS_PROJECTION, D3DMATRIX());
    if (rebuildStipples) {
        for (auto& entry : stipples_) {
            delete entry.second;
            // The entry must be null before the call, or StippleTexture would find the deleted
            // texture and return it. The key already exists, so the call inserts nothing into the
            // map during this loop.
            entry.second = nullptr;
            entry.second = StippleTexture(entry.first);
        }
    }
}

// Expands a stipple pattern into white and clear texels. The low 16 bits are the pattern, lowest
// bit first, and bits 16 to 23 say how many texels each bit covers, held within 1 to 16. For
// 0x00020001 texels 0 and 1 are white, the next 30 are clear, and then it repeats until the width
// is filled.
void D3D::fillStipple(uint32_t* texels, int width, uint32_t pattern)
{
    uint32_t repeat = (pattern >> 16) & 0xFF;
    if (repeat == 0)
        repeat = 1;
    if (repeat > 16)
        repeat = 16;
    int x = 0;
    for (int bit = 0; x < width; bit = (bit + 1) & 15)
        for (uint32_t r = 0; r < repeat && x < width; ++r)
            texels[x++] = (pattern >> bit) & 1u ? 0xFFFFFFFFu : 0u;
}

// Returns the cached texture of a pattern, building it on first use or after its entry was set to
// null. The cache owns it: callers must not delete it, and the pointer ends with
// ReleaseResources(false) or ApplyDefaultState(true).
Texture* D3D::StippleTexture(uint32_t pattern)
{
    auto it = stipples_.find(pattern);
    if (it != stipples_.end() && it->second)
        return it->second;
    auto* t = new Texture();
    t->configure(256, 1, TextureA8R8G8B8, Texture::Wrap, false, Texture::Point, Texture::Point);
    TextureLock lock;
    // Locking the texture needs this context to be current; the pop below balances the push.
    pushContext(this);
    if (t->lock(lock, false)) {
        std::vector<uint32_t> row(size_t(t->width()));
        fillStipple(row.data(), t->width(), pattern);
        // The texture is a single row of texels, so one copy is enough and the pitch does not
        // matter.
        std::memcpy(lock.bits, row.data(), row.size() * 4);
        t->unlock(lock);
    }
    popContext(this);
    stipples_[pattern] = t;
    return t;
}

// ---------------------------------------------------------------- vertex buffer

uint32_t D3D::primitiveCount(D3DPRIMITIVETYPE type, uint32_t n)
{
    switch (type) {
    case D3DPT_POINTLIST:
        return n;
    case D3DPT_LINELIST:
        return n / 2;
    case D3DPT_LINESTRIP:
        return n > 0 ? n - 1 : 0;
    case D3DPT_TRIANGLELIST:
        return n / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return n > 1 ? n - 2 : 0;
    default:
        qFatal("Unknown the primitive type: %d\n", int(type));
        std::abort();
    }
}

// Hands out room for n vertices behind those already used. The pointer is valid until
// UnlockVertices, which has to come before the draw. used_ moves on only in DrawVertices, so a
// range that is locked but never drawn is handed out again.
sViewVertex* D3D::LockVertices(uint32_t n)
{
    if (!vertexBuffer_) {
        qCCritical(lcGpu, "Couldn't lock the vertex buffer\n");
        return nullptr;
    }
    // No-overwrite promises the driver that vertices of earlier draws stay untouched, so it need
    // not wait for them.
    uint32_t flags = D3DLOCK_NOOVERWRITE;
    uint32_t start = used_;
    if (used_ + n > kVertexCount) {
        if (n > kMaxLock) {
            qCCritical(lcGpu) << "Too many locked vertices:" << n;
            return nullptr;
        }
        // When the rest of the buffer is too short, filling restarts at the front. The discard
        // lock lets the driver supply fresh memory while earlier draws still read the old content.
        start = 0;
        used_ = 0;
        flags = D3DLOCK_DISCARD;
    }
    void* data = nullptr;
    // A vertex takes 32 bytes: with 100 used, a lock of 4 starts at byte 3200 and covers 128
    // bytes.
    if (gpuFailed(vertexBuffer_->lock(start * 32, n * 32, &data, flags)) || !data) {
        qCCritical(lcGpu, "Couldn't lock the vertex buffer\n");
        return nullptr;
    }
    // DrawVertices counts its first vertex from here, so callers work with positions relative to
    // their own lock.
    firstLocked_ = start;
    return static_cast<sViewVertex*>(data);
}

void D3D::UnlockVertices()
{
    if (vertexBuffer_)
        vertexBuffer_->unlock();
}

void D3D::DrawVertices(D3DPRIMITIVETYPE type, uint32_t first, uint32_t n)
{
    const uint32_t primitives = primitiveCount(type, n);
    if (!device_ || !vertexBuffer_)
        return;
    // The format and stream are set only when the buffer is not the bound one, which saves two
    // device calls on each further draw.
    if (currentStream_ != vertexBuffer_) {
        device_->setFVF(kViewVertexFVF);
        device_->setStreamSource(0, vertexBuffer_, 0, 32);
        currentStream_ = vertexBuffer_;
    }
    const uint32_t start = firstLocked_ + first;
    // One lock may be drawn in parts and in any order. With the lock at 100, drawing 4 vertices
    // from 4 raises used_ to 108, and drawing 4 from 0 afterwards leaves it there. This comes
    // before the early return, so vertices too few for a primitive count as used too.
    used_ = std::max(used_, start + n);
    if (primitives == 0)
        return;
    if (gpuFailed(device_->drawPrimitive(type, start, primitives)))
        qCCritical(lcGpu, "Couldn't DrawPrimitive\n");
}

void D3D::ReleaseVertexBuffer()
{
    if (!vertexBuffer_)
        return;
    // A bound stream holds a reference to the buffer. Without this unbinding the buffer would
    // outlive the release and block a reset.
    if (currentStream_ == vertexBuffer_) {
        currentStream_ = nullptr;
        if (device_)
            device_->setStreamSource(0, nullptr, 0, 0);
    }
    vertexBuffer_->release();
    vertexBuffer_ = nullptr;
    used_ = 0;
    firstLocked_ = 0;
}

// ---------------------------------------------------------------- textures

void D3D::SetSamplerState(uint32_t stage, D3DSAMPLERSTATETYPE type, uint32_t value)
{
    if (!device_)
        return;
    const uint32_t k = samplerIndex(type);
    if (stage < 4 && k < 5) {
        if (samplers_[stage][k] == value)
            return;
        samplers_[stage][k] = value;
    }
    device_->setSamplerState(stage, type, value);
}

void D3D::BindTexture(const Texture* texture, uint32_t stage)
{
    // A texture without a device object changes nothing: the stage keeps whatever was bound
    // before.
    if (!device_ || !texture || !texture->hasDeviceTexture())
        return;
    if (gpuFailed(device_->setTexture(stage, texture->deviceTexture()))) {
        qCWarning(lcGpu, "Couldn't set texture\n");
        return;
    }
    const uint32_t address = texture->addressing() == Texture::Clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    uint32_t minFilter = D3DTEXF_POINT, mipFilter = D3DTEXF_POINT;
    if (texture->minify() == Texture::Linear) {
        minFilter = D3DTEXF_LINEAR;
    } else if (texture->minify() == Texture::LinearMip) {
        minFilter = D3DTEXF_LINEAR;
        mipFilter = D3DTEXF_LINEAR;
    }
    // A texture with a single level has nothing to choose between, so the mip filter is turned off
    // whatever minify asks for.
    if (texture->levels() <= 1)
        mipFilter = D3DTEXF_NONE;
    // Magnification does not use mip levels, so the values 1 and 2 both come down to plain linear
    // filtering.
    const uint32_t magFilter = texture->magnify() == 1 || texture->magnify() == 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    if (stage < 4) {
        SetSamplerState(stage, D3DSAMP_ADDRESSU, address);
        SetSamplerState(stage, D3DSAMP_ADDRESSV, address);
        SetSamplerState(stage, D3DSAMP_MIPFILTER, mipFilter);
        SetSamplerState(stage, D3DSAMP_MINFILTER, minFilter);
        SetSamplerState(stage, D3DSAMP_MAGFILTER, magFilter);
    } else {
        device_->setSamplerState(stage, D3DSAMP_ADDRESSU, address);
        device_->setSamplerState(stage, D3DSAMP_ADDRESSV, address);
        device_->setSamplerState(stage, D3DSAMP_MIPFILTER, mipFilter);
        device_->setSamplerState(stage, D3DSAMP_MINFILTER, minFilter);
        device_->setSamplerState(stage, D3DSAMP_MAGFILTER, magFilter);
    }
}

void D3D::UnbindTexture(uint32_t stage)
{
    if (device_)
        device_->setTexture(stage, nullptr);
}

IDeviceTexture* D3D::CreateDeviceTexture(int width, int height, int levels, int format)
{
    // The managed pool makes Direct3D keep a system memory copy, so these textures survive a
    // device reset, unlike the vertex buffer. The caller receives the reference and has to release
    // it; null means there is no device or the creation failed.
    IDeviceTexture* t = nullptr;
    if (!device_ || gpuFailed(device_->createTexture(uint32_t(width), uint32_t(height), uint32_t(levels), 0,
                                                     d3dFormatOf(format), D3DPOOL_MANAGED, &t))) {
        qCCritical(lcGpu, "Couldn't create texture\n");
        return nullptr;
    }
    return t;
}

}  // namespace Orvex::GPU
