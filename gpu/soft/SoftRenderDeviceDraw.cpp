// Drawing of the software device: vertex processing (world x view x projection, viewport, texture
// coordinate transforms), primitive assembly by type, and the hand-over to the rasteriser.
#include "gpu/base/GpuLog.h"
#include "gpu/soft/SoftRenderDevice.h"
#include "gpu/soft/SoftTexture.h"
#include "gpu/soft/SoftVertexBuffer.h"
#include "gpu/soft/detail/PendingSpans.h"
#include "gpu/soft/detail/SoftRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex::GPU {

namespace Soft {

// State of one draw call. build() gathers the device's matrices, states and buffers, transform()
// turns each vertex into a ScreenVertex with them, and finish() hands the written area back to the
// device. The rasteriser is given setup and target from here, so the object has to live until the
// last primitive is done, and build() has to run before transform(), which reads m,
// setup.stageCount and the texture matrices.
struct DrawContext
{
    SoftRenderDevice& d;
    PixelSetup setup;
    Target target;
    // Written area as left, top, right, bottom. target.dirty points at this array, so a context
    // copied after build() would still report into the old one.
    int dirty[4];
    double m[4][4];  // world x view x projection, doubles
    double texM[kMaxActiveStages][3][2];
    bool texTransform[kMaxActiveStages] = {};
    uint32_t coordSet[kMaxActiveStages] = {};

    explicit DrawContext(SoftRenderDevice& device) : d(device) {}

    void build()
    {
        // Vertices are row vectors, so the product runs world, view, projection, and the
        // translation ends up in row 3, where transform() adds it.
        const D3DMATRIX wvp = D3DMATRIX::multiply(D3DMATRIX::multiply(d.world_, d.view_), d.projection_);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m[i][j] = double(wvp.m[i][j]);

        const uint32_t* rs = d.renderStates_;
        setup = PixelSetup();
        setup.textureFactor = rs[D3DRS_TEXTUREFACTOR];
        // Without a depth buffer the test is off whatever the state says, and target.depth is null
        // below.
        setup.zTest = rs[D3DRS_ZENABLE] != 0 && !d.depth_.empty();
        setup.zFunc = rs[D3DRS_ZFUNC];
        setup.zWrite = rs[D3DRS_ZWRITEENABLE] != 0;
        setup.zClip = rs[D3DRS_CLIPPING] != 0;
        setup.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
        setup.alphaFunc = rs[D3DRS_ALPHAFUNC];
        setup.alphaRef = rs[D3DRS_ALPHAREF];
        setup.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
        setup.srcBlend = rs[D3DRS_SRCBLEND];
        setup.destBlend = rs[D3DRS_DESTBLEND];
        setup.writeMask = rs[D3DRS_COLORWRITEENABLE] & 0xFu;
        setup.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
        setup.lastPixel = rs[D3DRS_LASTPIXEL] != 0;

        IRect clip(int(d.viewport_.X), int(d.viewport_.Y), int(d.viewport_.X + d.viewport_.Width),
                   int(d.viewport_.Y + d.viewport_.Height));
        // The rasteriser bounds its pixels by this clip alone, so it must never reach past the
        // back buffer. A viewport at X 700 with width 200 on an 800 pixel wide buffer leaves
        // columns 700 to 799.
        clip.intersect(IRect(0, 0, d.back_.width(), d.back_.height()));
        if (rs[D3DRS_SCISSORTESTENABLE])
            clip.intersect(d.scissor_);
        setup.clip = clip;

        // Stages up to the first disabled colour operation.
        int n = 0;
        for (; n < kMaxActiveStages && n < int(d.config_.maxSimultaneousTextures); ++n) {
            const uint32_t* ss = d.stageStates_[n];
            if (ss[D3DTSS_COLOROP] == D3DTOP_DISABLE)
                break;
            StageSetup& st = setup.stages[n];
            st.colorOp = ss[D3DTSS_COLOROP];
            st.colorArg1 = ss[D3DTSS_COLORARG1];
            st.colorArg2 = ss[D3DTSS_COLORARG2];
            st.alphaOp = ss[D3DTSS_ALPHAOP];
            st.alphaArg1 = ss[D3DTSS_ALPHAARG1];
            st.alphaArg2 = ss[D3DTSS_ALPHAARG2];
            // Tells whether an operation depends on the texture: the two selects count only the
            // argument they pick, blending by texture alpha always does, and the rest do if either
            // argument names the texture.
            auto reads = [](uint32_t op, uint32_t a1, uint32_t a2) {
                if (op == D3DTOP_DISABLE)
                    return false;
                if (op == D3DTOP_BLENDTEXTUREALPHA)
                    return true;
                const bool one = (a1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
                const bool two = (a2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE;
                return op == D3DTOP_SELECTARG1 ? one : op == D3DTOP_SELECTARG2 ? two : (one || two);
            };
            st.readsTexture = reads(st.colorOp, st.colorArg1, st.colorArg2) || reads(st.alphaOp, st.alphaArg1, st.alphaArg2);
            st.texture = d.textures_[n] ? static_cast<const SoftTexture*>(d.textures_[n]) : nullptr;
            const uint32_t* sm = d.samplerStates_[n];
            st.addressU = sm[D3DSAMP_ADDRESSU];
            st.addressV = sm[D3DSAMP_ADDRESSV];
            st.minFilter = sm[D3DSAMP_MINFILTER];
            st.magFilter = sm[D3DSAMP_MAGFILTER];
            st.mipFilter = sm[D3DSAMP_MIPFILTER];
            // A vertex carries two coordinate sets. The index is in the low 16 bits, and a value
            // above 1 reads set 1.
            coordSet[n] = std::min<uint32_t>(ss[D3DTSS_TEXCOORDINDEX] & 0xFFFF, 1);
            // Any other flag value leaves the coordinates as the vertex gave them.
            texTransform[n] = ss[D3DTSS_TEXTURETRANSFORMFLAGS] == D3DTTFF_COUNT2;
            const D3DMATRIX& t = d.textureTransforms_[n];
            // Two coordinates in: (u, v, 1, 0), so the third row carries the translation.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 2; ++c)
                    texM[n][r][c] = double(t.m[r][c]);
        }
        // The per-stage loops of transform() and of the rasteriser stop at this count; with stage
        // 0 disabled it is 0.
        setup.stageCount = n;

        // The non-const bits() detaches a shared image first, so the pointer belongs to the
        // device's own pixels.
        target.bits = d.back_.bits();
        target.bytesPerLine = int(d.back_.bytesPerLine());
        target.width = d.back_.width();
        target.height = d.back_.height();
        target.rgb16 = d.back_.format() == QImage::Format_RGB16;
        target.depth = d.depth_.empty() ? nullptr : d.depth_.data();
        // Only a draw that can change depth values moves the generation on; one that merely tests
        // them leaves it alone.
        if (setup.zTest && setup.zWrite)
            ++d.depthSpans_->generation;
        target.depthSpans = d.depthSpans_.get();
        target.pixelsWritten = &d.pixelsWritten_;
        target.stageColours = &d.stageColours_;
        dirty[0] = d.dirtyX0_;
        dirty[1] = d.dirtyY0_;
        dirty[2] = d.dirtyX1_;
        dirty[3] = d.dirtyY1_;
        target.dirty = dirty;
    }

    // Merged: span jobs that ran meanwhile grew the device's own area.
    void finish() { d.noteWrite(dirty[0], dirty[1], dirty[2], dirty[3]); }

    // Projects one vertex to fixed-point screen coordinates and works out its texture coordinates
    // for each active stage. The w is not kept, so the rasteriser interpolates linearly in screen
    // space.
    ScreenVertex transform(const sViewVertex& in) const
    {
        const double x = in.x, y = in.y, z = in.z;
        const double cx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
        const double cy = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
        const double cz = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
        double cw = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
        // Keeps the divisions below defined; the huge quotients that may result are held by the
        // clamp on the position.
        if (cw == 0.0)
            cw = 1e-12;
        const D3DVIEWPORT9& vp = d.viewport_;
        // Maps -1 to 1 onto the viewport, with y turned over because screen rows grow downwards.
        // With X 0 and Width 800, a quotient of 0 gives 400 and one of 0.5 gives 600, stored as
        // 600 * 256 = 153600.
        const double sx = double(vp.X) + (cx / cw + 1.0) * double(vp.Width) * 0.5;
        const double sy = double(vp.Y) + (1.0 - cy / cw) * double(vp.Height) * 0.5;
        ScreenVertex s;
        // Positions snap to 1/256 pixel, as rasterisers do in fixed point; far-away points are held
        // well inside the fixed-point range (they lie outside every clip anyway).
        // NaN goes to the far left and top, where every clip rejects it.
        const double limit = 1e15;
        s.fx = int64_t(std::llround(sx == sx ? std::clamp(sx * 256.0, -limit, limit) : -limit));
        s.fy = int64_t(std::llround(sy == sy ? std::clamp(sy * 256.0, -limit, limit) : -limit));
        // Depth goes into the viewport's MinZ to MaxZ range and is not clamped here.
        s.z = double(vp.MinZ) + (cz / cw) * double(vp.MaxZ - vp.MinZ);
        s.diffuse = in.diffuse;
        for (int i = 0; i < setup.stageCount; ++i) {
            const double u = coordSet[i] == 0 ? in.u0 : in.u1;
            const double v = coordSet[i] == 0 ? in.v0 : in.v1;
            if (texTransform[i]) {
                s.u[i] = u * texM[i][0][0] + v * texM[i][1][0] + texM[i][2][0];
                s.v[i] = u * texM[i][0][1] + v * texM[i][1][1] + texM[i][2][1];
            } else {
                s.u[i] = u;
                s.v[i] = v;
            }
        }
        return s;
    }
};

}  // namespace Soft

// Const so that the getters below can call it, although running the jobs changes the pixels, the
// counters and the written area. Before the first draw that gets as far as the rasteriser there is
// no queue and nothing to do.
void SoftRenderDevice::flushSpans() const
{
    if (spans_)
        spans_->flush();
}

// Waiting jobs have to land first, or the image would lack rectangles already drawn.
const QImage& SoftRenderDevice::backBuffer() const
{
    flushSpans();
    return back_;
}

const std::vector<float>& SoftRenderDevice::depthBuffer() const
{
    flushSpans();
    return depth_;
}

// Queued jobs add their pixels only when they run, so the count is complete only after the flush.
uint64_t SoftRenderDevice::pixelsWritten() const
{
    flushSpans();
    return pixelsWritten_;
}

uint64_t SoftRenderDevice::fastPathPixels() const
{
    flushSpans();
    return fastPathPixels_;
}

// Checks the call, transforms all its vertices up front, then hands them to the rasteriser by
// primitive type. Vertices are copied out of the stream here, so the vertex buffer may be locked
// again as soon as this returns, even while span jobs wait.
GpuResult SoftRenderDevice::drawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t primitiveCount)
{
    uint32_t vertexCount;
    switch (type) {
    case D3DPT_POINTLIST:
        vertexCount = primitiveCount;
        break;
    case D3DPT_LINELIST:
        vertexCount = primitiveCount * 2;
        break;
    case D3DPT_LINESTRIP:
        vertexCount = primitiveCount + 1;
        break;
    case D3DPT_TRIANGLELIST:
        vertexCount = primitiveCount * 3;
        break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        vertexCount = primitiveCount + 2;
        break;
    default:
        return D3DERR_INVALIDCALL;
    }
    // The vertices are read as sViewVertex, so both the stride and the vertex format must match
    // that layout exactly.
    if (primitiveCount == 0 || !stream_ || stream_->isLocked() || streamStride_ != sizeof(sViewVertex) ||
        fvf_ != kViewVertexFVF)
        return D3DERR_INVALIDCALL;
    // The sums are made in 64 bits, so a large start vertex cannot wrap round and pass the length
    // check.
    const uint64_t firstByte = uint64_t(streamOffset_) + uint64_t(startVertex) * streamStride_;
    if (firstByte + uint64_t(vertexCount) * streamStride_ > stream_->length())
        return D3DERR_INVALIDCALL;
    // An unusable device accepts a valid call and draws nothing; such a call is not counted in
    // drawCalls_.
    if (!isUsable())
        return D3D_OK;
    ++drawCalls_;

    Soft::DrawContext ctx(*this);
    ctx.build();
    if (ctx.setup.clip.isEmpty())
        return D3D_OK;

    std::vector<Soft::ScreenVertex> v(vertexCount);
    const uint8_t* base = stream_->data() + firstByte;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        sViewVertex in;
        // The stream offset need not suit the struct's alignment, hence a copy instead of a cast
        // pointer.
        std::memcpy(&in, base + size_t(i) * sizeof(sViewVertex), sizeof(sViewVertex));
        v[i] = ctx.transform(in);
    }

    // The stage whose texture alone decides the colour, or -1 if the states do not allow the span
    // loop.
    const int fastStage = fastPathEnabled_ ? Soft::fastStageOf(ctx.setup, !ctx.target.rgb16) : -1;
    // The queue outlives this call: its jobs may wait over several draws until something flushes
    // them.
    if (!spans_)
        spans_ = std::make_unique<PendingSpans>(*this);
    Soft::Rasterizer raster(ctx.setup, ctx.target, fastStage, &fastPathPixels_, spans_.get(), fastPathEnabled_);
    switch (type) {
    case D3DPT_POINTLIST:
        for (uint32_t i = 0; i < vertexCount; ++i)
            raster.point(v[i]);
        break;
    case D3DPT_LINELIST:
        for (uint32_t i = 0; i + 1 < vertexCount; i += 2)
            raster.line(v[i], v[i + 1], v[i].diffuse);
        break;
    case D3DPT_LINESTRIP:
        for (uint32_t i = 0; i + 1 < vertexCount; ++i)
            raster.line(v[i], v[i + 1], v[i].diffuse);
        break;
    case D3DPT_TRIANGLELIST:
        for (uint32_t i = 0; i + 2 < vertexCount; i += 3)
            raster.triangle(v[i], v[i + 1], v[i + 2], v[i].diffuse);
        break;
    case D3DPT_TRIANGLESTRIP:
        // Four strip vertices often form an upright rectangle, which is shaded without edge tests.
        // A false result means nothing was drawn, and the two triangles below take over.
        if (vertexCount == 4 && raster.rectangle(v.data(), v[0].diffuse))
            break;
        // Every second strip triangle has the opposite winding; no reordering is needed because
        // fillTriangle() accepts both.
        for (uint32_t i = 0; i + 2 < vertexCount; ++i)
            raster.triangle(v[i], v[i + 1], v[i + 2], v[i].diffuse);
        break;
    case D3DPT_TRIANGLEFAN:
        // Each triangle shares v[0] and takes its flat colour from v[i], so the first one uses
        // v[1].
        for (uint32_t i = 1; i + 1 < vertexCount; ++i)
            raster.triangle(v[0], v[i], v[i + 1], v[i].diffuse);
        break;
    default:
        break;
    }
    ctx.finish();
    return D3D_OK;
}

}  // namespace Orvex::GPU
