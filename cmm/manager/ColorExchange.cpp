/*
 * Turns single colours into pixels of other layouts and profiles, into QColor and into settings
 * entries. Every colour is held as up to five floats in the order of its model's float layout, so
 * the component array can be handed over directly as a one-pixel source. convertTo is the centre:
 * convertLike, toQColor and writeSettings build a target layout and call it, and it runs a
 * one-pixel processing or, for a coloured value without one, stores the raw components by channel
 * id. The constructor from a pixel is the way back in, and readSettings ends there too. Working
 * and default profiles come from the profile manager, whose absence is tolerated.
 */
#include "cmm/manager/ColorExchange.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/XForm.h"
#include "cmm/manager/ColorModels.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ManagerCMM_XForm.h"
#include "cmm/manager/ProcessingFactory.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsNumbers.h"
#include "storage/SampleConversion.h"

#include <QMetaType>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace Orvex::DataStorage {

using CMM::cProfile;

namespace {
// The variable is there for its initialiser, which registers the type by name during static
// initialisation, before any code asks for it by that string.
[[maybe_unused]] const int g_metaType = qRegisterMetaType<ColorExchange>("Orvex::DataStorage::ColorExchange");

// Reads one sample of any type. Bytes are copied with memcpy because a sample inside a packed
// pixel need not be aligned for a float.
float sampleAsFloat(const quint8 *p, ChannelType type)
{
    float f = 0.0f;
    if (type == ChannelF32)
        std::memcpy(&f, p, 4);
    else
        convertSamples(&f, p, ChannelF32, type, 1);
    return f;
}

// The single-precision constants nearest 1/65535 and 1/255.
float scaled16(quint16 v)
{
    // Built from its bit pattern, so the factor does not depend on how a decimal literal is
    // rounded. It equals 2^-16 · (1 + 2^-16); 65535 times it is 1 − 2^-32, which rounds to exactly
    // 1.0f, so full scale stays full scale.
    static const float k = [] {
        const quint32 b = 0x37800080u;
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }();
    return float(v) * k;
}
float scaled8(quint8 v) { return float(v) * (1.0f / 255.0f); }

// Value of a lone named channel. The three common types are scaled here directly, and the rest go
// through the general sample conversion.
float oneChannelValue(const quint8 *p, ChannelType type)
{
    switch (type) {
    case ChannelF32: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case ChannelU16: {
        quint16 v;
        std::memcpy(&v, p, 2);
        return scaled16(v);
    }
    case ChannelU8: return scaled8(*p);
    default: return sampleAsFloat(p, type);
    }
}

// x written as a sample of `type`: x · 255 + 0.5 or x · 65535 + 0.5 truncated, or x itself.
void storeScaled(quint8 *p, ChannelType type, float x)
{
    // limited to the target's range: a float outside it has no integer sample
    if (type != ChannelF32 && type != ChannelF64)
        x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    // For x = 0.5 the 8-bit sample is 127.5 + 0.5 = 128 and the 16-bit one 32767.5 + 0.5 = 32768.
    // Float targets were not limited above, so 1.5 is stored as 1.5. A type without a case leaves
    // the destination untouched.
    switch (type) {
    case ChannelU8: {
        const quint8 v = quint8(int(x * 255.0f + 0.5f));
        *p = v;
        break;
    }
    case ChannelU16: {
        const quint16 v = quint16(int(x * 65535.0f + 0.5f));
        std::memcpy(p, &v, 2);
        break;
    }
    case ChannelF32: std::memcpy(p, &x, 4); break;
    case ChannelF64: {
        const double d = x;
        std::memcpy(p, &d, 8);
        break;
    }
    default: break;
    }
}

// The same channels, in the same order, as single-precision samples.
PixelFormat singlePrecisionTwin(const PixelFormat &format)
{
    // Only the channel order carries over. Byte offsets differ from those of the source format, so
    // samples must be located through each format's own offsets.
    PixelFormat f;
    for (int i = 0; i < format.count(); ++i)
        f.add(format.id(i), ChannelF32);
    return f;
}

// A NaN no conversion produces: marks the float samples a conversion left unwritten.
constexpr quint32 kUnwritten = 0x7FA5C3E1u;

// Widens each written float sample of `from` into the double sample of the same channel in `to`.
void widenSamples(const PixelFormat &from, const quint8 *src, const PixelFormat &to, quint8 *dst)
{
    // Both formats must hold the same channel ids, as the slot found in `from` is used unchecked;
    // a twin made by singlePrecisionTwin meets this.
    for (int i = 0; i < to.count(); ++i) {
        const quint8 *s = src + from.offset(from.slot(to.id(i)));
        quint32 bits;
        std::memcpy(&bits, s, 4);
        // Compared as bits because a NaN compares unequal even to itself as a float.
        if (bits == kUnwritten)
            continue;
        float f;
        std::memcpy(&f, s, 4);
        const double d = f;
        std::memcpy(dst + to.offset(i), &d, 8);
    }
}

void storeFull(quint8 *p, ChannelType type) { storeScaled(p, type, 1.0f); }

// Bit n of a channel mask stands for channel id n. Ids 1 to 12 are treated as colour, and higher
// ones as extra channels that default to full value when a source lacks them.
constexpr quint32 kColorIds = 0x1FFE;
constexpr quint32 kExtraIds = 0x3E000; // 13..17

// Intent 0 and the manager's flags. A conversion from or into Lab skips the precalculated grid:
// one colour costs nothing to convert exactly, and the grid moves dark colours by several steps on
// their way back from Lab, so a kept colour (stored as Lab when its profile is no default) would
// come back as another.
XFormOptions likeOptions(bool throughLab = false)
{
    XFormOptions o;
    o.intent = 0;
    if (!throughLab)
        return o;
    // Used when there is no profile manager or it has no transform manager.
    quint32 flags = CMM::cXForm::BlackPointCompensation;
    if (cManagerCMM_Profile *m = cManagerCMM_Profile::instance()) {
        std::lock_guard<std::recursive_mutex> lock(cManagerCMM_Profile::mutex());
        if (const cManagerCMM_XForm *x = m->xformManager())
            flags = quint32(x->defaults().flags);
    }
    // Both grid-size flags are cleared before NoPrecalc is set, so the result does not ask for a
    // grid and forbid it at once.
    flags &= ~quint32(CMM::cXForm::HighResPrecalc | CMM::cXForm::LowResPrecalc);
    o.flags = qint32(flags | CMM::cXForm::NoPrecalc);
    return o;
}

cProfile::ptr_t workingOf(int model)
{
    cManagerCMM_Profile *m = cManagerCMM_Profile::instance();
    return m ? m->profile(m->workingProfile(model)) : nullptr;
}
} // namespace

// Each test of the form (m & ~set) == 0 asks whether no bit lies outside that model's set, so
// partial layouts match: 0x0014 gives 2. Extra channels are masked off first, so 0x2014 gives 2 as
// well. Colour bits from two models, such as 0x0006, match nothing and give 0.
int ColorExchange::modelOfLayout(quint32 channelMask)
{
    const quint32 m = channelMask & kColorIds;
    if (m == 0)
        return 0;
    if ((m & ~0x001Cu) == 0)
        return 2;
    if ((m & ~0x0E00u) == 0)
        return 4;
    if ((m & ~0x01E0u) == 0)
        return 3;
    if (m == 0x0002)
        return 1;
    if (m == 0x1000)
        return 5;
    return 0;
}

ColorExchange::ColorExchange(int model) : m_model(model) {}

ColorExchange::ColorExchange(const QColor &color) : m_model(2)
{
    m_c[0] = float(color.redF());
    m_c[1] = float(color.greenF());
    m_c[2] = float(color.blueF());
    m_c[3] = float(color.alphaF());
}

ColorExchange::ColorExchange(float L, float a, float b) : m_model(4)
{
    // The divisor is 65535/256, which makes a and b match a 16-bit encoding: a = 0 becomes 128 /
    // 255.99609375 = 32768/65535, and a = −128 becomes 0.
    m_c[0] = L / 100.0f;
    m_c[1] = (a + 128.0f) / 255.99609375f;
    m_c[2] = (b + 128.0f) / 255.99609375f;
    m_c[3] = 1.0f;
}

ColorExchange::ColorExchange(const PixelFormat &format, cProfile::ptr_t profile, const void *samples)
    : m_model(modelOfLayout(format.channelMask())), m_profile(std::move(profile))
{
    const quint8 *px = static_cast<const quint8 *>(samples);
    // A layout without a recognised colour model becomes a single named channel: the lowest extra
    // id present, or 0 if there is none. The profile is dropped, since it has no colour to
    // describe. Without samples the id is still kept and the value is 0.
    if (m_model == 0) {
        m_profile.reset();
        const quint32 extra = format.channelMask() & kExtraIds;
        m_channel = extra ? __builtin_ctz(extra) : 0;
        m_c[0] = 0;
        m_c[1] = 1;
        m_c[2] = m_c[3] = m_c[4] = 0;
        if (px && m_channel) {
            const int i = format.slot(m_channel);
            m_c[0] = oneChannelValue(px + format.offset(i), format.type(i));
        }
        return;
    }
    if (!px)
        return;
    // Samples are fetched by channel id, so the order and types of the source pixel do not matter.
    // A missing colour channel reads as 0 and a missing opacity as 1: a pixel with only R and B
    // gets G = 0 and is opaque.
    const PixelFormat target(CMM::colorModelMask(m_model, true), ChannelF32);
    for (int k = 0; k < target.count() && k < 5; ++k) {
        const ChannelId id = target.id(k);
        const int i = format.slot(id);
        if (i >= 0)
            m_c[k] = sampleAsFloat(px + format.offset(i), format.type(i));
        else
            m_c[k] = id > 12 ? 1.0f : 0.0f;
    }
}

ColorExchange::ColorExchange(const ColorExchange &o)
    : m_model(o.m_model), m_channel(o.m_channel), m_profile(o.m_profile)
{
    std::copy(o.m_c, o.m_c + 5, m_c);
}

ColorExchange &ColorExchange::operator=(const ColorExchange &o)
{
    // The copy is made before anything is changed, so assigning a value to itself works.
    ColorExchange tmp(o);
    swap(tmp);
    return *this;
}

ColorExchange &ColorExchange::operator=(const QColor &color)
{
    ColorExchange tmp(color);
    swap(tmp);
    return *this;
}

ColorExchange::~ColorExchange() = default;

void ColorExchange::swap(ColorExchange &o) noexcept
{
    std::swap(m_model, o.m_model);
    std::swap(m_channel, o.m_channel);
    m_profile.swap(o.m_profile);
    std::swap(m_c, o.m_c);
}

// Describes m_c as a pixel, so its channel order must agree with the order in which the components
// are stored. A model-0 value without a channel id gives an empty format.
PixelFormat ColorExchange::toChannelFormat() const
{
    if (m_model == 0) {
        PixelFormat f;
        if (m_channel > 0)
            f.add(m_channel, ChannelF32);
        return f;
    }
    return PixelFormat(CMM::colorModelMask(m_model, true), ChannelF32);
}

// Writes the colour as one pixel of `format`; a null destination is ignored. Channels that no path
// below reaches keep what the caller had there, so callers preset the buffer if they need a
// defined result.
void ColorExchange::convertTo(const PixelFormat &format, cProfile::ptr_t profile, void *destination,
                              XFormOptions options) const
{
    quint8 *dst = static_cast<quint8 *>(destination);
    if (!dst)
        return;
    const ChannelType type = format.commonType();
    if (type == ChannelF64) {
        // Colour transforms end in single precision: a double target gets the float pixel widened.
        // Samples the conversion leaves alone stay as the caller left them, as for every other type.
        const PixelFormat twin = singlePrecisionTwin(format);
        // Filled with the marker, so that widenSamples can tell written samples from untouched
        // ones. The nested call ends at once in the paths below, as the twin's common type is no
        // longer double.
        std::vector<quint32> pixel(size_t(twin.count()) + 16, kUnwritten);
        convertTo(twin, std::move(profile), pixel.data(), std::move(options));
        widenSamples(twin, reinterpret_cast<const quint8 *>(pixel.data()), format, dst);
        return;
    }
    const quint32 colorBits = format.channelMask() & kColorIds;
    // One pixel through a processing: converted in the layout of the codes, then placed by
    // channel id, so a target whose layout no code describes whole still gets its channels.
    auto throughProcessing = [&](const PixelFormat &from, const cProfile::ptr_t &fromProfile, const float *values) {
        // False means that no processing exists for this pair and nothing has been written, so the
        // caller can still choose a fallback.
        CMM::cProcessing::ptr_t p = CreateColorProcessing(from, fromProfile, format, profile, options);
        if (!p)
            return false;
        const PixelFormat out = CMM::cColorFormat::toChannelFormat(p->xform()->outputFormat);
        if (out == format) {
            p->Process(values, dst, 1);
            return true;
        }
        // Room for 16 channels of up to 8 bytes. The processing writes its own layout here, which
        // may differ from `format` in order or in the channels it holds.
        quint8 tmp[16 * 8] = {};
        p->Process(values, tmp, 1);
        for (int i = 0; i < format.count(); ++i) {
            const ChannelId id = format.id(i);
            const int j = out.slot(id);
            // A sample is copied only if its type matches too, as the bytes are moved unconverted.
            // An extra channel the processing does not deliver is made full, while a colour
            // channel it does not deliver stays as it was.
            if (j >= 0 && out.type(j) == format.type(i))
                std::memcpy(dst + format.offset(i), tmp + out.offset(j), size_t(elementSizeOf(format.type(i))));
            else if (id > 12 && j < 0)
                storeFull(dst + format.offset(i), format.type(i));
        }
        return true;
    };

    if (m_model != 0) {
        if (throughProcessing(toChannelFormat(), m_profile, m_c))
            return;
        if (type == 0)
            return;
        // Without a processing the components are stored unconverted under their own channel ids.
        // Target channels the value does not have are then filled: extra ones with 1, colour ones
        // with 0.
        const PixelFormat own = toChannelFormat();
        for (int k = 0; k < own.count() && k < 5; ++k) {
            const int i = format.slot(own.id(k));
            if (i >= 0)
                storeScaled(dst + format.offset(i), type, m_c[k]);
        }
        for (int i = 0; i < format.count(); ++i) {
            const ChannelId id = format.id(i);
            if (id > 0 && !own.has(id)) {
                if (id > 12)
                    storeFull(dst + format.offset(i), type);
                else
                    storeScaled(dst + format.offset(i), type, 0.0f);
            }
        }
        return;
    }

    // A lone channel value needs no colour transform for a grey target or one without colour. With
    // v = 0.25 and 8-bit samples, a target holding only id 13 gets 64 there; one holding Gray and
    // id 13 gets 64 in Gray and 255 in id 13.
    const float v = m_c[0];
    if (colorBits == 0 || colorBits == 0x0002) {
        if (type == 0)
            return;
        if (colorBits == 0x0002)
            storeScaled(dst + format.offset(format.slot(ChannelIds::Gray)), type, v);
        for (ChannelId id = 13; id <= 17; ++id)
            if (format.has(id)) {
                if (colorBits == 0)
                    storeScaled(dst + format.offset(format.slot(id)), type, v);
                else
                    storeFull(dst + format.offset(format.slot(id)), type);
            }
        return;
    }
    // For any other colour target the value enters as a grey without a profile. If no processing
    // exists, the destination is left unchanged.
    const PixelFormat grey(channelBit(ChannelIds::Gray), ChannelF32);
    throughProcessing(grey, nullptr, &v);
}

// `other` decides the model, channel and profile, and only its components are overwritten. Between
// two lone channels the number is passed on as it is, even if their ids differ.
void ColorExchange::convertLike(ColorExchange &other) const
{
    if (m_model == 0 && other.m_model == 0) {
        other.m_c[0] = m_c[0];
        return;
    }
    convertTo(other.toChannelFormat(), other.m_profile, other.m_c, likeOptions(m_model == 4 || other.m_model == 4));
}

QColor ColorExchange::toQColor(cProfile::ptr_t displayProfile) const
{
    // Starts as opaque black, which is what remains of any component the conversion does not
    // write.
    float rgba[4] = {0, 0, 0, 1};
    if (m_model == 0) {
        rgba[0] = rgba[1] = rgba[2] = m_c[0];
    } else if (m_model == 1 && !m_profile && !displayProfile) {
        rgba[0] = rgba[1] = rgba[2] = m_c[0];
        rgba[3] = m_c[1];
    } else {
        // The mask holds the RGB ids 2, 3 and 4 and the extra id 13, so the four floats land in
        // the order QColor takes them.
        convertTo(PixelFormat(0x201Cu, ChannelF32), std::move(displayProfile), rgba, likeOptions(m_model == 4));
    }
    // QColor refuses components outside 0..1
    for (float &x : rgba)
        x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    QColor c;
    c.setRgbF(rgba[0], rgba[1], rgba[2], rgba[3]);
    return c;
}

// Components are compared exactly, without tolerance, so a NaN makes two colours differ. A model
// outside 0 to 4 compares unequal even to itself.
bool ColorExchange::sameAs(const ColorExchange &o, bool ignoreOpacity) const
{
    if (m_model != o.m_model || m_channel != o.m_channel)
        return false;
    int n;
    switch (m_model) {
    case 0: n = 1; break;
    case 1: n = 1; break;
    case 2:
    case 4: n = 3; break;
    case 3: n = 4; break;
    default: return false;
    }
    // The opacity directly follows the colour components, so one more step includes it: CMYK goes
    // from 4 to 5, the whole array.
    if (m_model >= 1 && m_model <= 4 && !ignoreOpacity)
        ++n;
    for (int k = 0; k < n; ++k)
        if (!(m_c[k] == o.m_c[k]))
            return false;
    if (m_profile == o.m_profile)
        return true;
    if (m_profile && o.m_profile)
        return false;
    // Exactly one side has a profile here. The missing one stands for the model's working profile,
    // so the colours match if the other side holds that very object; profiles are compared by
    // pointer, not by content.
    const cProfile::ptr_t working = workingOf(m_model);
    return working == (m_profile ? m_profile : o.m_profile);
}

// Anything unusable gives defaultValue as a whole, never a partly read colour. An empty group does
// too: the model falls to 0 and the channel id to 0, which is below 13.
ColorExchange ColorExchange::readSettings(const SettingsGroupRO &group, const QString &name,
                                          const ColorExchange &defaultValue)
{
    const SettingsGroupRO g(group, name);
    const int model = storedInt(g.value(QStringLiteral("colorSpace"), 0), -1);
    // A number that is no finite float ("nan", "inf", 1e300) makes the colour unreadable: every
    // user of a colour takes its components as places on a scale.
    bool readable = true;
    auto num = [&](const char *key, double def) {
        const double d = g.value(QLatin1String(key), def).toDouble();
        // A NaN fails this comparison as well, so one test catches NaN, infinity and values too
        // large for a float. Text that is no number at all converts to 0 and counts as readable.
        if (std::abs(d) <= double(std::numeric_limits<float>::max()))
            return float(d);
        readable = false;
        return 0.0f;
    };
    if (model == 0) {
        const int id = storedInt(g.value(QStringLiteral("Extra"), 0), 0);
        if (id < 13 || id > 16)
            return defaultValue;
        PixelFormat f;
        f.add(id, ChannelF32);
        const float v = num("L", 0.0);
        return readable ? ColorExchange(f, nullptr, &v) : defaultValue;
    }
    float c[5] = {0, 0, 0, 0, 0};
    int n;
    switch (model) {
    case 1: c[0] = num("L", 0); n = 1; break;
    case 2: c[0] = num("R", 0); c[1] = num("G", 0); c[2] = num("B", 0); n = 3; break;
    case 3: c[0] = num("C", 0); c[1] = num("M", 0); c[2] = num("Y", 0); c[3] = num("K", 0); n = 4; break;
    case 4: c[0] = num("L", 0); c[1] = num("a", 0); c[2] = num("b", 0); n = 3; break;
    default: return defaultValue;
    }
    // Stored right after the colour, where the layout with alpha expects it. A missing key means
    // opaque, which matches writeSettings leaving it out at 1.
    c[n] = num("T", 1.0);
    if (!readable)
        return defaultValue;
    return ColorExchange(PixelFormat(CMM::colorModelMask(model, true), ChannelF32), nullptr, c);
}

// The profile itself is not stored, and readSettings returns colours without one. The stored
// numbers are the 0..1 components, so a Lab L of 50 is written as 0.5.
void ColorExchange::writeSettings(const SettingsGroupRO &group, const QString &name, const ColorExchange &value)
{
    SettingsGroupRW g(group, name);
    // key by key: the group view's remove of an empty name does not reach the group itself
    for (const QString &key : g.allKeys())
        g.remove(key);
    ColorExchange v = value;
    if (v.m_model != 0 && v.m_profile) {
        cManagerCMM_Profile *m = cManagerCMM_Profile::instance();
        const cProfile::ptr_t builtin = m ? m->profile(cManagerCMM_Profile::defaultProfileName(v.m_model)) : nullptr;
        // A colour with a profile other than its model's default would lose its meaning without
        // it, so it is converted to Lab first. Without a manager there is nothing to compare with,
        // and any colour that has a profile takes this path.
        if (v.m_profile != builtin) {
            ColorExchange lab(4);
            value.convertTo(lab.toChannelFormat(), nullptr, lab.m_c, likeOptions(true));
            v = lab;
        }
    }
    g.setValue(QStringLiteral("colorSpace"), v.m_model);
    static const char *const kKeys[5][4] = {{}, {"L"}, {"R", "G", "B"}, {"C", "M", "Y", "K"}, {"L", "a", "b"}};
    static const int kCount[5] = {0, 1, 3, 4, 3};
    if (v.m_model >= 1 && v.m_model <= 4) {
        const int n = kCount[v.m_model];
        for (int k = 0; k < n; ++k)
            g.setValue(QLatin1String(kKeys[v.m_model][k]), double(v.m_c[k]));
        if (v.m_c[n] != 1.0f)
            g.setValue(QStringLiteral("T"), double(v.m_c[n]));
        return;
    }
    g.setValue(QStringLiteral("Extra"), v.m_channel);
    g.setValue(QStringLiteral("L"), double(v.m_c[0]));
}

} // namespace Orvex::DataStorage
