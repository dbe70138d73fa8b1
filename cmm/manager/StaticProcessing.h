#pragma once
// tDefCMMProcessing<In, Out>: the fixed-pair converter of two pixel-format codes known at compile
// time. Per pixel (or a whole run through the engine's specialised rows where they give the same
// bytes): the colour samples become working values (grey repeated into slots 0..2), the
// transform's pixel routine runs once, and alpha is carried past the transform through the 16-bit
// working scale (slot max(3, n) in, slot n of the output out; 65535 when only the output has
// one). There is no copying shortcut: In == Out still runs the transform. A pixel is read whole
// before it is written, in increasing order, so source and destination may be one buffer when an
// output pixel is not larger than an input pixel. Immutable; any number of threads.
//
// Only the translation units that build the pair tables include this header.
#include "cmm/engine/Processing.h"
#include "cmm/manager/SampleConv.h"
#include "cmm/manager/detail/RowKernelCache.h"
#include "cmm/manager/XFormContentLock.h"

#include <mutex>
#include <shared_mutex>

namespace Orvex::DataStorage::Detail {

template <quint32 F>
struct tCommonConv : CMM::tColorFormat<F> {
};

template <quint32 F>
struct tInputConv : tCommonConv<F>, InputConvDo {
    using Fmt = CMM::tColorFormat<F>;
    using T = typename Fmt::Sample;
    static constexpr int alphaSlot = Fmt::colors > 3 ? Fmt::colors : 3;
    static inline void read(const quint8 *src, quint16 *w)
    {
        if constexpr (Fmt::gray) {
            w[0] = w[1] = w[2] = in(loadSample<T>(src + Fmt::at(0) * sizeof(T)));
        } else {
            for (int k = 0; k < Fmt::colors; ++k) {
                const T v = loadSample<T>(src + Fmt::at(k) * sizeof(T));
                w[k] = Fmt::lab ? inLab(v) : in(v);
            }
        }
        if constexpr (Fmt::alpha)
            w[alphaSlot] = in(loadSample<T>(src + Fmt::at(Fmt::colors) * sizeof(T)));
    }
};

template <quint32 F>
struct tOutputConv : tCommonConv<F>, OutputConvDo {
    using Fmt = CMM::tColorFormat<F>;
    using T = typename Fmt::Sample;
    static inline void write(const quint16 *w, quint8 *dst)
    {
        T v[Fmt::samples];
        for (int k = 0; k < Fmt::colors; ++k)
            v[k] = Fmt::lab ? outLab<T>(w[k]) : out<T>(w[k]);
        if constexpr (Fmt::alpha)
            v[Fmt::colors] = out<T>(w[Fmt::colors]);
        for (int k = 0; k < Fmt::samples; ++k)
            storeSample<T>(dst + Fmt::at(k) * sizeof(T), v[k]);
    }
};

} // namespace Orvex::DataStorage::Detail

namespace Orvex::CMM {

template <class I, class O>
struct tStaticProcessor : I, O {
    static void run(const cXForm &xf, const quint8 *src, quint8 *dst, int count)
    {
        constexpr int inPixel = I::Fmt::pixelBytes, outPixel = O::Fmt::pixelBytes;
        quint16 wi[16] = {}, wo[16] = {};
        if constexpr (!I::Fmt::alpha && O::Fmt::alpha)
            wi[I::alphaSlot] = 0xFFFF;
        const cXForm::PixelRoutine routine = xf.pixelRoutine;
        for (int i = 0; i < count; ++i, src += inPixel, dst += outPixel) {
            I::read(src, wi);
            routine(xf, wi, wo);
            if constexpr (O::Fmt::alpha)
                wo[O::Fmt::colors] = wi[I::alphaSlot];
            O::write(wo, dst);
        }
    }
};

} // namespace Orvex::CMM

namespace Orvex::DataStorage {

template <quint32 In, quint32 Out>
class tDefCMMProcessing : public CMM::cProcessing,
                          public CMM::tStaticProcessor<Detail::tInputConv<In>, Detail::tOutputConv<Out>>
{
public:
    explicit tDefCMMProcessing(CMM::cXForm::ptr_t xform) : CMM::cProcessing(std::move(xform)), m_rows(In, Out) {}
    void Process(const void *source, void *destination, int count) const override
    {
        if (count <= 0)
            return;
        std::shared_lock<cXFormContentLock> guard(xformContentLock());
        if (!m_xform->pixelRoutine)
            return;
        if (const CMM::sRowState *rows = m_rows.get(*m_xform, count)) {
            rows->run(static_cast<const quint8 *>(source), static_cast<quint8 *>(destination), unsigned(count));
            return;
        }
        this->run(*m_xform, static_cast<const quint8 *>(source), static_cast<quint8 *>(destination), count);
    }

private:
    Detail::cRowKernelCache m_rows;
};

} // namespace Orvex::DataStorage
