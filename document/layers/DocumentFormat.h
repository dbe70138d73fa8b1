#pragma once
// DocumentFormat: what the pictures of one document version are made of: channel set, sample
// type, size and colour profile, with the version's tag. Layers, selections and paths fit their
// planes to it and key their thumbnails by it; DocumentData derives from it, so the layer tree
// needs nothing of the document above it. A copy copies the four values and takes a new tag.

#include "document/core/Scriptable.h"
#include "foundation/SizeT.h"
#include "storage/ColorProcessing.h"

#include <cstdint>

namespace Orvex::Document {

class DocumentFormat : public Scriptable
{
public:
    using ProfilePtr = DataStorage::ProfilePtr;

    static constexpr uint32_t DefaultChannels = 0x201C;  // red, green, blue, transparency
    static constexpr uint32_t DocumentChannelMask = 0x3FFFE;

    uint32_t GetChannelSet() const { return channels_; }
    void SetChannelSet(uint32_t channels) { channels_ = channels & DocumentChannelMask; }
    int GetSampleType() const { return sampleType_; }
    void SetSampleType(int type) { sampleType_ = type; }
    const ISize& GetSize() const { return size_; }
    void SetSize(int width, int height) { size_ = ISize(width, height); }
    const ProfilePtr& GetColorInfo() const { return profile_; }
    void SetColorInfo(const ProfilePtr& profile) { profile_ = profile; }

protected:
    DocumentFormat() = default;
    DocumentFormat(const DocumentFormat& other) = default;

private:
    uint32_t channels_ = DefaultChannels;
    int sampleType_ = -1;
    ProfilePtr profile_;
    ISize size_;
};

} // namespace Orvex::Document
