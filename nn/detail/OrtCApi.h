#pragma once

// The part of the ONNX Runtime C interface that the layer calls. The runtime is loaded at run time
// (never linked), so this is our own declaration of its function table: OrtGetApiBase hands out
// OrtApiBase, whose GetApi gives the OrtApi table of a version. The table only grows at its end
// from one version to the next; the members up to the last one used are declared in their order,
// the others as placeholders of the same size.

#include <cstddef>
#include <cstdint>

extern "C" {

struct OrtEnv;
struct OrtStatus;
struct OrtMemoryInfo;
struct OrtSession;
struct OrtValue;
struct OrtRunOptions;
struct OrtTypeInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtSessionOptions;
struct OrtThreadingOptions;

struct OrtAllocator
{
    std::uint32_t version;
    void* (*Alloc)(OrtAllocator* self, std::size_t size);
    void (*Free)(OrtAllocator* self, void* p);
    const OrtMemoryInfo* (*Info)(const OrtAllocator* self);
};

enum OrtOnnxElementType : int {
    kOrtElementUndefined = 0,
    kOrtElementFloat = 1,
    kOrtElementUInt8 = 2,
    kOrtElementInt8 = 3,
    kOrtElementUInt16 = 4,
    kOrtElementInt16 = 5,
    kOrtElementInt32 = 6,
    kOrtElementInt64 = 7,
    kOrtElementString = 8,
    kOrtElementBool = 9,
    kOrtElementFloat16 = 10,
    kOrtElementDouble = 11,
    kOrtElementUInt32 = 12,
    kOrtElementUInt64 = 13,
    kOrtElementBFloat16 = 16,
};

enum OrtLoggingLevelC : int { kOrtLogVerbose = 0, kOrtLogInfo, kOrtLogWarning, kOrtLogError, kOrtLogFatal };
enum OrtAllocatorTypeC : int { kOrtDeviceAllocator = 0, kOrtArenaAllocator = 1 };
enum OrtMemTypeC : int { kOrtMemTypeDefault = 0 };

using OrtStatusPtr = OrtStatus*;
using OrtUnused = void (*)();

struct OrtApi
{
    OrtStatus* (*CreateStatus)(int code, const char* msg);                                   // 0
    int (*GetErrorCode)(const OrtStatus* status);                                            // 1
    const char* (*GetErrorMessage)(const OrtStatus* status);                                 // 2
    OrtStatusPtr (*CreateEnv)(int level, const char* logid, OrtEnv** out);                   // 3
    OrtUnused CreateEnvWithCustomLogger;                                                 // 4
    OrtUnused EnableTelemetryEvents;                                                     // 5
    OrtStatusPtr (*DisableTelemetryEvents)(const OrtEnv* env);                               // 6
    OrtUnused CreateSession;                                                             // 7
    OrtStatusPtr (*CreateSessionFromArray)(const OrtEnv* env, const void* data, std::size_t length,
                                           const OrtSessionOptions* options, OrtSession** out); // 8
    OrtStatusPtr (*Run)(OrtSession* session, const OrtRunOptions* options, const char* const* inputNames,
                        const OrtValue* const* inputs, std::size_t inputCount, const char* const* outputNames,
                        std::size_t outputCount, OrtValue** outputs);                        // 9
    OrtStatusPtr (*CreateSessionOptions)(OrtSessionOptions** out);                           // 10
    OrtUnused SetOptimizedModelFilePath;                                                 // 11
    OrtStatusPtr (*CloneSessionOptions)(const OrtSessionOptions* in, OrtSessionOptions** out); // 12
    OrtStatusPtr (*SetSessionExecutionMode)(OrtSessionOptions* options, int mode);           // 13
    OrtUnused EnableProfiling;                                                           // 14
    OrtUnused DisableProfiling;                                                          // 15
    OrtUnused EnableMemPattern;                                                          // 16
    OrtUnused DisableMemPattern;                                                         // 17
    OrtUnused EnableCpuMemArena;                                                         // 18
    OrtUnused DisableCpuMemArena;                                                        // 19
    OrtUnused SetSessionLogId;                                                           // 20
    OrtUnused SetSessionLogVerbosityLevel;                                               // 21
    OrtStatusPtr (*SetSessionLogSeverityLevel)(OrtSessionOptions* options, int level);       // 22
    OrtStatusPtr (*SetSessionGraphOptimizationLevel)(OrtSessionOptions* options, int level); // 23
    OrtStatusPtr (*SetIntraOpNumThreads)(OrtSessionOptions* options, int threads);           // 24
    OrtStatusPtr (*SetInterOpNumThreads)(OrtSessionOptions* options, int threads);           // 25
    OrtUnused CreateCustomOpDomain;                                                      // 26
    OrtUnused CustomOpDomain_Add;                                                        // 27
    OrtUnused AddCustomOpDomain;                                                         // 28
    OrtUnused RegisterCustomOpsLibrary;                                                  // 29
    OrtStatusPtr (*SessionGetInputCount)(const OrtSession* session, std::size_t* out);       // 30
    OrtStatusPtr (*SessionGetOutputCount)(const OrtSession* session, std::size_t* out);      // 31
    OrtUnused SessionGetOverridableInitializerCount;                                     // 32
    OrtStatusPtr (*SessionGetInputTypeInfo)(const OrtSession* session, std::size_t index,
                                            OrtTypeInfo** out);                              // 33
    OrtStatusPtr (*SessionGetOutputTypeInfo)(const OrtSession* session, std::size_t index,
                                             OrtTypeInfo** out);                             // 34
    OrtUnused SessionGetOverridableInitializerTypeInfo;                                  // 35
    OrtStatusPtr (*SessionGetInputName)(const OrtSession* session, std::size_t index, OrtAllocator* allocator,
                                        char** out);                                         // 36
    OrtStatusPtr (*SessionGetOutputName)(const OrtSession* session, std::size_t index, OrtAllocator* allocator,
                                         char** out);                                        // 37
    OrtUnused SessionGetOverridableInitializerName;                                      // 38
    OrtStatusPtr (*CreateRunOptions)(OrtRunOptions** out);                                   // 39
    OrtUnused RunOptionsSetRunLogVerbosityLevel;                                         // 40
    OrtUnused RunOptionsSetRunLogSeverityLevel;                                          // 41
    OrtUnused RunOptionsSetRunTag;                                                       // 42
    OrtUnused RunOptionsGetRunLogVerbosityLevel;                                         // 43
    OrtUnused RunOptionsGetRunLogSeverityLevel;                                          // 44
    OrtUnused RunOptionsGetRunTag;                                                       // 45
    OrtStatusPtr (*RunOptionsSetTerminate)(OrtRunOptions* options);                          // 46
    OrtStatusPtr (*RunOptionsUnsetTerminate)(OrtRunOptions* options);                        // 47
    OrtStatusPtr (*CreateTensorAsOrtValue)(OrtAllocator* allocator, const std::int64_t* shape, std::size_t shapeLength,
                                           int type, OrtValue** out);                        // 48
    OrtStatusPtr (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* data, std::size_t bytes,
                                                   const std::int64_t* shape, std::size_t shapeLength, int type,
                                                   OrtValue** out);                          // 49
    OrtStatusPtr (*IsTensor)(const OrtValue* value, int* out);                               // 50
    OrtStatusPtr (*GetTensorMutableData)(OrtValue* value, void** out);                       // 51
    OrtUnused FillStringTensor;                                                          // 52
    OrtUnused GetStringTensorDataLength;                                                 // 53
    OrtUnused GetStringTensorContent;                                                    // 54
    OrtStatusPtr (*CastTypeInfoToTensorInfo)(const OrtTypeInfo* info,
                                             const OrtTensorTypeAndShapeInfo** out);         // 55
    OrtUnused GetOnnxTypeFromTypeInfo;                                                   // 56
    OrtUnused CreateTensorTypeAndShapeInfo;                                              // 57
    OrtUnused SetTensorElementType;                                                      // 58
    OrtUnused SetDimensions;                                                             // 59
    OrtStatusPtr (*GetTensorElementType)(const OrtTensorTypeAndShapeInfo* info, int* out);   // 60
    OrtStatusPtr (*GetDimensionsCount)(const OrtTensorTypeAndShapeInfo* info, std::size_t* out); // 61
    OrtStatusPtr (*GetDimensions)(const OrtTensorTypeAndShapeInfo* info, std::int64_t* values,
                                  std::size_t count);                                        // 62
    OrtUnused GetSymbolicDimensions;                                                     // 63
    OrtStatusPtr (*GetTensorShapeElementCount)(const OrtTensorTypeAndShapeInfo* info, std::size_t* out); // 64
    OrtStatusPtr (*GetTensorTypeAndShape)(const OrtValue* value, OrtTensorTypeAndShapeInfo** out); // 65
    OrtUnused GetTypeInfo;                                                               // 66
    OrtUnused GetValueType;                                                              // 67
    OrtUnused CreateMemoryInfo;                                                          // 68
    OrtStatusPtr (*CreateCpuMemoryInfo)(int allocatorType, int memType, OrtMemoryInfo** out); // 69
    OrtUnused CompareMemoryInfo;                                                         // 70
    OrtUnused MemoryInfoGetName;                                                         // 71
    OrtUnused MemoryInfoGetId;                                                           // 72
    OrtUnused MemoryInfoGetMemType;                                                      // 73
    OrtUnused MemoryInfoGetType;                                                         // 74
    OrtUnused AllocatorAlloc;                                                            // 75
    OrtStatusPtr (*AllocatorFree)(OrtAllocator* allocator, void* p);                         // 76
    OrtUnused AllocatorGetInfo;                                                          // 77
    OrtStatusPtr (*GetAllocatorWithDefaultOptions)(OrtAllocator** out);                      // 78
    OrtUnused AddFreeDimensionOverride;                                                  // 79
    OrtUnused GetValue;                                                                  // 80
    OrtUnused GetValueCount;                                                             // 81
    OrtUnused CreateValue;                                                               // 82
    OrtUnused CreateOpaqueValue;                                                         // 83
    OrtUnused GetOpaqueValue;                                                            // 84
    OrtUnused KernelInfoGetAttribute_float;                                              // 85
    OrtUnused KernelInfoGetAttribute_int64;                                              // 86
    OrtUnused KernelInfoGetAttribute_string;                                             // 87
    OrtUnused KernelContext_GetInputCount;                                               // 88
    OrtUnused KernelContext_GetOutputCount;                                              // 89
    OrtUnused KernelContext_GetInput;                                                    // 90
    OrtUnused KernelContext_GetOutput;                                                   // 91
    void (*ReleaseEnv)(OrtEnv* p);                                                           // 92
    void (*ReleaseStatus)(OrtStatus* p);                                                     // 93
    void (*ReleaseMemoryInfo)(OrtMemoryInfo* p);                                             // 94
    void (*ReleaseSession)(OrtSession* p);                                                   // 95
    void (*ReleaseValue)(OrtValue* p);                                                       // 96
    void (*ReleaseRunOptions)(OrtRunOptions* p);                                             // 97
    void (*ReleaseTypeInfo)(OrtTypeInfo* p);                                                 // 98
    void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo* p);                     // 99
    void (*ReleaseSessionOptions)(OrtSessionOptions* p);                                     // 100
    OrtUnused ReleaseCustomOpDomain;                                                     // 101
    OrtUnused GetDenotationFromTypeInfo;                                                 // 102
    OrtUnused CastTypeInfoToMapTypeInfo;                                                 // 103
    OrtUnused CastTypeInfoToSequenceTypeInfo;                                            // 104
    OrtUnused GetMapKeyType;                                                             // 105
    OrtUnused GetMapValueType;                                                           // 106
    OrtUnused GetSequenceElementType;                                                    // 107
    OrtUnused ReleaseMapTypeInfo;                                                        // 108
    OrtUnused ReleaseSequenceTypeInfo;                                                   // 109
    OrtUnused SessionEndProfiling;                                                       // 110
    OrtUnused SessionGetModelMetadata;                                                   // 111
    OrtUnused ModelMetadataGetProducerName;                                              // 112
    OrtUnused ModelMetadataGetGraphName;                                                 // 113
    OrtUnused ModelMetadataGetDomain;                                                    // 114
    OrtUnused ModelMetadataGetDescription;                                               // 115
    OrtUnused ModelMetadataLookupCustomMetadataMap;                                      // 116
    OrtUnused ModelMetadataGetVersion;                                                   // 117
    OrtUnused ReleaseModelMetadata;                                                      // 118
    OrtStatusPtr (*CreateEnvWithGlobalThreadPools)(int level, const char* logid, const OrtThreadingOptions* options,
                                                   OrtEnv** out);                            // 119
    OrtStatusPtr (*DisablePerSessionThreads)(OrtSessionOptions* options);                    // 120
    OrtStatusPtr (*CreateThreadingOptions)(OrtThreadingOptions** out);                       // 121
    void (*ReleaseThreadingOptions)(OrtThreadingOptions* p);                                 // 122
    OrtUnused ModelMetadataGetCustomMetadataMapKeys;                                     // 123
    OrtStatusPtr (*AddFreeDimensionOverrideByName)(OrtSessionOptions* options, const char* name, std::int64_t value); // 124
    OrtStatusPtr (*GetAvailableProviders)(char*** out, int* length);                         // 125
    OrtStatusPtr (*ReleaseAvailableProviders)(char** names, int length);                     // 126
    OrtUnused GetStringTensorElementLength;                                              // 127
    OrtUnused GetStringTensorElement;                                                    // 128
    OrtUnused FillStringTensorElement;                                                   // 129
    OrtUnused AddSessionConfigEntry;                                                     // 130
    OrtUnused CreateAllocator;                                                           // 131
    OrtUnused ReleaseAllocator;                                                          // 132
    OrtUnused RunWithBinding;                                                            // 133
    OrtUnused CreateIoBinding;                                                           // 134
    OrtUnused ReleaseIoBinding;                                                          // 135
    OrtUnused BindInput;                                                                 // 136
    OrtUnused BindOutput;                                                                // 137
    OrtUnused BindOutputToDevice;                                                        // 138
    OrtUnused GetBoundOutputNames;                                                       // 139
    OrtUnused GetBoundOutputValues;                                                      // 140
    OrtUnused ClearBoundInputs;                                                          // 141
    OrtUnused ClearBoundOutputs;                                                         // 142
    OrtUnused TensorAt;                                                                  // 143
    OrtUnused CreateAndRegisterAllocator;                                                // 144
    OrtUnused SetLanguageProjection;                                                     // 145
    OrtUnused SessionGetProfilingStartTimeNs;                                            // 146
    OrtUnused SetGlobalIntraOpNumThreads;                                                // 147
    OrtStatusPtr (*SetGlobalInterOpNumThreads)(OrtThreadingOptions* options, int threads);   // 148
    OrtUnused SetGlobalSpinControl;                                                      // 149
    OrtUnused AddInitializer;                                                            // 150
    OrtUnused CreateEnvWithCustomLoggerAndGlobalThreadPools;                             // 151
    OrtUnused SessionOptionsAppendExecutionProvider_CUDA;                                // 152
    OrtUnused SessionOptionsAppendExecutionProvider_ROCM;                                // 153
    OrtUnused SessionOptionsAppendExecutionProvider_OpenVINO;                            // 154
    OrtUnused SetGlobalDenormalAsZero;                                                   // 155
    OrtUnused CreateArenaCfg;                                                            // 156
    OrtUnused ReleaseArenaCfg;                                                           // 157
    OrtUnused ModelMetadataGetGraphDescription;                                          // 158
    OrtUnused SessionOptionsAppendExecutionProvider_TensorRT;                            // 159
    OrtUnused SetCurrentGpuDeviceId;                                                     // 160
    OrtUnused GetCurrentGpuDeviceId;                                                     // 161
    OrtUnused KernelInfoGetAttributeArray_float;                                         // 162
    OrtUnused KernelInfoGetAttributeArray_int64;                                         // 163
    OrtUnused CreateArenaCfgV2;                                                          // 164
    OrtStatusPtr (*AddRunConfigEntry)(OrtRunOptions* options, const char* key, const char* value); // 165
};

struct OrtApiBase
{
    const OrtApi* (*GetApi)(std::uint32_t version);
    const char* (*GetVersionString)();
};

using OrtGetApiBaseFn = const OrtApiBase* (*)();

} // extern "C"

// The table version the layer asks for: that of ONNX Runtime 1.20.
constexpr std::uint32_t kOrtApiVersion = 20;
