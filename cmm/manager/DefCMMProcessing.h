#pragma once
// cDefCMMProcessing: the run-time converter for any pair of pixel-format codes. It chooses one
// input and one output formatter from the transform's codes at construction and runs every pixel
// through input formatter, pixel routine and output formatter. Extra channels pass from input
// slot max(3, colours) to the same place on the output side; an extra channel only the output
// has comes out opaque. Shapes the engine's specialised rows cover with the same bytes go through
// those whole (their tables are built by the first run of a tile row or more). Any number of
// threads may call Process at once.
#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/Processing.h"
#include "cmm/manager/detail/RowKernelCache.h"

namespace Orvex::DataStorage::Detail {

using InputFormatterFn = const quint8 *(*)(const quint8 *src, quint16 *wp, int n);
using OutputFormatterFn = quint8 *(*)(const quint16 *wp, quint8 *dst, int n);

struct sCommonConv : CMM::cColorFormat {
    explicit sCommonConv(quint32 code) : CMM::cColorFormat(code) {}
};

// The formatter of a code, or none (with a critical message) for a sample type above 2.
struct sInputConv : sCommonConv {
    explicit sInputConv(quint32 code) : sCommonConv(code), convert(select(code)) {}
    static InputFormatterFn select(quint32 code);
    InputFormatterFn convert;
};
struct sOutputConv : sCommonConv {
    explicit sOutputConv(quint32 code) : sCommonConv(code), convert(select(code)) {}
    static OutputFormatterFn select(quint32 code);
    OutputFormatterFn convert;
};

} // namespace Orvex::DataStorage::Detail

namespace Orvex::CMM {

template <class I, class O>
struct tDynamicProcessor {
    tDynamicProcessor(quint32 in, quint32 out) : input(in), output(out) {}
    I input;
    O output;
};

} // namespace Orvex::CMM

namespace Orvex::DataStorage {

class cDefCMMProcessing : public CMM::cProcessing,
                          public CMM::tDynamicProcessor<Detail::sInputConv, Detail::sOutputConv>
{
public:
    explicit cDefCMMProcessing(CMM::cXForm::ptr_t xform);
    // Both formatters exist and the transform is valid.
    bool isValid() const;
    void Process(const void *source, void *destination, int count) const override;

private:
    bool m_valid = false;
    Detail::cRowKernelCache m_rows;
};

} // namespace Orvex::DataStorage
