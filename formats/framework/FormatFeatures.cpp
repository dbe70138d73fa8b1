// What an image or document uses and a format would lose, binding the image to the save options,
// the conversion to what the format stores, and the built-in profile matching of the readers.
#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileSaveOptionsBase.h"

#include "cmm/engine/Profile.h"
#include "cmm/manager/ColorModels.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "document/data/DocumentData.h"
#include "document/layers/LayerVisitor.h"
#include "storage/ChannelId.h"
#include "storage/TileCursor.h"

#include <cmath>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// Channel numbers are bit positions: the first mask covers channels 1 to 17, the second the colour
// channels 1 to 12. Alpha, channel 13, is bit 0x2000, inside the first mask and outside the
// second.
constexpr unsigned kDocumentChannels = 0x3FFFEu;
constexpr unsigned kColorChannels = 0x1FFEu;

// Counts what the feature test needs of a layer tree.
class LayersCountVisitor : public LayerVisitor
{
public:
    LayersCountVisitor() : LayerVisitor(true, true) {}

    void VisitGroup(LayerGroup& group) override
    {
        // A group with id 0 adds nothing, so visiting it and one raster layer gives a layer count
        // of 1, which GetDocumentFeatures does not treat as layered. Any other group counts both
        // as a layer and as non-raster.
        if (group.GetId() != 0) {
            ++layers;
            ++nonRaster;
        }
    }
    void VisitLayer(Layer& layer) override
    {
        ++layers;
        const int type = layer.GetLayerType();
        if (type != Layer::TypeRaster) {
            ++nonRaster;
            if (type == Layer::TypeSmartObject)
                ++smartObjects;
            else if (type == 6)
                ++ownKind;
        }
    }

    int layers = 0;
    int nonRaster = 0;
    int smartObjects = 0;
    int ownKind = 0;
};

// The feature is recorded as used whether or not the format can store it; the capability decides
// only the loss. The lost bit is passed separately because the numberings differ: transparency is
// 0x004 as a feature and 0x002 as a loss.
void addFeature(int capabilities, int feature, int lostBit, int* used, int* lost)
{
    *used |= feature;
    if (!(capabilities & feature))
        *lost |= lostBit;
}

// Blends one tile in place. With uniformAlpha only alpha[0] is read, because the caller then
// passes the address of a single value instead of tile data.
template <typename T>
void flattenTile(uint8_t* const* colour, int colourCount, const T* alpha, bool uniformAlpha, T maxValue)
{
    for (int i = 0; i < TileElements; ++i) {
        const T a = uniformAlpha ? alpha[0] : alpha[i];
        if (a >= maxValue)
            continue;
        for (int k = 0; k < colourCount; ++k) {
            T* c = reinterpret_cast<T*>(colour[k]) + i;
            // For 8 bits, colour 100 at alpha 128 gives 12800 / 255 = 50, plus 255 - 128 = 127, so
            // 177. The product is taken in 64 bits because two 16-bit samples promote to int and
            // can overflow it. The quotient is at most alpha, so the sum stays within maxValue.
            if constexpr (std::is_floating_point<T>::value)
                *c = *c * a + T(1) - a;
            else
                *c = T(uint64_t(*c) * a / maxValue + maxValue - a);
        }
    }
}

// The alpha and colour tiles are reinterpreted as T, so T must be the sample type of every channel
// involved. FlattenAlpha picks it from the plane's common type.
template <typename T>
void flattenPlane(PixelPlane& plane, T maxValue)
{
    const DataChannel* alpha = plane.channel(ChannelIds::Alpha);
    if (!alpha)
        return;
    std::vector<DataChannel*> colour;
    // Everything in the document mask except alpha is blended, so channels 14 to 17 are included
    // when present.
    const unsigned mask = plane.channelMask(kDocumentChannels) & ~(1u << ChannelIds::Alpha);
    for (int id = 1; id < 18; ++id)
        if (mask & (1u << id))
            if (DataChannel* c = plane.channelRW(id))
                colour.push_back(c);
    std::vector<TileReadWrite> writers(colour.size());
    std::vector<uint8_t*> data(colour.size());
    for (int n = 0, count = alpha->tileCount(); n < count; ++n) {
        const bool uniform = alpha->isTileUniform(n);
        T value = 0;
        // A fully opaque uniform tile is skipped before any writer is opened, which leaves its
        // colour tiles untouched.
        if (uniform) {
            alpha->tileValue(n, &value);
            if (value >= maxValue)
                continue;
        }
        TileReadOnly a(alpha, n);
        for (size_t k = 0; k < colour.size(); ++k) {
            // The writers are reused from tile to tile. Each data pointer is taken after
            // makeWritable, and the writers are committed only when the whole tile has been
            // blended.
            writers[k] = TileReadWrite(colour[k], n);
            writers[k].makeWritable();
            data[k] = writers[k].data();
        }
        flattenTile<T>(data.data(), int(colour.size()), uniform ? &value : reinterpret_cast<const T*>(a.data()),
                       uniform, maxValue);
        for (TileReadWrite& w : writers)
            w.commit();
    }
}

}  // namespace

// Opaque means that all tiles share one value and it is exactly the type's maximum; a channel
// without tiles is not opaque. The 8-byte buffer has room for the widest type, a double, and the
// value is copied out of it to avoid an aliasing cast.
bool IsOpaqueAlpha(const DataChannel* alpha)
{
    if (!alpha || alpha->tileCount() == 0)
        return false;
    uint8_t value[8] = {};
    if (!alpha->isUniformAll(value))
        return false;
    switch (alpha->type()) {
    case ChannelU8: return value[0] == 255;
    case ChannelU16: {
        uint16_t v;
        std::memcpy(&v, value, 2);
        return v == 65535;
    }
    case ChannelF32: {
        float v;
        std::memcpy(&v, value, 4);
        return v == 1.0f;
    }
    case ChannelF64: {
        double v;
        std::memcpy(&v, value, 8);
        return v == 1.0;
    }
    default: return false;
    }
}

// Both masks are cleared first, so a caller that adds its own bits must do so after this call.
// Colour space and bit depth are judged before the profile, whose test reads the ColorSpace bit.
void FileFormatBase::GetImageFeatures(const PixelPlane& plane, const ProfilePtr& profile,
                                      const MetaData::ptr_t& metadata, int* used, int* lost)
{
    *used = 0;
    *lost = 0;
    const int capabilities = GetCapabilities();
    const unsigned set = plane.channelMask(kDocumentChannels);
    const int model = ColorModelOfChannels(set);
    const int type = plane.commonType();
    if (GetNearestColorModel(model) != model)
        *lost |= Lost::ColorSpace;
    if (GetNearestSampleType(type) != type)
        *lost |= Lost::BitDepth;
    // A profile whose colour model changes on saving does not count as used.
    if (profile && !(*lost & Lost::ColorSpace))
        addFeature(capabilities, Feature::Profile, Lost::Profile, used, lost);
    if (plane.hasChannel(ChannelIds::Alpha) && !IsOpaqueAlpha(plane.channel(ChannelIds::Alpha)))
        addFeature(capabilities, Feature::Transparency, Lost::Transparency, used, lost);
    if (!metadata)
        return;
    const MetaDataSection::ptr_t& root = metadata->root();
    if (!root || (root->entries().empty() && root->subsections().empty()))
        return;
    bool exif = false;
    bool own = false;
    bool hasStd = false;
    // EXIF, IPTC and XMP count as Exif. GPS, TEXT and TMP count as nothing, STD is examined below,
    // and any other section name counts as the system's own data.
    for (const MetaDataSection::ptr_t& s : root->subsections()) {
        if (!s)
            continue;
        const QByteArray& name = s->name();
        if (name == "EXIF" || name == "IPTC" || name == "XMP")
            exif = true;
        else if (name == "STD")
            hasStd = true;
        else if (name != "GPS" && name != "TEXT" && name != "TMP")
            own = true;
    }
    // STD is searched only when no EXIF, IPTC or XMP section has already set the feature.
    if (hasStd && !exif) {
        const MetaDataSection::ptr_t& std = metadata->GetSection("/STD");
        // The camera's make and model count too: a file whose EXIF holds only its first directory
        // (as many tools write it) would otherwise lose them on every save.
        exif = std && (std->HasValue("Author") || std->HasValue("Copyright") || std->HasValue("Make") ||
                       std->HasValue("Model"));
    }
    if (own) {
        *used |= Feature::OwnData;
        if (!(capabilities & Feature::OwnData))
            *lost |= Lost::OwnData;
    }
    if (exif)
        addFeature(capabilities, Feature::Exif, Lost::Exif, used, lost);
}

// GetImageFeatures has to run first because it resets the masks; the steps after it only add bits.
// Without a current document it gets a null profile and null metadata.
void FileFormatBase::GetDocumentFeatures(const DocumentList& list, const PixelPlane& plane, int* used, int* lost)
{
    const DocumentList::Entry* entry = list.Current();
    const DocumentData* doc = entry ? entry->document.get() : nullptr;
    GetImageFeatures(plane, doc ? doc->GetColorInfo() : ProfilePtr(), doc ? doc->GetMetaData() : MetaData::ptr_t(),
                     used, lost);
    const int capabilities = GetCapabilities();
    if (list.current >= 0)
        addFeature(capabilities, Feature::CurrentEntry, Lost::CurrentEntry, used, lost);
    if (!doc)
        return;
    if (!doc->Paths().empty())
        addFeature(capabilities, Feature::Paths, Lost::Paths, used, lost);
    if (!doc->Selections().empty())
        addFeature(capabilities, Feature::Selections, Lost::Selections, used, lost);
    // The early return skips the tree walk, so non-raster layers, smart objects and layers of type
    // 6 go unreported too, not just the layer count.
    if (GetOptionFlags() & OptionSkipLayerCount)
        return;
    LayersCountVisitor count;
    doc->GetRoot().Accept(count);
    if (count.layers > 1)
        addFeature(capabilities, Feature::Layers, Lost::Layers, used, lost);
    if (count.nonRaster > 0)
        addFeature(capabilities, Feature::NonRasterLayers, Lost::NonRasterLayers, used, lost);
    if (count.smartObjects > 0)
        addFeature(capabilities, Feature::SmartObjects, Lost::SmartObjects, used, lost);
    if (count.ownKind > 0) {
        *used |= Feature::OwnData;
        if (!(capabilities & Feature::OwnData))
            *lost |= Lost::OwnData;
    }
}

// The profile argument is not stored. ConvertPlaneForSave later takes the source profile from the
// plane itself.
void FileFormatBase::SetSaveImage(const SaveOptionsPtr& options, const PixelPlane& plane, const ProfilePtr&,
                                  const MetaData::ptr_t& metadata)
{
    if (!options)
        return;
    options->plane = plane;
    options->metadata = metadata;
}

void FileFormatBase::SetSaveDocument(const SaveOptionsPtr& options, const DocumentList& list, const PixelPlane& plane)
{
    const DocumentList::Entry* entry = list.Current();
    const DocumentData* doc = entry ? entry->document.get() : nullptr;
    SetSaveImage(options, plane, doc ? doc->GetColorInfo() : ProfilePtr(), doc ? doc->GetMetaData() : MetaData::ptr_t());
}

// Builds the result in a second plane of the same size and swaps it in at the end, so the caller's
// plane object stays the same while its contents change.
void ConvertPlaneForSave(PixelPlane& plane, unsigned targetSet, int targetType, bool keepProfile)
{
    const unsigned set = plane.channelMask(kDocumentChannels);
    PixelPlane converted(targetSet, targetType, plane.size());
    ColorProcessing::ptr_t transform;
    if (!keepProfile)
        transform = makeColorProcessing(plane.pixelFormat(kColorChannels), plane.profile(),
                                        converted.pixelFormat(kColorChannels), ProfilePtr());
    // A null transform means either that the profile is kept or that none could be made; both copy
    // the channels and carry the old profile over.
    if (!transform) {
        converted.copyChannelsRect(plane, set, plane.rect(), IPoint(0, 0));
        converted.setProfile(plane.profile());
    } else {
        // The transform was built for the colour channels alone, so alpha has to be copied
        // separately.
        converted.copyConvertedRect(plane, *transform, plane.rect(), IPoint(0, 0));
        // Now in the working space of the new model: the plane carries no profile.
        if (targetSet & (1u << ChannelIds::Alpha))
            converted.copyChannelsRect(plane, 1u << ChannelIds::Alpha, plane.rect(), IPoint(0, 0));
    }
    plane.swap(converted);
}

bool NeedsSaveConversion(const FileSaveOptionsBase& options)
{
    const bool dropProfile = (options.usedFeatures & Feature::Profile) && !(options.choices & Feature::Profile);
    return (options.lostFeatures & (Lost::ColorSpace | Lost::BitDepth | Lost::Profile)) || dropProfile;
}

// lostFeatures is read as it stands, not recomputed, so GetLostFeatures must have run after the
// last change of choices for the transparency bit to follow the user's choice.
void FileFormatBase::ConvertForSave(const SaveOptionsPtr& options)
{
    if (!options)
        return;
    PixelPlane& plane = options->plane;
    const bool keepProfile = (options->usedFeatures & Feature::Profile) && (options->choices & Feature::Profile);
    if (NeedsSaveConversion(*options)) {
        const unsigned set = plane.channelMask(kDocumentChannels);
        // Alpha follows the source, whatever GetNearestChannels answers. RGB with alpha is 0x201C;
        // if the nearest set is grey, 0x2, the target becomes 0x2002. Dropping alpha is left to
        // the flattening below, which needs it to blend.
        unsigned targetSet = GetNearestChannels(set) & ~(1u << ChannelIds::Alpha);
        if (set & (1u << ChannelIds::Alpha))
            targetSet |= 1u << ChannelIds::Alpha;
        ConvertPlaneForSave(plane, targetSet, GetNearestSampleType(plane.commonType()), keepProfile);
    }
    // Runs after the conversion, so the blend works on the target's channels and sample type.
    if (options->lostFeatures & Lost::Transparency)
        FlattenAlpha(plane);
}

// The alpha channel is removed in every case, but sample types other than these four are not
// blended first.
void FlattenAlpha(PixelPlane& plane)
{
    if (!plane.hasChannel(ChannelIds::Alpha))
        return;
    switch (plane.commonType()) {
    case ChannelU8: flattenPlane<uint8_t>(plane, 255); break;
    case ChannelU16: flattenPlane<uint16_t>(plane, 65535); break;
    case ChannelF32: flattenPlane<float>(plane, 1.0f); break;
    case ChannelF64: flattenPlane<double>(plane, 1.0); break;
    default: break;
    }
    plane.removeChannel(ChannelIds::Alpha);
}

ProfilePtr GetDefaultProfile(int model)
{
    cManagerCMM_Profile* manager = cManagerCMM_Profile::instance();
    return manager ? manager->profile(cManagerCMM_Profile::defaultProfileName(model)) : ProfilePtr();
}

// A profile of the right model is replaced only if its description matches a known name; without a
// description tag or a manager it stays as it is.
bool MatchBuiltinProfile(ProfilePtr& profile, int model)
{
    if (profile && CMM::ColorModelFromSignature(profile->colorSpace()) == model) {
        if (!profile->hasTag(0x64657363u))  // 'desc'
            return false;
        const QString description = profile->description();
        cManagerCMM_Profile* manager = cManagerCMM_Profile::instance();
        if (!manager)
            return false;
        const auto builtin = [&](const char* name) {
            // The file's profile is kept when the manager does not have the named one.
            if (ProfilePtr p = manager->profile(QLatin1String(name)))
                profile = p;
        };
        switch (model) {
        case 1:
            if (description == QLatin1String("Gray Gamma 2.2"))
                builtin("*Gray_2.2");
            else if (description == QLatin1String("Gray Gamma 1.8"))
                builtin("*Gray_1.8");
            else if (description == QLatin1String("Gray D50 virtual profile")) {
                // The first profile met with this description is registered under the name, and
                // later ones are replaced by the registered one.
                const QString name = QStringLiteral("-Gray D50 virtual profile");
                if (manager->contains(name))
                    profile = manager->profile(name);
                else
                    manager->registerProfile(name, profile);
            }
            break;
        case 2:
            if (description.startsWith(QLatin1String("sRGB")))
                if (ProfilePtr p = GetDefaultProfile(2))
                    profile = p;
            break;
        case 3:
            if (description == QLatin1String("CMYK virtual profile"))
                if (ProfilePtr p = GetDefaultProfile(3))
                    profile = p;
            break;
        case 4:
            if (description == QLatin1String("Lab D50 identity"))
                builtin("*Lab");
            else if (description == QLatin1String("Lab D65 identity"))
                builtin("*Lab65");
            break;
        default: break;
        }
        return false;
    }
    // Recorded before the overwrite, because a profile of another model also ends up here but must
    // return false. The result may still be null when the model has no default.
    const bool missing = !profile;
    profile = GetDefaultProfile(model);
    return missing;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
