#include "bridge/plugin/GlueDescriptorProcs.h"

#include "bridge/plugin/GlueForward.h"
#include "bridge/plugin/GlueHandleProcs.h"
#include "bridge/rpc/InfoText.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcText.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Orvex {
namespace Glue {

using namespace HostApi;

boost::optional<ParameterTree::iterator> r_parameters_iterator;

namespace {

void checkReader(const char* proc, PIReadDescriptor d)
{
    ORVEX_GLUE_ASSERT(proc, d == PIReadDescriptor( SPD_Token ));
}

void checkWriter(const char* proc, PIWriteDescriptor d)
{
    ORVEX_GLUE_ASSERT(proc, d == PIWriteDescriptor( SPD_Token ));
    ORVEX_GLUE_ASSERT(proc, w_parameters);
}

// The entry a value getter reads. After glueGetKey said false the position is the end of the
// list, which holds no entry: reading there ends the process like a missing position does.
const ParameterTree& currentEntry(const char* proc, PIReadDescriptor d)
{
    checkReader(proc, d);
    ORVEX_GLUE_ASSERT(proc, r_parameters);
    ORVEX_GLUE_ASSERT(proc, r_parameters_iterator);
    ORVEX_GLUE_ASSERT(proc, *r_parameters_iterator != r_parameters->end());
    return (*r_parameters_iterator)->second;
}

// "v" of the current entry; a missing "v" or one that does not convert is the property tree's
// own error.
template <class T>
T currentValue(const char* proc, PIReadDescriptor d)
{
    return currentEntry(proc, d).get<T>("v");
}

// A value getter's result: without an out-pointer "v" is not read at all.
template <class Read, class Out>
OSErr storeValue(const char* proc, PIReadDescriptor d, Out* out)
{
    const ParameterTree& entry = currentEntry(proc, d);
    if (out)
        *out = Out(entry.get<Read>("v"));
    return noErr;
}

// The host writes its booleans as the property tree's "true" and "false"; ours are integers.
int booleanValue(const ParameterTree& entry)
{
    const ParameterTree& v = entry.get_child("v");
    if (const boost::optional<int> n = v.get_value_optional<int>())
        return *n;
    return v.get_value<bool>() ? 1 : 0;
}

// The host writes its infinite and undefined floats as the stream spells them.
double floatValue(const ParameterTree& entry)
{
    return RPC::infoDouble(entry.get_child("v"));
}

std::string boundText(const double* bound)
{
    if (!bound)
        return "none";
    char text[64];
    std::snprintf(text, sizeof text, "%f", *bound);
    return text;
}

OSErr glueGetAlias(PIReadDescriptor, Handle*)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::glueGetAlias"));
}
OSErr glueGetClass(PIReadDescriptor, DescriptorClassID*)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::glueGetClass"));
}
OSErr glueGetSimpleReference(PIReadDescriptor, void*)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::glueGetSimpleReference"));
}
OSErr glueGetObject(PIReadDescriptor, DescriptorClassID*, PIDescriptorHandle*)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::glueGetObject"));
}
OSErr glueGetCount(PIReadDescriptor, uint32_t*)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::glueGetCount"));
}
OSErr glueGetPinnedUnitFloat(PIReadDescriptor d, const double*, const double*, DescriptorUnitID* unit, double* value)
{
    return glueGetUnitFloat(d, unit, value);
}

OSErr gluePutUnitFloat(PIWriteDescriptor, DescriptorKeyID, DescriptorUnitID, const double*)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::gluePutUnitFloat"));
}
OSErr gluePutAlias(PIWriteDescriptor, DescriptorKeyID, Handle)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::gluePutAlias"));
}
OSErr gluePutClass(PIWriteDescriptor, DescriptorKeyID, DescriptorClassID)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::gluePutClass"));
}
OSErr gluePutSimpleReference(PIWriteDescriptor, DescriptorKeyID, const void*)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::gluePutSimpleReference"));
}
OSErr gluePutObject(PIWriteDescriptor, DescriptorKeyID, DescriptorClassID, PIDescriptorHandle)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::gluePutObject"));
}
OSErr gluePutCount(PIWriteDescriptor, DescriptorKeyID, uint32_t)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::gluePutCount"));
}
OSErr gluePutScopedClass(PIWriteDescriptor, DescriptorKeyID, DescriptorClassID)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::gluePutScopedClass"));
}
OSErr gluePutScopedObject(PIWriteDescriptor, DescriptorKeyID, DescriptorClassID, PIDescriptorHandle)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::gluePutScopedObject"));
}

}  // namespace

// ---- Read procs

PIReadDescriptor glueOpenReadDescriptor(PIDescriptorHandle d, DescriptorKeyIDArray)
{
    ORVEX_GLUE_ASSERT("Orvex::Glue::glueOpenReadDescriptor", d == PIDescriptorHandle( SPD_ReadedList ));
    if (!r_parameters)
        r_parameters = std::make_unique<ParameterTree>();
    // the host's parameters cross the pad once between two resets
    if (r_parameters->empty())
        read_parameters_from_host(*r_parameters);
    r_parameters_iterator = boost::none;
    return PIReadDescriptor(SPD_Token);
}

OSErr glueCloseReadDescriptor(PIReadDescriptor d)
{
    checkReader("Orvex::Glue::glueCloseReadDescriptor", d);
    r_parameters_iterator = boost::none;
    return noErr;
}

Boolean glueGetKey(PIReadDescriptor d, DescriptorKeyID* key, DescriptorTypeID* type, int32_t* flags)
{
    constexpr const char* proc = "Orvex::Glue::glueGetKey";
    checkReader(proc, d);
    ORVEX_GLUE_ASSERT(proc, r_parameters);
    // the position after the end of the list is its first entry again
    if (!r_parameters_iterator || *r_parameters_iterator == r_parameters->end())
        r_parameters_iterator = r_parameters->begin();
    else
        ++*r_parameters_iterator;
    if (*r_parameters_iterator == r_parameters->end())
        return false;
    const ParameterTree& entry = (*r_parameters_iterator)->second;
    const std::string n = entry.get<std::string>("n"), t = entry.get<std::string>("t");
    const uint32_t k = RPC::code_from_string(n), ty = RPC::code_from_string(t);
    const int32_t f = entry.get<int32_t>("f");
    if (key)
        *key = k;
    if (type)
        *type = ty;
    if (flags)
        *flags = f;
    RPC::log_message("glueGetKey( %p ) -> %s, %s, %d\n", d, n.c_str(), t.c_str(), int(f));
    return true;
}

OSErr glueGetInteger(PIReadDescriptor d, int32_t* value)
{
    return storeValue<int32_t>("Orvex::Glue::glueGetInteger", d, value);
}

OSErr glueGetFloat(PIReadDescriptor d, double* value)
{
    const ParameterTree& entry = currentEntry("Orvex::Glue::glueGetFloat", d);
    if (value)
        *value = floatValue(entry);
    return noErr;
}

OSErr glueGetUnitFloat(PIReadDescriptor, DescriptorUnitID*, double*)
{
    glueSilentStub(ORVEX_GLUE_SITE("Orvex::Glue::glueGetUnitFloat"));
}

OSErr glueGetBoolean(PIReadDescriptor d, Boolean* value)
{
    const ParameterTree& entry = currentEntry("Orvex::Glue::glueGetBoolean", d);
    if (value)
        *value = Boolean(booleanValue(entry));
    return noErr;
}

OSErr glueGetText(PIReadDescriptor d, Handle* value)
{
    std::string v = currentValue<std::string>("Orvex::Glue::glueGetText", d);
    if (value)
        *value = reinterpret_cast<Handle>(SPD_TextHandle);
    if (!cur_text)
        cur_text = std::make_unique<std::string>();
    cur_text->swap(v);
    return noErr;
}

OSErr glueGetEnumerated(PIReadDescriptor d, DescriptorEnumID* value)
{
    return storeValue<int32_t>("Orvex::Glue::glueGetEnumerated", d, value);
}

OSErr glueGetString(PIReadDescriptor d, Str255* value)
{
    const std::string v = currentValue<std::string>("Orvex::Glue::glueGetString", d);
    const size_t n = std::min<size_t>(v.size(), 255);
    (*value)[0] = uint8_t(n);
    std::memcpy(*value + 1, v.data(), n);
    return noErr;
}

OSErr glueGetPinnedInteger(PIReadDescriptor d, int32_t min, int32_t max, int32_t* value)
{
    int32_t v = currentValue<int32_t>("Orvex::Glue::glueGetPinnedInteger", d);
    if (v < min)
        v = min;
    if (v > max)
        v = max;
    if (value)
        *value = v;
    RPC::log_message("glueGetPinnedInteger( %p, %d, %d ) -> [%d] %d\n", d, int(min), int(max), 0, int(v));
    return noErr;
}

OSErr glueGetPinnedFloat(PIReadDescriptor d, const double* min, const double* max, double* value)
{
    double v = floatValue(currentEntry("Orvex::Glue::glueGetPinnedFloat", d));
    if (min && v < *min)
        v = *min;
    if (max && v > *max)
        v = *max;
    if (value)
        *value = v;
    RPC::log_message("glueGetPinnedFloat( %p, %s, %s ) -> [%d] %f\n", d, boundText(min).c_str(),
                     boundText(max).c_str(), 0, v);
    return noErr;
}

// ---- Write procs

PIWriteDescriptor glueOpenWriteDescriptor()
{
    w_parameters = std::make_unique<ParameterTree>();
    return PIWriteDescriptor(SPD_Token);
}

OSErr glueCloseWriteDescriptor(PIWriteDescriptor d, PIDescriptorHandle* descriptor)
{
    checkWriter("Orvex::Glue::glueCloseWriteDescriptor", d);
    if (descriptor)
        *descriptor = reinterpret_cast<PIDescriptorHandle>(SPD_WrittenList);
    return noErr;
}

OSErr gluePutInteger(PIWriteDescriptor d, DescriptorKeyID key, int32_t value)
{
    checkWriter("Orvex::Glue::gluePutInteger", d);
    addIntegerParameter(key, value);
    return noErr;
}

OSErr gluePutFloat(PIWriteDescriptor d, DescriptorKeyID key, const double* value)
{
    checkWriter("Orvex::Glue::gluePutFloat", d);
    addFloatParameter(key, *value);
    return noErr;
}

OSErr gluePutBoolean(PIWriteDescriptor d, DescriptorKeyID key, Boolean value)
{
    checkWriter("Orvex::Glue::gluePutBoolean", d);
    addBoolParameter(key, value);
    return noErr;
}

OSErr gluePutText(PIWriteDescriptor d, DescriptorKeyID key, Handle value)
{
    checkWriter("Orvex::Glue::gluePutText", d);
    const int32_t size = glueGetPIHandleSize(value);
    const char* bytes = glueLockPIHandle(value, 0);
    // a handle of no bytes (or none the host could give) is an empty text
    std::string text = size > 0 && bytes ? std::string(bytes, size_t(size)) : std::string();
    addTextParameter(key, text);
    glueUnlockPIHandle(value);
    return noErr;
}

OSErr gluePutEnumerated(PIWriteDescriptor, DescriptorKeyID key, DescriptorTypeID type, DescriptorEnumID value)
{
    addEnumParameter(key, type, value);
    return noErr;
}

OSErr gluePutString(PIWriteDescriptor d, DescriptorKeyID key, const uint8_t* value)
{
    checkWriter("Orvex::Glue::gluePutString", d);
    addTextParameter(key, std::string(reinterpret_cast<const char*>(value) + 1, value[0]));
    return noErr;
}

// ---- Tables and their lifetime

ReadDescriptorProcs* glueReadDescriptorProcs()
{
    static ReadDescriptorProcs procs{0,
                                     18,
                                     glueOpenReadDescriptor,
                                     glueCloseReadDescriptor,
                                     glueGetKey,
                                     glueGetInteger,
                                     glueGetFloat,
                                     glueGetUnitFloat,
                                     glueGetBoolean,
                                     glueGetText,
                                     glueGetAlias,
                                     glueGetEnumerated,
                                     glueGetClass,
                                     glueGetSimpleReference,
                                     glueGetObject,
                                     glueGetCount,
                                     glueGetString,
                                     glueGetPinnedInteger,
                                     glueGetPinnedFloat,
                                     glueGetPinnedUnitFloat};
    return &procs;
}

WriteDescriptorProcs* glueWriteDescriptorProcs()
{
    static WriteDescriptorProcs procs{0,
                                      16,
                                      glueOpenWriteDescriptor,
                                      glueCloseWriteDescriptor,
                                      gluePutInteger,
                                      gluePutFloat,
                                      gluePutUnitFloat,
                                      gluePutBoolean,
                                      gluePutText,
                                      gluePutAlias,
                                      gluePutEnumerated,
                                      gluePutClass,
                                      gluePutSimpleReference,
                                      gluePutObject,
                                      gluePutCount,
                                      gluePutString,
                                      gluePutScopedClass,
                                      gluePutScopedObject};
    return &procs;
}

void releaseParameterLists()
{
    r_parameters_iterator = boost::none;
    r_parameters.reset();
    w_parameters.reset();
    cur_text.reset();
}

}  // namespace Glue
}  // namespace Orvex
