// The software device's state, resources, buffers and scene calls; drawing is in
// SoftRenderDeviceDraw.cpp.
#include "gpu/soft/SoftRenderDevice.h"

#include "foundation/JobsPool.h"
#include "gpu/base/GpuLog.h"
#include "gpu/soft/SoftGraphicsSystem.h"
#include "gpu/soft/SoftTexture.h"
#include "gpu/soft/SoftVertexBuffer.h"
#include "gpu/soft/detail/PendingSpans.h"
#include "gpu/soft/detail/SoftShading.h"

#include <algorithm>
#include <cstring>

namespace Orvex::GPU {

namespace {

// Float-valued states travel as raw bits in a uint32_t. Copying the bytes avoids reading a float
// through an integer pointer, which the language leaves undefined; 1.0f gives 0x3F800000.
uint32_t floatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Render states the device does not honour, with the values under which ignoring them is exact.
bool isInert(D3DRENDERSTATETYPE state, uint32_t value)
{
    // setRenderState asks this only for states that isHonoured rejects. False leads to a log line,
    // not to a failed call. Some defaults are not inert, such as D3DCULL_CCW and lighting on, but
    // setDefaultStates writes the array directly, so they log nothing until a caller sets them.
    switch (state) {
    case D3DRS_FILLMODE:
        return value == D3DFILL_SOLID;
    case D3DRS_CULLMODE:
        return value == D3DCULL_NONE;
    case D3DRS_FOGENABLE:
    case D3DRS_SPECULARENABLE:
    case D3DRS_STENCILENABLE:
    case D3DRS_LIGHTING:
        return value == 0;
    case D3DRS_CLIPPING:
        return value != 0;
    case D3DRS_VERTEXBLEND:
        return value == D3DVBF_DISABLE;
    case D3DRS_CLIPPLANEENABLE:
        return value == 0;
    case D3DRS_POINTSIZE:
        return value == floatBits(1.0f);
    // Parameters of switched-off features and pure quality hints.
    case D3DRS_DITHERENABLE:
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_FOGVERTEXMODE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_AMBIENT:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
        return true;
    default:
        return false;
    }
}

// A state listed here is never passed to isInert, so a state that gains support must be added here
// or setting it may still be logged. Of these, only the two blend factors have their values
// checked as well.
bool isHonoured(D3DRENDERSTATETYPE state)
{
    switch (state) {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC:
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_SCISSORTESTENABLE:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_LASTPIXEL:
    case D3DRS_SHADEMODE:
        return true;
    default:
        return false;
    }
}

bool isHonouredBlend(uint32_t f)
{
    return f == D3DBLEND_ONE || f == D3DBLEND_ZERO || f == D3DBLEND_SRCALPHA || f == D3DBLEND_INVSRCALPHA ||
           f == D3DBLEND_DESTCOLOR || f == D3DBLEND_INVDESTCOLOR;
}

// Anything other than R5G6B5 becomes 32-bit, so the two formats that reset() accepts map to two
// different image layouts.
QImage::Format imageFormatOf(D3DFORMAT f) { return f == D3DFMT_R5G6B5 ? QImage::Format_RGB16 : QImage::Format_RGB32; }

// Rows [y0, y1) of a buffer operation; large areas spread over the job pool (rows are disjoint).
template <class Fn>
void forRows(int y0, int y1, int width, Fn fn)
{
    // Areas under 262144 pixels, such as 512 x 511, run on the calling thread; 512 x 512 reaches
    // the limit and goes to the pool. The product is taken in 64 bits so that it cannot overflow
    // int. An empty range falls in this branch and loops zero times.
    if (int64_t(y1 - y0) * int64_t(width) < 262144) {
        for (int y = y0; y < y1; ++y)
            fn(y);
        return;
    }
    // Here fn runs on several threads at once, so it may write only to its own row and must leave
    // shared counters alone. It is captured by reference, so the rows must be finished before this
    // function returns.
    JobsPool::parallelFor(unsigned(y0), unsigned(y1), [&](unsigned a, unsigned b) {
        for (unsigned y = a; y < b; ++y)
            fn(int(y));
    }, 16);
}

}  // namespace

SoftRenderDevice::SoftRenderDevice(SoftGraphicsSystem* system, const sSoftAdapterConfig& config, const void* window,
                                   uint32_t behaviourFlags, const D3DPRESENT_PARAMETERS& params)
    : system_(system), config_(config), window_(window), behaviourFlags_(behaviourFlags), params_(params)
{
    // The device holds a reference on the system object for its whole life and gives it back as
    // the last step of the destructor.
    system_->addRef();
    // setDefaultStates releases whatever textures_ and stream_ point to, so it relies on their
    // null initialisers when it runs for the first time here.
    createBuffers();
    setDefaultStates();
}

SoftRenderDevice::~SoftRenderDevice()
{
    // Waiting span jobs draw into the back buffer and use textures, so they must run before the
    // references below are dropped.
    flushSpans();
    for (IDeviceTexture*& t : textures_)
        if (t) {
            t->release();
            t = nullptr;
        }
    if (stream_)
        stream_->release();
    system_->release();
}

void SoftRenderDevice::createBuffers()
{
    // A width or height of zero becomes 1, so the images are never null for lack of size. The
    // corrected size is written back to params_, and presentParameters() reports what was really
    // allocated.
    const int w = int(std::max(1u, params_.BackBufferWidth)), h = int(std::max(1u, params_.BackBufferHeight));
    params_.BackBufferWidth = uint32_t(w);
    params_.BackBufferHeight = uint32_t(h);
    back_ = QImage(w, h, imageFormatOf(params_.BackBufferFormat));
    back_.fill(Qt::black);
    // copy() makes a separate pixel block. A plain assignment would share the data until one of
    // the images was next written to.
    front_ = back_.copy();
    // Emptied first, so that a reset without automatic depth leaves no old buffer behind. clear()
    // takes an empty vector to mean that there is no such buffer, and refuses the matching flag.
    depth_.clear();
    stencil_.clear();
    if (!depthSpans_)
        depthSpans_ = std::make_unique<Soft::DepthSpanCache>();
    // The cache object outlives a reset while depth_ is replaced, so the generation moves on to
    // set older entries apart from the new buffer. There is one row entry per back-buffer line.
    ++depthSpans_->generation;
    depthSpans_->rows.resize(size_t(h));
    if (params_.EnableAutoDepthStencil) {
        // Depth starts at 1.0, the far end of the range, so that the default LESSEQUAL test passes
        // for the first drawing. Only D24S8 also gets a stencil buffer.
        depth_.assign(size_t(w) * size_t(h), 1.0f);
        if (params_.AutoDepthStencilFormat == D3DFMT_D24S8)
            stencil_.assign(size_t(w) * size_t(h), 0);
    }
    // The empty dirty box is stored inside out, with its left and top at the far edges and its
    // right and bottom at 0. The first noteWrite then takes over its rectangle exactly through min
    // and max, with no special case.
    dirtyX0_ = w;
    dirtyY0_ = h;
    dirtyX1_ = dirtyY1_ = 0;
    presented_ = IRect(0, 0, w, h);
    viewport_ = D3DVIEWPORT9{0, 0, uint32_t(w), uint32_t(h), 0.0f, 1.0f};
    scissor_ = IRect(0, 0, w, h);
}

void SoftRenderDevice::setDefaultStates()
{
    // Everything is zeroed first, so the list below only has to name defaults that differ from
    // zero, plus a few zeros spelled out. Both callers reach this point with no span jobs waiting:
    // reset() flushes first, and the constructor has drawn nothing yet.
    std::fill(std::begin(renderStates_), std::end(renderStates_), 0u);
    auto rs = [&](D3DRENDERSTATETYPE s, uint32_t v) { renderStates_[s] = v; };
    // The depth test starts on only if the device made its own depth buffer, so params_ must
    // already hold the new parameters.
    rs(D3DRS_ZENABLE, params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE);
    rs(D3DRS_FILLMODE, D3DFILL_SOLID);
    rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    rs(D3DRS_ZWRITEENABLE, 1);
    rs(D3DRS_ALPHATESTENABLE, 0);
    rs(D3DRS_LASTPIXEL, 1);
    rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    rs(D3DRS_CULLMODE, D3DCULL_CCW);
    rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    rs(D3DRS_ALPHAREF, 0);
    rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_FOGEND, floatBits(1.0f));
    rs(D3DRS_FOGDENSITY, floatBits(1.0f));
    rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    rs(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    rs(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    rs(D3DRS_CLIPPING, 1);
    rs(D3DRS_LIGHTING, 1);
    rs(D3DRS_COLORVERTEX, 1);
    rs(D3DRS_LOCALVIEWER, 1);
    rs(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    rs(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    rs(D3DRS_POINTSIZE, floatBits(1.0f));
    rs(D3DRS_COLORWRITEENABLE, 0xF);
    for (int s = 0; s < kMaxStages; ++s) {
        std::fill(std::begin(stageStates_[s]), std::end(stageStates_[s]), 0u);
        // Only stage 0 is active by default: it multiplies the texture colour by the current
        // colour and takes alpha from the texture alone. The later stages are disabled until a
        // caller sets their operations.
        stageStates_[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        stageStates_[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        stageStates_[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        stageStates_[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        stageStates_[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        stageStates_[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage starts with the coordinate set of its own number, so stage 1 reads set 1.
        stageStates_[s][D3DTSS_TEXCOORDINDEX] = uint32_t(s);
        stageStates_[s][D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        std::fill(std::begin(samplerStates_[s]), std::end(samplerStates_[s]), 0u);
        samplerStates_[s][D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        samplerStates_[s][D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        samplerStates_[s][D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        samplerStates_[s][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        samplerStates_[s][D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        samplerStates_[s][D3DSAMP_MAXANISOTROPY] = 1;
        textureTransforms_[s] = D3DMATRIX();
        // The device's own references are dropped here, so after a reset the caller must bind its
        // textures and vertex buffer again.
        if (textures_[s]) {
            textures_[s]->release();
            textures_[s] = nullptr;
        }
    }
    world_ = view_ = projection_ = D3DMATRIX();
    lights_.clear();
    fvf_ = 0;
    if (stream_) {
        stream_->release();
        stream_ = nullptr;
    }
    streamOffset_ = streamStride_ = 0;
}

void SoftRenderDevice::resourceCreated(D3DPOOL pool)
{
    // Only default-pool resources are counted, because they alone block reset(). Creation and
    // destruction must report the same pool, or the count never returns to zero.
    if (pool == D3DPOOL_DEFAULT)
        ++defaultPoolResources_;
}

void SoftRenderDevice::resourceDestroyed(D3DPOOL pool)
{
    if (pool == D3DPOOL_DEFAULT)
        --defaultPoolResources_;
}

void SoftRenderDevice::resetCounters()
{
    // Run the waiting tiles first, so that work requested before this call cannot be added to the
    // fresh counts.
    flushSpans();
    pixelsWritten_ = fastPathPixels_ = drawCalls_ = presents_ = stageColours_ = 0;
}

// The buffers and states are left alone. Only the flag changes, and isUsable() is false from now
// on until a reset succeeds.
void SoftRenderDevice::simulateLoss() { loss_ = Loss::Lost; }

void SoftRenderDevice::endLoss()
{
    // Loss goes in one direction: Lost, then NotReset, then None through reset(). Calling this on
    // a healthy device does nothing.
    if (loss_ == Loss::Lost)
        loss_ = Loss::NotReset;
}

GpuResult SoftRenderDevice::testCooperativeLevel()
{
    switch (loss_) {
    case Loss::Lost:
        return D3DERR_DEVICELOST;
    case Loss::NotReset:
        return D3DERR_DEVICENOTRESET;
    default:
        return D3D_OK;
    }
}

GpuResult SoftRenderDevice::reset(D3DPRESENT_PARAMETERS& params)
{
    flushSpans();
    if (loss_ == Loss::Lost)
        return D3DERR_DEVICELOST;
    // Bound resources are released only in setDefaultStates, after this check. A default-pool
    // texture or vertex buffer still set on the device therefore blocks the reset until the caller
    // unbinds it. Failing here also makes a healthy device unusable until a later reset succeeds.
    if (defaultPoolResources_ > 0 || inScene_) {
        loss_ = Loss::NotReset;
        return D3DERR_INVALIDCALL;
    }
    // The parameters are checked before anything is replaced, so a refusal here keeps the old
    // buffers, states and loss state.
    if (params.BackBufferFormat != D3DFMT_X8R8G8B8 && params.BackBufferFormat != D3DFMT_R5G6B5)
        return D3DERR_INVALIDCALL;
    if (params.EnableAutoDepthStencil &&
        std::find(config_.depthFormats.begin(), config_.depthFormats.end(), params.AutoDepthStencilFormat) ==
            config_.depthFormats.end())
        return D3DERR_INVALIDCALL;
    // createBuffers and setDefaultStates both read params_, so it is stored first. The device
    // becomes usable again only after both have run.
    params_ = params;
    createBuffers();
    setDefaultStates();
    loss_ = Loss::None;
    return D3D_OK;
}

GpuResult SoftRenderDevice::beginScene()
{
    // Scenes do not nest. An open scene also blocks present() and reset().
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

GpuResult SoftRenderDevice::endScene()
{
    flushSpans();
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

GpuResult SoftRenderDevice::present()
{
    flushSpans();
    // NotReset is reported as DEVICELOST here too; testCooperativeLevel() tells the two apart.
    if (!isUsable())
        return D3DERR_DEVICELOST;
    if (inScene_)
        return D3DERR_INVALIDCALL;
    ++presents_;
    presented_ = IRect();
    if (front_.size() != back_.size() || front_.format() != back_.format()) {
        front_ = back_.copy();
        presented_ = IRect(0, 0, back_.width(), back_.height());
    } else if (dirtyX1_ > dirtyX0_ && dirtyY1_ > dirtyY0_) {
        // Outside this box the front buffer already matches the back buffer from earlier presents.
        // For a box from (10, 20) to (110, 70) at 32 bits, 50 rows are copied, each 400 bytes long
        // and starting 40 bytes into its line.
        presented_ = IRect(dirtyX0_, dirtyY0_, dirtyX1_, dirtyY1_);
        const int bpp = back_.depth() / 8;
        // bits() detaches a shared image, so it is called once here and not inside the rows, which
        // may run on several threads. One line length serves both images because their size and
        // format were just found equal.
        uint8_t* dst = front_.bits();
        const uint8_t* src = back_.constBits();
        const size_t bpl = size_t(back_.bytesPerLine());
        const size_t x0 = size_t(dirtyX0_) * size_t(bpp), bytes = size_t(dirtyX1_ - dirtyX0_) * size_t(bpp);
        forRows(dirtyY0_, dirtyY1_, dirtyX1_ - dirtyX0_, [&](int y) {
            std::memcpy(dst + size_t(y) * bpl + x0, src + size_t(y) * bpl + x0, bytes);
        });
    }
    // Back to the inside-out empty box, so a present with no writes in between copies nothing and
    // leaves presented_ empty.
    dirtyX0_ = back_.width();
    dirtyY0_ = back_.height();
    dirtyX1_ = dirtyY1_ = 0;
    return D3D_OK;
}

// Keeps a single bounding box, so two small writes in opposite corners make the next present copy
// nearly everything. The right and bottom edges are exclusive. Callers must pass coordinates
// inside the back buffer, since present() does not clip them.
void SoftRenderDevice::noteWrite(int x0, int y0, int x1, int y1)
{
    dirtyX0_ = std::min(dirtyX0_, x0);
    dirtyY0_ = std::min(dirtyY0_, y0);
    dirtyX1_ = std::max(dirtyX1_, x1);
    dirtyY1_ = std::max(dirtyY1_, y1);
}

GpuResult SoftRenderDevice::clear(uint32_t count, const D3DRECT* rects, uint32_t flags, uint32_t color, float z,
                                  uint32_t stencil)
{
    // Bad arguments fail even on a lost device, while a valid clear on a lost device reports
    // success and does nothing.
    if ((count > 0 && !rects) || (flags & D3DCLEAR_ZBUFFER && depth_.empty()) ||
        (flags & D3DCLEAR_STENCIL && stencil_.empty()))
        return D3DERR_INVALIDCALL;
    if (!isUsable())
        return D3D_OK;
    // Tiles queued before this clear must land first, or they would be drawn over the cleared
    // area.
    flushSpans();
    IRect area(int(viewport_.X), int(viewport_.Y), int(viewport_.X + viewport_.Width),
               int(viewport_.Y + viewport_.Height));
    // Clears are limited by the viewport and, when the scissor test is on, by the scissor
    // rectangle. The back-buffer bounds are applied too, so the row writes below stay inside the
    // buffers.
    area.intersect(IRect(0, 0, back_.width(), back_.height()));
    if (renderStates_[D3DRS_SCISSORTESTENABLE])
        area.intersect(scissor_);
    std::vector<IRect> parts;
    if (count == 0) {
        parts.push_back(area);
    } else {
        // Each rectangle is cut to the area on its own. Overlapping rectangles are filled twice
        // and counted twice in pixelsWritten_.
        for (uint32_t i = 0; i < count; ++i)
            parts.push_back(IRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2).intersected(area));
    }
    // The depth values are about to change without going through a draw, so the span cache is
    // moved to a new generation, even if only part of the buffer is cleared.
    if (flags & D3DCLEAR_ZBUFFER)
        ++depthSpans_->generation;
    const bool rgb16 = back_.format() == QImage::Format_RGB16;
    // The alpha byte is forced to 255, as Format_RGB32 expects: 0x00336699 is stored as
    // 0xFF336699.
    const uint32_t argb = 0xFF000000u | color;
    // Keeps the top 5, 6 and 5 bits of red, green and blue. For 0xFF8040 that is 31, 32 and 8,
    // which pack to 0xFC08.
    const uint16_t c16 = uint16_t((((color >> 16) & 255) >> 3) << 11 | (((color >> 8) & 255) >> 2) << 5 |
                                  ((color & 255) >> 3));
    for (const IRect& r : parts) {
        if (r.isEmpty())
            continue;
        uint8_t* bits = back_.bits();
        const size_t bpl = size_t(back_.bytesPerLine());
        forRows(r.top, r.bottom, r.width(), [&](int y) {
            if (flags & D3DCLEAR_TARGET) {
                if (rgb16) {
                    uint16_t* row = reinterpret_cast<uint16_t*>(bits + size_t(y) * bpl);
                    std::fill(row + r.left, row + r.right, c16);
                } else {
                    uint32_t* row = reinterpret_cast<uint32_t*>(bits + size_t(y) * bpl);
                    std::fill(row + r.left, row + r.right, argb);
                }
            }
            // Depth and stencil rows are packed without padding, so they are indexed by width.
            // Image rows must go by bytesPerLine, because QImage pads lines to 4 bytes: a 16-bit
            // row of 5 pixels takes 12 bytes, not 10.
            if (flags & D3DCLEAR_ZBUFFER)
                std::fill(depth_.begin() + y * back_.width() + r.left, depth_.begin() + y * back_.width() + r.right, z);
            if (flags & D3DCLEAR_STENCIL)
                std::fill(stencil_.begin() + y * back_.width() + r.left, stencil_.begin() + y * back_.width() + r.right,
                          uint8_t(stencil));
        });
        // Counted after the rows are done, on the calling thread, because the counters and the
        // dirty box have no locking. Depth-only and stencil-only clears change neither.
        if (flags & D3DCLEAR_TARGET) {
            pixelsWritten_ += uint64_t(r.width()) * uint64_t(r.height());
            noteWrite(r.left, r.top, r.right, r.bottom);
        }
    }
    return D3D_OK;
}

GpuResult SoftRenderDevice::setViewport(const D3DVIEWPORT9& viewport)
{
    // A viewport that does not fit is refused, not trimmed, and the previous one stays in force.
    // MinZ equal to MaxZ is accepted.
    if (viewport.Width == 0 || viewport.Height == 0 || viewport.X + viewport.Width > uint32_t(back_.width()) ||
        viewport.Y + viewport.Height > uint32_t(back_.height()) || viewport.MinZ > viewport.MaxZ)
        return D3DERR_INVALIDCALL;
    viewport_ = viewport;
    return D3D_OK;
}

GpuResult SoftRenderDevice::getViewport(D3DVIEWPORT9& viewport) const
{
    viewport = viewport_;
    return D3D_OK;
}

GpuResult SoftRenderDevice::setTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix)
{
    switch (state) {
    case D3DTS_WORLD:
        world_ = matrix;
        return D3D_OK;
    case D3DTS_VIEW:
        view_ = matrix;
        return D3D_OK;
    case D3DTS_PROJECTION:
        projection_ = matrix;
        return D3D_OK;
    default:
        // D3DTS_TEXTURE0 + 2 lands in slot 2. Other world matrices, as used for vertex blending,
        // are refused.
        if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + kMaxStages) {
            textureTransforms_[state - D3DTS_TEXTURE0] = matrix;
            return D3D_OK;
        }
        return D3DERR_INVALIDCALL;
    }
}

const D3DMATRIX& SoftRenderDevice::transform(D3DTRANSFORMSTATETYPE state) const
{
    switch (state) {
    case D3DTS_WORLD:
        return world_;
    case D3DTS_VIEW:
        return view_;
    case D3DTS_PROJECTION:
        return projection_;
    default:
        // Unlike setTransform, this cannot report an error, so an unknown state yields the last
        // stage's matrix. States below D3DTS_TEXTURE0 wrap to a huge unsigned number, which the
        // minimum brings back into range.
        return textureTransforms_[std::min<uint32_t>(state - D3DTS_TEXTURE0, kMaxStages - 1)];
    }
}

void SoftRenderDevice::logIgnoredRenderState(D3DRENDERSTATETYPE state, uint32_t value)
{
    // The set remembers states, not values, so a second unsupported value of the same state stays
    // silent. reset() does not empty it.
    if (loggedStates_.insert(uint32_t(state)).second)
        qCWarning(lcGpu, "Software device: render state %u = 0x%x is not honoured", unsigned(state), unsigned(value));
}

GpuResult SoftRenderDevice::setRenderState(D3DRENDERSTATETYPE state, uint32_t value)
{
    if (uint32_t(state) >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    // Stored before any check of support, so getRenderState returns what the caller set even when
    // the device ignores it, and the call still succeeds.
    renderStates_[state] = value;
    if (isHonoured(state)) {
        if ((state == D3DRS_SRCBLEND || state == D3DRS_DESTBLEND) && !isHonouredBlend(value))
            logIgnoredRenderState(state, value);
    } else if (!isInert(state, value)) {
        logIgnoredRenderState(state, value);
    }
    return D3D_OK;
}

GpuResult SoftRenderDevice::getRenderState(D3DRENDERSTATETYPE state, uint32_t& value) const
{
    if (uint32_t(state) >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    value = renderStates_[state];
    return D3D_OK;
}

GpuResult SoftRenderDevice::setTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value)
{
    if (stage >= uint32_t(kMaxStages) || uint32_t(type) >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    // The value is stored unchecked and, unlike a render state, nothing is logged for it. Only the
    // indices are guarded.
    stageStates_[stage][type] = value;
    return D3D_OK;
}

GpuResult SoftRenderDevice::getTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t& value) const
{
    if (stage >= uint32_t(kMaxStages) || uint32_t(type) >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    value = stageStates_[stage][type];
    return D3D_OK;
}

GpuResult SoftRenderDevice::setSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value)
{
    if (sampler >= uint32_t(kMaxStages) || uint32_t(type) >= D3DSAMP_COUNT)
        return D3DERR_INVALIDCALL;
    samplerStates_[sampler][type] = value;
    return D3D_OK;
}

GpuResult SoftRenderDevice::getSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t& value) const
{
    if (sampler >= uint32_t(kMaxStages) || uint32_t(type) >= D3DSAMP_COUNT)
        return D3DERR_INVALIDCALL;
    value = samplerStates_[sampler][type];
    return D3D_OK;
}

GpuResult SoftRenderDevice::setTexture(uint32_t stage, IDeviceTexture* texture)
{
    // The adapter record can allow fewer textures than there are stage slots; the smaller limit
    // applies, even when unbinding with null.
    if (stage >= uint32_t(kMaxStages) || stage >= config_.maxSimultaneousTextures)
        return D3DERR_INVALIDCALL;
    if (texture && !dynamic_cast<SoftTexture*>(texture))
        return D3DERR_INVALIDCALL;
    // Take the new reference before dropping the old one. If the same texture is set again and the
    // device holds the last reference, the other order would destroy it.
    if (texture)
        texture->addRef();
    if (textures_[stage])
        textures_[stage]->release();
    textures_[stage] = texture;
    return D3D_OK;
}

IDeviceTexture* SoftRenderDevice::texture(uint32_t stage) const
{
    return stage < uint32_t(kMaxStages) ? textures_[stage] : nullptr;
}

GpuResult SoftRenderDevice::lightEnable(uint32_t index, bool enable)
{
    // Only the indices of enabled lights are kept, so enabling twice or disabling an unknown index
    // changes nothing.
    if (enable)
        lights_.insert(index);
    else
        lights_.erase(index);
    return D3D_OK;
}

GpuResult SoftRenderDevice::setScissorRect(const IRect& rect)
{
    // An empty rectangle is valid, and with the scissor test on it makes clear() fill nothing. The
    // right and bottom edges are not compared with the back buffer here; clear() does its own
    // clipping.
    if (rect.left < 0 || rect.top < 0 || rect.right < rect.left || rect.bottom < rect.top)
        return D3DERR_INVALIDCALL;
    scissor_ = rect;
    return D3D_OK;
}

GpuResult SoftRenderDevice::createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                          D3DFORMAT format, D3DPOOL pool, IDeviceTexture** texture)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || width > config_.maxTextureWidth || height > config_.maxTextureHeight)
        return D3DERR_INVALIDCALL;
    if (std::find(config_.textureFormats.begin(), config_.textureFormats.end(), format) == config_.textureFormats.end())
        return D3DERR_INVALIDCALL;
    // A negative budget means no limit, and 0 refuses every new texture. The limit concerns live
    // textures, so releasing one makes room again.
    if (config_.textureBudget >= 0 && liveTextures_ >= config_.textureBudget)
        return D3DERR_OUTOFVIDEOMEMORY;
    // Zero levels asks for the full chain down to 1 x 1. Each side halves, rounding down but not
    // below 1: 256 x 64 gives 9 levels, and 5 x 3 gives 3 (5 x 3, 2 x 1, 1 x 1).
    if (levels == 0) {
        levels = 1;
        for (uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
            ++levels;
    }
    *texture = new SoftTexture(this, width, height, levels, usage, format, pool);
    return D3D_OK;
}

GpuResult SoftRenderDevice::createVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                               IVertexBuffer** buffer)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0)
        return D3DERR_INVALIDCALL;
    // While the device is lost or awaiting a reset, buffers in other pools can still be made. A
    // new default-pool buffer would only stand in the way of the reset.
    if (!isUsable() && pool == D3DPOOL_DEFAULT)
        return D3DERR_DEVICELOST;
    *buffer = new SoftVertexBuffer(this, length, usage, fvf, pool);
    return D3D_OK;
}

GpuResult SoftRenderDevice::setFVF(uint32_t fvf)
{
    fvf_ = fvf;
    return D3D_OK;
}

GpuResult SoftRenderDevice::setStreamSource(uint32_t stream, IVertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    if (stream != 0)
        return D3DERR_INVALIDCALL;
    // The cast gives null for a buffer of another implementation, which is refused below; a null
    // argument is valid and unbinds the stream.
    auto* soft = buffer ? dynamic_cast<SoftVertexBuffer*>(buffer) : nullptr;
    if (buffer && !soft)
        return D3DERR_INVALIDCALL;
    // Same order as in setTexture: reference the new buffer first, so that setting the current one
    // again cannot free it.
    if (soft)
        soft->addRef();
    if (stream_)
        stream_->release();
    stream_ = soft;
    streamOffset_ = offset;
    streamStride_ = stride;
    return D3D_OK;
}

}  // namespace Orvex::GPU
