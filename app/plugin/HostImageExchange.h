#pragma once
// The host's image as the editor's channels: what the running entry call's filter record says
// about the image (depth, planes, where each channel lies), the sample conversions between the
// host's ranges (16-bit runs 0..32768, CMYK is stored complemented) and the editor's, and the
// walk of 64x64 tiles through advanceState that reads a plane or writes one back. The record is
// the one of the entry call in progress; every call into its procs holds one process-wide mutex.
#include "bridge/hostapi/FilterHostApi.h"
#include "foundation/RectT.h"
#include "storage/ColorProcessing.h"
#include "storage/DataChannel.h"
#include "storage/PixelFormat.h"

#include <QString>

#include <cstdint>

namespace Orvex {
namespace Glue {

// Ends the process after a broken invariant; the plug-in process points it at its bridge log.
extern void (*hostFatalError)(const char* text);

// The record of the entry call in progress (null outside one).
HostApi::FilterRecord* hostRecord();

// 8, 16 or 32; -1 for modes without a fixed depth.
int hostBitDepth();
int hostColorPlaneCount();
// The record's plane of a channel id on the input or output side; fatal for other ids.
int hostPlaneIndex(int channelId, bool outputSide);
// (0, 0) to the record's 16-bit whole size.
IRect hostDocumentRect();

// Host samples (8, 16 or 32 bits) to channel samples (ChannelU8, ChannelU16, ChannelF32) and
// back; false, with a warning, for any other type.
bool convertHostRow(void* dst, const void* src, int hostBits, DataStorage::ChannelType type, int count);
bool convertToHostRow(void* dst, const void* src, int hostBits, DataStorage::ChannelType type, int count);
bool invertChannelRow(void* row, DataStorage::ChannelType type, int count);
bool invertHostRow(void* row, int hostBits, int count);

// Replaces channel by the host's plane of channelId inside rect; unchanged on failure.
bool loadPlane(DataStorage::DataChannel& channel, int channelId, const IRect& rect);
// Replaces mask by the host's selection inside rect; bounds gets where it is not zero (image
// coordinates; the clipped rect when it is zero everywhere). crop cuts the channel to bounds.
bool loadMask(DataStorage::DataChannel& mask, const IRect& rect, IRect& bounds, bool crop);
// Writes channel (in document coordinates) into the host's plane of channelId inside rect.
bool putChannel(const DataStorage::DataChannel& channel, int channelId, const IRect& rect);

bool hostHasMask();
bool hostHasInTransparency();
bool hostLacksOutTransparency();
// The mode's channels (and channel 13 when asked or when the host gives transparency) of the
// host's sample type; empty for an unknown depth.
DataStorage::PixelFormat hostPlaneFormat(bool withTransparency);
// The host's profile, or the working profile of the mode's colour model where the host's is
// missing, of another model or one of the editor's own virtual profiles; none for RGB without a
// host profile. The first profile found is kept for the process.
DataStorage::ProfilePtr hostModeProfile();
void forgetHostModeProfile();
// The host's document title ('titl' property); empty without property procs.
QString hostDocumentTitle();

// The record's handle procs, each under the process-wide mutex.
char* lockHostHandle(HostApi::Handle h);
void unlockHostHandle(HostApi::Handle h);
int32_t hostHandleSize(HostApi::Handle h);
void disposeHostHandle(HostApi::Handle h);

}  // namespace Glue
}  // namespace Orvex
