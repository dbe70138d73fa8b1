#pragma once
// The filter plug-in interface as both halves of the bridge and the test host use it: the names
// of the host's published API, our own declarations. Records are packed to 4 bytes, as the API's
// 64-bit Windows layout is; no real host's binary layout is claimed beyond the sizes checked below.

#include <cstdint>

namespace Orvex {
namespace HostApi {

using Boolean = uint8_t;
using Fixed = int32_t;
using OSErr = int16_t;
using ResType = uint32_t;
using Str255 = uint8_t[256];

struct OpaqueHandle;
struct OpaqueDescriptor;
struct OpaqueReference;
struct OpaqueZString;
using Handle = OpaqueHandle*;
using PIDescriptorHandle = OpaqueDescriptor*;
using PIActionDescriptor = OpaqueDescriptor*;
using PIActionReference = OpaqueReference*;
using ASZString = OpaqueZString*;
using PIReadDescriptor = void*;
using PIWriteDescriptor = void*;
using SPPluginRef = void*;

// Selectors and results.
enum : int16_t
{
    filterSelectorAbout = 0,
    filterSelectorParameters = 1,
    filterSelectorPrepare = 2,
    filterSelectorStart = 3,
    filterSelectorContinue = 4,
    filterSelectorFinish = 5,
};
enum : int16_t
{
    noErr = 0,
    paramErr = -50,
    userCanceledErr = -128,
    filterBadParameters = -30100,
    filterBadMode = -30101,
};
enum : int16_t
{
    plugInModeGrayScale = 1,
    plugInModeIndexedColor = 2,
    plugInModeRGBColor = 3,
    plugInModeCMYKColor = 4,
    plugInModeMultichannel = 7,
    plugInModeDuotone = 8,
    plugInModeLabColor = 9,
    plugInModeGray16 = 10,
    plugInModeRGB48 = 11,
    plugInModeLab48 = 12,
    plugInModeCMYK64 = 13,
    plugInModeDeepMultichannel = 14,
    plugInModeRGB96 = 16,
    plugInModeGray32 = 17,
};

constexpr uint32_t fourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}

// Naturally aligned: its size word says 56.
struct ColorServicesInfo
{
    int32_t infoSize;
    int16_t selector;
    int16_t sourceSpace;
    int16_t resultSpace;
    Boolean resultGamutInfoValid;
    Boolean resultInGamut;
    void* reservedSourceSpaceInfo;
    void* reservedResultSpaceInfo;
    int16_t colorComponents[4];
    void* reserved;
    void* selectorParameter;
};

#pragma pack(push, 4)

struct Point16 { int16_t v, h; };
struct Rect16 { int16_t top, left, bottom, right; };
struct VPoint { int32_t v, h; };
struct VRect { int32_t top, left, bottom, right; };

struct PlatformData { intptr_t hwnd; };

struct AboutRecord
{
    void* platformData;
    SPPluginRef plugInRef;
    void* sSPBasic;
    char reserved[236];
};

struct BigDocumentStruct
{
    int32_t PluginUsing32BitCoordinates;
    VPoint imageSize32;
    VRect filterRect32;
    VRect inRect32;
    VRect outRect32;
    VRect maskRect32;
    VPoint floatCoord32;
    VPoint wholeSize32;
};

struct PlugInMonitor
{
    Fixed gamma;
    Fixed redX, redY, greenX, greenY, blueX, blueY, whiteX, whiteY;
    Fixed ambient;
};

using ProcessEventProc = void (*)(void* event);
using DisplayPixelsProc = OSErr (*)(const void* source, const VRect* srcRect, int32_t dstRow, int32_t dstCol,
                                    void* platformContext);
using ColorServicesProc = OSErr (*)(struct ColorServicesInfo* info);


// Proc tables: each starts with its version and count.
using NewPIHandleProc = Handle (*)(int32_t size);
using DisposePIHandleProc = void (*)(Handle h);
using GetPIHandleSizeProc = int32_t (*)(Handle h);
using SetPIHandleSizeProc = OSErr (*)(Handle h, int32_t newSize);
using LockPIHandleProc = char* (*)(Handle h, Boolean moveHigh);
using UnlockPIHandleProc = void (*)(Handle h);
using RecoverSpaceProc = void (*)(int32_t size);
using DisposeRegularHandlePIHandleProc = void (*)(Handle* h);

struct HandleProcs
{
    int16_t handleProcsVersion;
    int16_t numHandleProcs;
    NewPIHandleProc newProc;
    DisposePIHandleProc disposeProc;
    GetPIHandleSizeProc getSizeProc;
    SetPIHandleSizeProc setSizeProc;
    LockPIHandleProc lockProc;
    UnlockPIHandleProc unlockProc;
    RecoverSpaceProc recoverSpaceProc;
    DisposeRegularHandlePIHandleProc disposeRegularHandleProc;
};

struct ResourceProcs
{
    int16_t resourceProcsVersion;
    int16_t numResourceProcs;
    int16_t (*countProc)(ResType type);
    Handle (*getProc)(ResType type, int16_t index);
    void (*deleteProc)(ResType type, int16_t index);
    OSErr (*addProc)(ResType type, Handle data);
};

struct PropertyProcs
{
    int16_t propertyProcsVersion;
    int16_t numPropertyProcs;
    OSErr (*getPropertyProc)(uint32_t signature, uint32_t key, int32_t index, intptr_t* simpleProperty,
                             Handle* complexProperty);
    OSErr (*setPropertyProc)(uint32_t signature, uint32_t key, int32_t index, intptr_t simpleProperty,
                             Handle complexProperty);
};

struct BufferProcs
{
    int16_t bufferProcsVersion;
    int16_t numBufferProcs;
    OSErr (*allocateProc)(int32_t size, void** bufferID);
    void* (*lockProc)(void* bufferID, Boolean moveHigh);
    void (*unlockProc)(void* bufferID);
    void (*freeProc)(void* bufferID);
    int32_t (*spaceProc)();
    // Beyond the counted five.
    OSErr (*reserveProc)(int32_t size);
    OSErr (*allocateProc64)(uint64_t size, void** bufferID);
    int64_t (*spaceProc64)();
};

struct PSPixelMap;
struct ImageServicesProcs
{
    int16_t imageServicesProcsVersion;
    int16_t numImageServicesProcs;
    void* interpolate1DProc;
    void* interpolate2DProc;
    void* interpolate1DMultiProc;
    void* interpolate2DMultiProc;
    void* interpolate1DMultiProc32;
    void* interpolate2DMultiProc32;
};

struct PixelMemoryDesc
{
    void* data;
    int32_t rowBits;
    int32_t colBits;
    int32_t bitOffset;
    int32_t depth;
};

struct PSScaling
{
    VRect sourceRect;
    VRect destinationRect;
};

using ChannelReadPort = void*;
using ChannelWritePort = void*;

struct ReadChannelDesc
{
    int32_t minVersion;
    int32_t maxVersion;
    ReadChannelDesc* next;
    ChannelReadPort port;
    VRect bounds;
    int32_t depth;
    VPoint tileSize;
    VPoint tileOrigin;
    Boolean target;
    Boolean shown;
    int16_t channelType;
    void* contextInfo;
    const char* name;
    ChannelWritePort writePort;
    uint32_t alphaID;
    const uint16_t* unicodeName;
    Boolean isEnabled;
};

struct ReadImageDocumentDesc
{
    int32_t minVersion;
    int32_t maxVersion;
    int32_t imageMode;
    int32_t depth;
    VRect bounds;
    Fixed hResolution;
    Fixed vResolution;
    uint8_t redLUT[256];
    uint8_t greenLUT[256];
    uint8_t blueLUT[256];
    ReadChannelDesc* targetCompositeChannels;
    ReadChannelDesc* targetTransparency;
    ReadChannelDesc* targetLayerMask;
    ReadChannelDesc* mergedCompositeChannels;
    ReadChannelDesc* mergedTransparency;
    ReadChannelDesc* alphaChannels;
    ReadChannelDesc* selection;
};

struct ChannelPortProcs
{
    int16_t channelPortProcsVersion;
    int16_t numChannelPortProcs;
    OSErr (*readPixelsProc)(ChannelReadPort port, const PSScaling* scaling, const VRect* writeRect,
                            const PixelMemoryDesc* destination, VRect* wroteRect);
    OSErr (*writeBasePixelsProc)(ChannelWritePort port, const VRect* writeRect, const PixelMemoryDesc* source);
    OSErr (*readPortForWritePortProc)(ChannelReadPort* readPort, ChannelWritePort writePort);
};

using DescriptorKeyID = uint32_t;
using DescriptorTypeID = uint32_t;
using DescriptorEnumID = uint32_t;
using DescriptorEnumTypeID = uint32_t;
using DescriptorEventID = uint32_t;
using DescriptorKeyIDArray = DescriptorKeyID*;

using DescriptorUnitID = uint32_t;
using DescriptorClassID = uint32_t;

// The slots in the host's order; the plug-in side serves the ones it emulates and stubs the rest.
struct ReadDescriptorProcs
{
    int16_t readDescriptorProcsVersion;
    int16_t numReadDescriptorProcs;
    PIReadDescriptor (*openReadDescriptorProc)(PIDescriptorHandle descriptor, DescriptorKeyIDArray keys);
    OSErr (*closeReadDescriptorProc)(PIReadDescriptor reader);
    Boolean (*getKeyProc)(PIReadDescriptor reader, DescriptorKeyID* key, DescriptorTypeID* type, int32_t* flags);
    OSErr (*getIntegerProc)(PIReadDescriptor reader, int32_t* value);
    OSErr (*getFloatProc)(PIReadDescriptor reader, double* value);
    OSErr (*getUnitFloatProc)(PIReadDescriptor reader, DescriptorUnitID* unit, double* value);
    OSErr (*getBooleanProc)(PIReadDescriptor reader, Boolean* value);
    OSErr (*getTextProc)(PIReadDescriptor reader, Handle* value);
    OSErr (*getAliasProc)(PIReadDescriptor reader, Handle* value);
    OSErr (*getEnumeratedProc)(PIReadDescriptor reader, DescriptorEnumID* value);
    OSErr (*getClassProc)(PIReadDescriptor reader, DescriptorClassID* value);
    OSErr (*getSimpleReferenceProc)(PIReadDescriptor reader, void* reference);
    OSErr (*getObjectProc)(PIReadDescriptor reader, DescriptorClassID* type, PIDescriptorHandle* value);
    OSErr (*getCountProc)(PIReadDescriptor reader, uint32_t* count);
    OSErr (*getStringProc)(PIReadDescriptor reader, Str255* value);
    OSErr (*getPinnedIntegerProc)(PIReadDescriptor reader, int32_t min, int32_t max, int32_t* value);
    OSErr (*getPinnedFloatProc)(PIReadDescriptor reader, const double* min, const double* max, double* value);
    OSErr (*getPinnedUnitFloatProc)(PIReadDescriptor reader, const double* min, const double* max,
                                    DescriptorUnitID* unit, double* value);
};

struct WriteDescriptorProcs
{
    int16_t writeDescriptorProcsVersion;
    int16_t numWriteDescriptorProcs;
    PIWriteDescriptor (*openWriteDescriptorProc)();
    OSErr (*closeWriteDescriptorProc)(PIWriteDescriptor writer, PIDescriptorHandle* descriptor);
    OSErr (*putIntegerProc)(PIWriteDescriptor writer, DescriptorKeyID key, int32_t value);
    OSErr (*putFloatProc)(PIWriteDescriptor writer, DescriptorKeyID key, const double* value);
    OSErr (*putUnitFloatProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescriptorUnitID unit,
                              const double* value);
    OSErr (*putBooleanProc)(PIWriteDescriptor writer, DescriptorKeyID key, Boolean value);
    OSErr (*putTextProc)(PIWriteDescriptor writer, DescriptorKeyID key, Handle value);
    OSErr (*putAliasProc)(PIWriteDescriptor writer, DescriptorKeyID key, Handle value);
    OSErr (*putEnumeratedProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescriptorTypeID type,
                               DescriptorEnumID value);
    OSErr (*putClassProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescriptorClassID value);
    OSErr (*putSimpleReferenceProc)(PIWriteDescriptor writer, DescriptorKeyID key, const void* reference);
    OSErr (*putObjectProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescriptorClassID type,
                           PIDescriptorHandle value);
    OSErr (*putCountProc)(PIWriteDescriptor writer, DescriptorKeyID key, uint32_t count);
    OSErr (*putStringProc)(PIWriteDescriptor writer, DescriptorKeyID key, const uint8_t* value);
    OSErr (*putScopedClassProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescriptorClassID value);
    OSErr (*putScopedObjectProc)(PIWriteDescriptor writer, DescriptorKeyID key, DescriptorClassID type,
                                 PIDescriptorHandle value);
};

struct PIDescriptorParameters
{
    int16_t descriptorParametersVersion;
    int16_t playInfo;
    int16_t recordInfo;
    PIDescriptorHandle descriptor;
    WriteDescriptorProcs* writeDescriptorProcs;
    ReadDescriptorProcs* readDescriptorProcs;
};

using TestAbortProc = Boolean (*)();
using ProgressProc = void (*)(int32_t done, int32_t total);
using HostProc = void (*)(int16_t selector, intptr_t* data);
using AdvanceStateProc = OSErr (*)();
using GetPropertyProc = OSErr (*)(uint32_t signature, uint32_t key, int32_t index, intptr_t* simpleProperty,
                                  Handle* complexProperty);

struct FilterRecord
{
    int32_t serialNumber;
    TestAbortProc abortProc;
    ProgressProc progressProc;
    Handle parameters;
    Point16 imageSize;
    int16_t planes;
    Rect16 filterRect;
    uint16_t background[3];
    uint16_t foreground[3];
    int32_t maxSpace;
    int32_t bufferSpace;
    Rect16 inRect;
    int16_t inLoPlane;
    int16_t inHiPlane;
    Rect16 outRect;
    int16_t outLoPlane;
    int16_t outHiPlane;
    void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;
    Boolean isFloating;
    Boolean haveMask;
    Boolean autoMask;
    Rect16 maskRect;
    void* maskData;
    int32_t maskRowBytes;
    uint8_t backColor[4];
    uint8_t foreColor[4];
    uint32_t hostSig;
    HostProc hostProc;
    int16_t imageMode;
    Fixed imageHRes;
    Fixed imageVRes;
    Point16 floatCoord;
    Point16 wholeSize;
    PlugInMonitor monitor;
    PlatformData* platformData;
    BufferProcs* bufferProcs;
    ResourceProcs* resourceProcs;
    ProcessEventProc processEvent;
    DisplayPixelsProc displayPixels;
    HandleProcs* handleProcs;
    Boolean supportsDummyChannels;
    Boolean supportsAlternateLayouts;
    int16_t wantLayout;
    int16_t filterCase;
    int16_t dummyPlaneValue;
    void* premiereHook;
    AdvanceStateProc advanceState;
    Boolean supportsAbsolute;
    Boolean wantsAbsolute;
    GetPropertyProc getPropertyObsolete;
    Boolean cannotUndo;
    Boolean supportsPadding;
    int16_t inputPadding;
    int16_t outputPadding;
    int16_t maskPadding;
    char samplingSupport;
    char reservedByte;
    Fixed inputRate;
    Fixed maskRate;
    ColorServicesProc colorServices;
    int16_t inLayerPlanes, inTransparencyMask, inLayerMasks, inInvertedLayerMasks, inNonLayerPlanes;
    int16_t outLayerPlanes, outTransparencyMask, outLayerMasks, outInvertedLayerMasks, outNonLayerPlanes;
    int16_t absLayerPlanes, absTransparencyMask, absLayerMasks, absInvertedLayerMasks, absNonLayerPlanes;
    int16_t inPreDummyPlanes, inPostDummyPlanes, outPreDummyPlanes, outPostDummyPlanes;
    int32_t inColumnBytes;
    int32_t inPlaneBytes;
    int32_t outColumnBytes;
    int32_t outPlaneBytes;
    ImageServicesProcs* imageServicesProcs;
    PropertyProcs* propertyProcs;
    int16_t inTileHeight, inTileWidth;
    Point16 inTileOrigin;
    int16_t absTileHeight, absTileWidth;
    Point16 absTileOrigin;
    int16_t outTileHeight, outTileWidth;
    Point16 outTileOrigin;
    int16_t maskTileHeight, maskTileWidth;
    Point16 maskTileOrigin;
    PIDescriptorParameters* descriptorParameters;
    Str255* errorString;
    ChannelPortProcs* channelPortProcs;
    ReadImageDocumentDesc* documentInfo;
    void* sSPBasic;
    SPPluginRef plugInRef;
    int32_t depth;
    Handle iCCprofileData;
    int32_t iCCprofileSize;
    int32_t canUseICCProfiles;
    int32_t hasImageScrap;
    BigDocumentStruct* bigDocumentData;
    // Set only by hosts of interface version 10 and later; its presence is the version test.
    void* reservedAfterBigDocument;
    char reserved[64];
};

#pragma pack(pop)

static_assert(sizeof(ColorServicesInfo) == 56, "ColorServicesInfo is 56 bytes");

// The sizes of the payloads that carry these records across the pad.
constexpr unsigned kFilterRecordImageSize = 600;
constexpr unsigned kFilterRecordChangesSize = 392;
constexpr unsigned kAboutPayloadSize = 40;
constexpr unsigned kReturnPayloadSize = 24;
constexpr unsigned kInitPayloadSize = 8;
constexpr unsigned kColorServicesPayloadSize = 296;

// The module's one export.
using PluginEntryProc = void (*)(int16_t selector, void* parameterBlock, intptr_t* data, int16_t* result);

}  // namespace HostApi
}  // namespace Orvex
