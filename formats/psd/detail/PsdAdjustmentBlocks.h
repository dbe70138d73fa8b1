#pragma once
// The adjustment blocks of adjustment layers: each adjustment class that PSD files can hold
// registers the function that gives its block (key and data, "hue2" for hue/saturation, "levl"
// and "curv" for levels and curves); "nvrt" needs none. A block function gets the document's
// colour channel ids in file order, as the tone blocks index their records by them. A block whose
// meaning needs the adjustment's own tables (the photo filter's preset colours) is read back by a
// function its class registers too.
// Registration: any thread, before the first save or load.

#include "document/layers/Adjustment.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

using PsdAdjustmentBlock =
    std::function<std::pair<QByteArray, QByteArray>(const Adjustment&, const std::vector<int>& channels)>;
void RegisterPsdAdjustment(int type, const PsdAdjustmentBlock& block);
// Key and data of the adjustment's block; an empty key when the type has none.
std::pair<QByteArray, QByteArray> PsdAdjustmentBlockOf(const Adjustment& adjustment, const std::vector<int>& channels);

// The adjustment a block holds; null when the block is not whole.
using PsdAdjustmentRead = std::function<Adjustment::ptr_t(const QByteArray& block)>;
void RegisterPsdAdjustmentReader(quint32 key, const PsdAdjustmentRead& read);
// The adjustment of the first block of the record that has a registered reader; null when none.
Adjustment::ptr_t ReadRegisteredPsdAdjustment(const std::map<quint32, QByteArray>& blocks);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
