// libFuzzer target of the adjustment and layer effect payloads of the native format (the blocks an
// adjustment layer and a layer's effects list keep, which PSD files carry too): the first byte
// picks an adjustment code (below 128) or an effect block tag, the rest is the block. A read ends
// with its values or with FileFormatError, never with an access outside the block; what was read
// writes out as a block that reads back to the same bytes when written again.
#include "filters/adjustments/AdjustmentRegistry.h"
#include "filters/effects/EffectRegistry.h"
#include "formats/framework/FileFormatError.h"
#include "formats/native/OrvexFileStruct.h"
#include "formats/native/OrvexPayloads.h"

#include "../../formats/fuzz/FuzzGuiApplication.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>
#include <iterator>

using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// Every effect block tag, both stored forms.
constexpr quint32 kEffectTags[] = {18, 44, 14, 16, 49, 21, 46, 24, 50, 22, 48, 20, 47, 15, 17, 43, 19, 45};

// Reads the block into a fresh object and writes that object; false when the read refuses it.
template <class Read, class Write>
bool readAndWrite(const QByteArray& block, QByteArray& written, Read read, Write write)
{
    QByteArray in = block;
    QBuffer dev(&in);
    dev.open(QIODevice::ReadOnly);
    BaseReadWrite file(&dev, BaseReadWrite::LittleEndianMark);
    QBuffer outDev(&written);
    outDev.open(QIODevice::WriteOnly);
    BaseReadWrite out(&outDev, BaseReadWrite::LittleEndianMark);
    try {
        BlockFileStruct view(file, 0, in.size());
        if (!read(view))
            return false;
    } catch (const FileFormatError&) {
        return false;
    }
    write(out);
    return true;
}

template <class Read, class Write>
void roundTrip(const QByteArray& block, Read read, Write write)
{
    QByteArray first;
    if (!readAndWrite(block, first, read, write) || first.isEmpty())
        return;
    QByteArray second;
    if (!readAndWrite(first, second, read, write) || second != first)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startFuzzGuiApplication("fuzz_filters_payloads");
    static const bool registered = [] {
        RegisterAdjustmentPayloads();
        RegisterEffectPayloads();
        return true;
    }();
    (void)registered;
    if (size < 2)
        return 0;
    const QByteArray block(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (data[0] < 128) {
        const OrvexAdjustmentPayload* payload = FindOrvexAdjustment(AdjustmentTypeOfCode(data[0] % 16 + 1));
        if (!payload || !payload->create || !payload->read || !payload->write)
            return 0;
        Adjustment::ptr_t adjustment;
        roundTrip(
            block,
            [&](BlockFileStruct& view) {
                adjustment = Adjustment::ptr_t(payload->create());
                payload->read(view, *adjustment);
                return true;
            },
            [&](BaseReadWrite& out) { payload->write(out, *adjustment); });
        return 0;
    }
    int form = 0;
    const int type = EffectTypeOfTag(kEffectTags[data[0] % std::size(kEffectTags)], &form);
    const OrvexEffectPayload* payload = FindOrvexEffect(type);
    if (!payload || !payload->create || !payload->read || !payload->write)
        return 0;
    int currentForm = 0;
    EffectTypeOfTag(EffectTag(type), &currentForm);
    LayerEffect::ptr_t effect;
    roundTrip(
        block,
        [&](BlockFileStruct& view) {
            effect = LayerEffect::ptr_t(payload->create());
            effect->SetDisabled(view.ReadU8() != 0);
            payload->read(view, *effect, form);
            // the writer keeps the current form only: its output is read as that
            form = currentForm;
            return true;
        },
        [&](BaseReadWrite& out) {
            out.WriteU8(effect->IsDisabled() ? 1 : 0);
            payload->write(out, *effect);
        });
    return 0;
}
