#pragma once
// ColorExchange: the one colour value of the system, passed by value between widgets, tools,
// panels, layers and settings: a colour model (0 one named channel, 1 Gray, 2 RGB, 3 CMYK,
// 4 Lab, 5 indexed), the channel id of a model-0 value, an optional profile (none stands for the
// working profile of the model) and five float components 0..1 laid out like the model's layout
// with alpha (Lab: L/100 and the encoded a, b; the opacity after the colour). It converts itself
// into a pixel of any layout and profile through CreateColorProcessing. Copies share the profile
// by reference count; a value is used by one thread at a time.
#include "cmm/engine/Profile.h"
#include "cmm/manager/XFormOptions.h"
#include "storage/PixelFormat.h"

#include <QColor>
#include <QMetaType>

namespace Orvex {
class SettingsGroupRO;
}

namespace Orvex::DataStorage {

class ColorExchange
{
public:
    explicit ColorExchange(int model = 0);
    ColorExchange(const QColor &color);
    // L in 0..100, a and b in −128..128.
    ColorExchange(float L, float a, float b);
    // One pixel of `format` (none: components 0, 0, 0, 1, 0).
    ColorExchange(const PixelFormat &format, CMM::cProfile::ptr_t profile, const void *samples);
    ColorExchange(const ColorExchange &other);
    ColorExchange &operator=(const ColorExchange &other);
    ColorExchange &operator=(const QColor &color);
    ~ColorExchange();
    void swap(ColorExchange &other) noexcept;

    int colorModel() const { return m_model; }
    int channelId() const { return m_channel; }
    const CMM::cProfile::ptr_t &profile() const { return m_profile; }
    float component(int k) const { return m_c[k]; }
    void setComponent(int k, float v) { m_c[k] = v; }

    PixelFormat toChannelFormat() const;
    void convertTo(const PixelFormat &format, CMM::cProfile::ptr_t profile, void *destination,
                   XFormOptions options = XFormOptions()) const;
    void convertLike(ColorExchange &other) const;
    QColor toQColor(CMM::cProfile::ptr_t displayProfile = CMM::cProfile::ptr_t()) const;
    bool sameAs(const ColorExchange &other, bool ignoreOpacity) const;

    static ColorExchange readSettings(const SettingsGroupRO &group, const QString &name,
                                      const ColorExchange &defaultValue);
    static void writeSettings(const SettingsGroupRO &group, const QString &name, const ColorExchange &value);

    // Model of a channel layout's colour ids (any non-empty subset of R, G, B counts as RGB).
    static int modelOfLayout(quint32 channelMask);

private:
    qint32 m_model = 0;
    qint32 m_channel = 0;
    CMM::cProfile::ptr_t m_profile;
    float m_c[5] = {0, 0, 0, 1, 0};
};

} // namespace Orvex::DataStorage

Q_DECLARE_METATYPE(Orvex::DataStorage::ColorExchange)
