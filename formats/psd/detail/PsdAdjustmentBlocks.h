#pragma once
// The adjustment blocks of adjustment layers: each adjustment class that PSD files can hold
// registers the function that gives its block (key and data, "hue2" for hue/saturation, "levl"
// and "curv" for levels and curves); "nvrt" needs none. A block function gets the document's
// colour channel ids in file order, as the tone blocks index their records by them.
// Registration: any thread, before the first save.

#include <QByteArray>

#include <functional>
#include <utility>
#include <vector>

namespace Orvex {
namespace Document {
class Adjustment;
namespace FileFormat {

using PsdAdjustmentBlock =
    std::function<std::pair<QByteArray, QByteArray>(const Adjustment&, const std::vector<int>& channels)>;
void RegisterPsdAdjustment(int type, const PsdAdjustmentBlock& block);
// Key and data of the adjustment's block; an empty key when the type has none.
std::pair<QByteArray, QByteArray> PsdAdjustmentBlockOf(const Adjustment& adjustment, const std::vector<int>& channels);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
