#include "cmm/manager/DefCMMProcessing.h"

#include "cmm/engine/CmmLog.h"
#include "cmm/manager/SampleConv.h"
#include "cmm/manager/XFormContentLock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace Orvex::DataStorage::Detail {

namespace {

enum Order { Plain = 0, Reversed = 1, SwapFirst = 2, RevSwap = 3 };
constexpr bool hasRev(int o) { return o & Reversed; }
constexpr bool hasSwap(int o) { return o & SwapFirst; }

template <class T, int O>
const quint8 *readAny(const quint8 *src, quint16 *wp, int n)
{
    for (int k = 0; k < n; ++k)
        wp[k] = InputConvDo::in(loadSample<T>(src + memoryIndex(k, n, hasRev(O), hasSwap(O)) * sizeof(T)));
    return src + n * sizeof(T);
}

template <class T, int O>
quint8 *writeAny(const quint16 *wp, quint8 *dst, int n)
{
    for (int k = 0; k < n; ++k)
        storeSample<T>(dst + memoryIndex(k, n, hasRev(O), hasSwap(O)) * sizeof(T), OutputConvDo::out<T>(wp[k]));
    return dst + n * sizeof(T);
}

// Lab: gathered into canonical order first, so the L, a, b rule meets the three colour slots.
template <class T, int O>
const quint8 *readLab(const quint8 *src, quint16 *wp, int n)
{
    T tmp[16];
    for (int k = 0; k < n; ++k)
        tmp[k] = loadSample<T>(src + memoryIndex(k, n, hasRev(O), hasSwap(O)) * sizeof(T));
    for (int k = 0; k < n; ++k)
        wp[k] = k < 3 ? InputConvDo::inLab(tmp[k]) : InputConvDo::in(tmp[k]);
    return src + n * sizeof(T);
}

template <class T, int O>
quint8 *writeLab(const quint16 *wp, quint8 *dst, int n)
{
    T tmp[16];
    for (int k = 0; k < n; ++k)
        tmp[k] = k < 3 ? OutputConvDo::outLab<T>(wp[k]) : OutputConvDo::out<T>(wp[k]);
    for (int k = 0; k < n; ++k)
        storeSample<T>(dst + memoryIndex(k, n, hasRev(O), hasSwap(O)) * sizeof(T), tmp[k]);
    return dst + n * sizeof(T);
}

// One colour channel: grey repeated into slots 0..2, extra channels from slot 3 on, so that a
// grey pixel with alpha keeps its alpha where the other spaces keep theirs.
template <class T, int O>
const quint8 *readGrey(const quint8 *src, quint16 *wp, int n)
{
    wp[0] = wp[1] = wp[2] = InputConvDo::in(loadSample<T>(src + memoryIndex(0, n, hasRev(O), hasSwap(O)) * sizeof(T)));
    for (int k = 1; k < n; ++k)
        wp[2 + k] = InputConvDo::in(loadSample<T>(src + memoryIndex(k, n, hasRev(O), hasSwap(O)) * sizeof(T)));
    return src + n * sizeof(T);
}

template <class T, int O>
quint8 *writeGrey(const quint16 *wp, quint8 *dst, int n)
{
    storeSample<T>(dst + memoryIndex(0, n, hasRev(O), hasSwap(O)) * sizeof(T), OutputConvDo::out<T>(wp[0]));
    for (int k = 1; k < n; ++k)
        storeSample<T>(dst + memoryIndex(k, n, hasRev(O), hasSwap(O)) * sizeof(T), OutputConvDo::out<T>(wp[2 + k]));
    return dst + n * sizeof(T);
}

template <int O>
struct Table {
    template <class T>
    static InputFormatterFn in(int kind)
    {
        return kind == 0 ? readLab<T, O> : (kind == 1 ? readGrey<T, O> : readAny<T, O>);
    }
    template <class T>
    static OutputFormatterFn out(int kind)
    {
        return kind == 0 ? writeLab<T, O> : (kind == 1 ? writeGrey<T, O> : writeAny<T, O>);
    }
};

template <bool Input>
auto choose(quint32 code)
{
    using Fn = std::conditional_t<Input, InputFormatterFn, OutputFormatterFn>;
    const CMM::cColorFormat f(code);
    const bool lab = f.colorSpace() == CMM::cColorFormat::SpaceLab;
    if (f.sampleType() > 2) {
        CMM_CRIT() << (lab ? "Unsupported bytes size: " : "Unsupported bytes size:") << f.sampleType();
        return Fn(nullptr);
    }
    const int kind = lab ? 0 : (f.colorChannels() == 1 ? 1 : 2);
    const int order = (f.reverse() ? Reversed : 0) | (f.swapFirst() ? SwapFirst : 0);
    auto pick = [&](auto table) -> Fn {
        using Tb = decltype(table);
        switch (f.sampleType()) {
        case CMM::cColorFormat::Byte:
            if constexpr (Input) return Tb::template in<quint8>(kind); else return Tb::template out<quint8>(kind);
        case CMM::cColorFormat::Word:
            if constexpr (Input) return Tb::template in<quint16>(kind); else return Tb::template out<quint16>(kind);
        default:
            if constexpr (Input) return Tb::template in<float>(kind); else return Tb::template out<float>(kind);
        }
    };
    switch (order) {
    case Plain: return pick(Table<Plain>());
    case Reversed: return pick(Table<Reversed>());
    case SwapFirst: return pick(Table<SwapFirst>());
    default: return pick(Table<RevSwap>());
    }
}

} // namespace

InputFormatterFn sInputConv::select(quint32 code) { return choose<true>(code); }
OutputFormatterFn sOutputConv::select(quint32 code) { return choose<false>(code); }

} // namespace Orvex::DataStorage::Detail

namespace Orvex::DataStorage {

cDefCMMProcessing::cDefCMMProcessing(CMM::cXForm::ptr_t xform)
    : CMM::cProcessing(std::move(xform)),
      CMM::tDynamicProcessor<Detail::sInputConv, Detail::sOutputConv>(m_xform ? m_xform->inputFormat : 0,
                                                                     m_xform ? m_xform->outputFormat : 0),
      m_rows(m_xform ? m_xform->inputFormat : 0, m_xform ? m_xform->outputFormat : 0)
{
    // Channel counts come from the codes' fields; pixels that do not fit the 16 working slots
    // (grey pixels use two more) are refused instead of overrunning them.
    const int nIn = input.colorChannels() + input.extraChannels();
    const int nOut = output.colorChannels() + output.extraChannels();
    const int inColour = std::max(3, input.colorChannels());
    const int outColour = std::max(3, output.colorChannels());
    const int extras = std::max(input.extraChannels(), output.extraChannels());
    m_valid = m_xform && m_xform->isValid() && input.convert && output.convert && nIn > 0 && nOut > 0
        && nIn + 2 <= 16 && nOut + 2 <= 16 && inColour + extras <= 16 && outColour + extras <= 16;
}

bool cDefCMMProcessing::isValid() const { return m_valid; }

void cDefCMMProcessing::Process(const void *source, void *destination, int count) const
{
    // A missing formatter (sample type above 2) converts nothing rather than calling through null.
    if (count <= 0 || !isValid())
        return;
    std::shared_lock<cXFormContentLock> guard(xformContentLock());
    const CMM::cXForm &xf = *m_xform;
    // a rebuild in place may have emptied the transform
    if (!xf.pixelRoutine)
        return;
    if (const CMM::sRowState *rows = m_rows.get(xf, count)) {
        rows->run(static_cast<const quint8 *>(source), static_cast<quint8 *>(destination), unsigned(count));
        return;
    }
    const int inColour = std::max(3, input.colorChannels());
    const int inExtra = input.extraChannels(), outExtra = output.extraChannels();
    const int outColour = output.colorChannels();
    const int outExtraAt = std::max(3, outColour);
    const int nIn = input.colorChannels() + inExtra, nOut = outColour + outExtra;
    quint16 wi[16] = {}, wo[16] = {};
    for (int k = inColour + inExtra; k < inColour + std::max(inExtra, outExtra); ++k)
        wi[k] = 0xFFFF;
    const quint8 *src = static_cast<const quint8 *>(source);
    quint8 *dst = static_cast<quint8 *>(destination);
    // Runs of one colour (a flat fill, the clear outside of a shape) are the common row: a pixel
    // whose bytes repeat the previous one's takes its result, as the formatters and the routine
    // depend on those bytes alone. The input is kept before the output may overwrite it in place.
    quint8 lastIn[64], lastOut[64];
    std::ptrdiff_t inBytes = 0, outBytes = 0;  // 0: no pixel to reuse
    for (int i = 0; i < count; ++i) {
        if (inBytes > 0 && std::memcmp(src, lastIn, size_t(inBytes)) == 0) {
            std::memcpy(dst, lastOut, size_t(outBytes));
            src += inBytes;
            dst += outBytes;
            continue;
        }
        const quint8 *const from = src;
        quint8 *const to = dst;
        src = input.convert(src, wi, nIn);
        const std::ptrdiff_t ib = src - from;
        const bool keep = ib > 0 && ib <= std::ptrdiff_t(sizeof lastIn);
        if (keep)
            std::memcpy(lastIn, from, size_t(ib));
        xf.pixelRoutine(xf, wi, wo);
        for (int e = 0; e < outExtra; ++e)
            wo[outExtraAt + e] = wi[inColour + e];
        dst = output.convert(wo, dst, nOut);
        const std::ptrdiff_t ob = dst - to;
        if (keep && ob > 0 && ob <= std::ptrdiff_t(sizeof lastOut)) {
            std::memcpy(lastOut, to, size_t(ob));
            inBytes = ib, outBytes = ob;
        } else {
            inBytes = 0;
        }
    }
}

} // namespace Orvex::DataStorage
