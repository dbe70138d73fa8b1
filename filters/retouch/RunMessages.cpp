/*
 * Turns engine failures into advice the user can act on. engineAvailable is the check before a
 * run: algorithms other than General Processing and Small Details need the neural inpainting, and
 * aiUnavailableText supplies the reason when that is lacking. explainedRunError serves after a
 * failed run: it checks for a blocked patch search and, when the stroke map holds no exclusion
 * mark, blames the image's size or the selection. Other texts lose their internal prefix in
 * withoutInternalName and then pass through explainedModelError.
 */
#include "filters/retouch/RunMessages.h"

#include "nn/InpaintingService.h"
#include "restore/shared/RetouchValues.h"
#include "storage/DataChannel.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <vector>

namespace Orvex::Document::Filters {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("Pentimore", text); }

// Compared whole with the engine's text, both translated and as it stands here, so a change of
// wording on either side makes explainedRunError miss a blocked search.
constexpr const char* kBlockedPatch = "Can not find a suitable patch, the boundary is blocked by a forbidden stroke";

// Searches the map in bands of 64 rows, so the buffer stays small on large images; a height of 150
// gives rows 0-63, 64-127 and 128-149. A uniform band is settled by its one value without reading
// its pixels.
bool holdsValue(const DataStorage::DataChannel& map, uint8_t value)
{
    constexpr int kBand = 64;
    std::vector<uint8_t> row;
    for (int y = 0; y < map.height(); y += kBand) {
        const IRect band(0, y, map.width(), std::min(map.height(), y + kBand));
        uint8_t uniform = 0;
        if (map.isUniform(band, &uniform)) {
            if (uniform == value)
                return true;
            continue;
        }
        row.resize(size_t(band.width()) * size_t(band.height()));
        DataStorage::getData(map, band, row.data(), unsigned(band.width()));
        if (std::find(row.begin(), row.end(), value) != row.end())
            return true;
    }
    return false;
}

} // namespace

// Returns an empty string when inpainting is ready. Without the runtime, the switch falls out to
// the last text.
QString aiUnavailableText()
{
    std::string model;
    switch (NN::inpaintingReadiness(&model)) {
    case NN::InpaintingReadiness::Ready:
        return QString();
    case NN::InpaintingReadiness::NoModel:
        return tr("AI Content-Aware is not available: its inpainting model is not installed (the file %1 is "
                  "missing). Install the model there, or choose General Processing or Small Details to retouch.")
            .arg(QString::fromStdString(model));
    case NN::InpaintingReadiness::NoRuntime:
        break;
    }
    return tr("AI Content-Aware is not available: it needs the neural-network runtime (ONNX Runtime), which is not "
              "installed. Install it, or choose General Processing or Small Details to retouch.");
}

namespace {

// The model layer's reasons (deciphering, reading the file) as what the user can do about them.
QString explainedModelError(const QString& text)
{
    // The tests look for the engine's untranslated words, with case, and the first hit wins. "is
    // empty (error loading?)" therefore does not match the "Error loading " test further down. A
    // text that matches nothing is returned unchanged.
    if (text.contains(QLatin1String("Model key not set")))
        return tr("AI Content-Aware cannot use its inpainting model: the model file is taken as enciphered and no "
                  "model key is set. Install the model file that came with the program, or set its key "
                  "(NN/ModelKey and NN/ModelIV in the settings).");
    if (text.contains(QLatin1String("EVP_Decrypt")) || text.contains(QLatin1String("Error decrypting")))
        return tr("AI Content-Aware cannot use its inpainting model: the model file does not open with the model key "
                  "set (another key, or a damaged file). Install the model file again, with the key that came "
                  "with it.");
    if (text.contains(QLatin1String("is empty (error loading?)")))
        return tr("AI Content-Aware cannot use its inpainting model: it did not load when first asked for. "
                  "Install the model file again, then start the program again.");
    const QLatin1String loading("Error loading ");
    if (const int at = text.indexOf(loading); at >= 0)
        return tr("AI Content-Aware cannot read its inpainting model (%1). Install the model file again.")
            .arg(text.mid(at + loading.size()));
    return text;
}

} // namespace

bool engineAvailable(int algorithm, QString& error)
{
    // Two algorithms are named as not neural; another value counts as neural. `error` is written
    // only on failure.
    const bool neural = algorithm != AlgorithmGeneralProcessing && algorithm != AlgorithmSmallDetails;
    if (neural && !NN::inpaintingAvailable()) {
        error = aiUnavailableText();
        return false;
    }
    return true;
}

QString explainedRunError(const QString& engineText, const DataStorage::DataChannel& map, int patchSize)
{
    const bool blocked = engineText == tr(kBlockedPatch) || engineText == QLatin1String(kBlockedPatch);
    if (!blocked || map.width() < 1 || map.height() < 1 || holdsValue(map, kStrokeExclusion))
        return explainedModelError(withoutInternalName(engineText));
    // patchSize counts pixels on either side of the centre, and the whole patch must fit the
    // image. With patchSize 7 the side is 15, so a 200 × 12 image is too thin; a patchSize of 0 is
    // taken as 1 and gives 3.
    const int side = 2 * std::max(1, patchSize) + 1;
    if (std::min(map.width(), map.height()) < side)
        return tr("Can not find a suitable patch: the image (%1 × %2 pixels) is too thin for General Processing. "
                  "Choose Small Details for it.")
            .arg(map.width())
            .arg(map.height());
    return tr("Can not find a suitable patch: there are too few intact pixels around the selection. "
              "Select a smaller area or lower the Sample Size.");
}

QString withoutInternalName(const QString& text)
{
    // Only names a user never sees: with an underscore or a scope, directly before ": ".
    static const QRegularExpression internal(QStringLiteral("^\\s*[A-Za-z][A-Za-z0-9]*(?:(?:_|::)[A-Za-z0-9_]+)+"
                                                            "(?:\\(\\))?:\\s+"));
    QString out = text;
    // The pattern is anchored at the start, so one name goes at most: "A_b: C_d: reason" becomes
    // "C_d: reason", and "Error: reason" stays whole.
    out.remove(internal);
    return out;
}

} // namespace Orvex::Document::Filters
