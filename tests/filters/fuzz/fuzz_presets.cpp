// libFuzzer target of the adjustment panels' preset files: any bytes as a presets file (the user's
// own, a built-in one or one picked for import) read into the preset list of every panel kind,
// then imported by name. A read ends with the presets it holds, never with an access outside the
// data, a throw or a loop; the list written out and read again holds the same presets.
#include "filters/adjustments/panels/Adj_BlackAndWhiteUI.h"
#include "filters/adjustments/panels/Adj_BrightnessContrastUI.h"
#include "filters/adjustments/panels/Adj_ColorBalanceUI.h"
#include "filters/adjustments/panels/Adj_CurvesUI.h"
#include "filters/adjustments/panels/Adj_ExposureUI.h"
#include "filters/adjustments/panels/Adj_HueSaturationUI.h"
#include "filters/adjustments/panels/Adj_LevelsUI.h"
#include "filters/adjustments/panels/Adj_PhotoFilterUI.h"
#include "filters/adjustments/panels/Adj_ThresholdUI.h"
#include "filters/adjustments/panels/GradientMapNoiseUI.h"
#include "filters/adjustments/panels/GradientMapSolidUI.h"
#include "filters/adjustments/panels/SelectiveColorUI.h"
#include "foundation/SettingsXML.h"

#include "../../formats/fuzz/FuzzGuiApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

using namespace Orvex;
using namespace Orvex::Document;

namespace {

// The same keys, each preset equal to its namesake.
bool sameLists(const Presets& a, const Presets& b)
{
    if (a.presets().size() != b.presets().size())
        return false;
    for (const auto& [key, preset] : a.presets()) {
        const Presets::Preset::ptr_t other = b.find(key);
        if (!other || !preset->isEqual(other.get()))
            return false;
    }
    return true;
}

template <class List>
void readList(const char* name, QByteArray& bytes, uint8_t flags)
{
    // An import marks the list changed, and a changed list saves itself when it goes.
    const QString saved = QDir::tempPath() + QStringLiteral("/fuzz_filters_presets-%1.presets")
                                                 .arg(QCoreApplication::applicationPid());
    {
        SettingsXML store(&bytes, true);
        List list(name);
        list.setUserFilePath(saved);
        list.loadFrom(store, (flags & 1) != 0);

        QByteArray written;
        {
            SettingsXML out(&written, false);
            QStringList keys;
            for (const auto& entry : list.presets())
                keys.append(entry.first);
            list.exportTo(out, keys);
        }
        if (!list.presets().empty()) {
            SettingsXML back(&written, true);
            List again(name);
            again.loadFrom(back, false);
            if (back.status() != 0 || !sameLists(list, again))
                std::abort();
        }

        QStringList names;
        list.listNames(store, names);
        list.importFrom(store, names, (flags & 2) != 0, (flags & 4) != 0);
    }
    QFile::remove(saved);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startFuzzGuiApplication("fuzz_filters_presets");
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // built-in or the user's, then how the import treats names present and absent
    const uint8_t flags = uint8_t(size % 8);
    readList<Presets_Adj_BlackAndWhiteUI>("BlackAndWhite", bytes, flags);
    readList<Presets_Adj_BrightnessContrastUI>("BrightnessContrast", bytes, flags);
    readList<Presets_Adj_VibranceSaturationUI>("VibranceSaturation", bytes, flags);
    readList<Presets_ColorBalanceUI>("ColorBalance", bytes, flags);
    readList<Presets_Adj_CurvesUI>("Curves", bytes, flags);
    readList<Presets_ExposureUI>("Exposure", bytes, flags);
    readList<Presets_Adj_HueSaturationUI>("HueSaturation", bytes, flags);
    readList<Presets_Adj_LevelsUI>("Levels", bytes, flags);
    readList<Presets_PhotoFilterUI>("PhotoFilter", bytes, flags);
    readList<Presets_Adj_ThresholdUI>("Threshold", bytes, flags);
    readList<Presets_Adj_PosterizeUI>("Posterize", bytes, flags);
    readList<Presets_GradientMapNoiseUI>("GradientMapNoise", bytes, flags);
    readList<Presets_GradientMapSolidUI>("GradientMapSolid", bytes, flags);
    readList<Presets_SelectiveColorUI>("SelectiveColor", bytes, flags);
    return 0;
}
