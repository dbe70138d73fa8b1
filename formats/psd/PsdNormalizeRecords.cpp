// PsdFileStruct::NormalizeLayerRecords: an adjustment record clipped to the record below it, both
// blending their clipped layers as a group, gets a group of its own around the two, so that the
// adjustment reaches that record only. An adjustment that is not clipped acts on everything below
// it and keeps its place (bracketing it would hide the layers under its group from it), and so
// does one clipped to an adjustment.
#include "formats/psd/detail/PsdAdjustmentReader.h"
#include "formats/psd/detail/PsdFileStruct.h"

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Section types of the records, and the marker of an adjustment above a folder it leaves alone.
constexpr int Normal = 0;
constexpr int OpenFolder = 1;
constexpr int ClosedFolder = 2;
constexpr int Divider = 3;
constexpr int KeptFolder = 4;

bool isFolder(int sectionType)
{
    return sectionType == OpenFolder || sectionType == ClosedFolder;
}

PsdLayerRecord bracket(int sectionType, quint8 flags)
{
    PsdLayerRecord r;
    r.sectionType = sectionType;
    r.flags = flags;
    return r;
}

// Whether the clipping base of record i (the first record below it that is not clipped) is an
// adjustment. It has no pixels of its own to clip to: an adjustment clipped to it is read as
// unclipped and reaches everything below, as the base does (the base's mask, when it has one,
// does not limit it then). Kept clipped, the two showed nothing.
bool clipsToAnAdjustment(const std::vector<PsdLayerRecord>& layers, size_t i, const std::vector<int>& channels)
{
    size_t base = i - 1;
    while (base > 0 && layers[base].clipping && layers[base].sectionType == Normal)
        --base;
    return layers[base].sectionType == Normal && ReadPsdAdjustment(layers[base], channels);
}

}  // namespace

void PsdFileStruct::NormalizeLayerRecords()
{
    if (layers.size() < 2)
        return;
    // Walked from the top record down, so a bracket's folder comes before its divider; the stack
    // holds, per bracket still open, what closes it (the record below the adjustment).
    std::vector<PsdLayerRecord> out;
    out.reserve(layers.size() + 8);
    std::vector<int> open;
    for (size_t i = layers.size() - 1; i >= 1; --i) {
        PsdLayerRecord& r = layers[i];
        const PsdLayerRecord& below = layers[i - 1];
        if (ReadPsdAdjustment(r, colorChannelIds())) {
            // A divider below is the bottom of the adjustment's own group: nothing to bracket.
            if (r.clipping && clipsToAnAdjustment(layers, i, colorChannelIds()))
                r.clipping = 0;
            if (i > 1 && r.clipping && r.blendClipped && below.blendClipped && below.sectionType != Divider) {
                out.push_back(bracket(ClosedFolder, below.flags));
                open.push_back(below.sectionType);
            } else if (isFolder(below.sectionType)) {
                open.push_back(KeptFolder);
            }
            out.push_back(std::move(r));
            continue;
        }
        const int type = r.sectionType;
        out.push_back(std::move(r));
        if (open.empty())
            continue;
        if (type == Divider && isFolder(open.back())) {
            out.push_back(bracket(Divider, 0));
            open.pop_back();
        } else if (type == Divider && open.back() == KeptFolder) {
            open.pop_back();
        } else if (type == Normal && open.back() == Normal) {
            out.push_back(bracket(Divider, 0));
            open.pop_back();
        }
    }
    // Brackets still open (an adjustment over an adjustment) close above the bottom record, or
    // their folders would close groups that were never opened.
    for (const int pending : open)
        if (pending != KeptFolder)
            out.push_back(bracket(Divider, 0));
    out.push_back(std::move(layers.front()));
    std::reverse(out.begin(), out.end());
    layers = std::move(out);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
