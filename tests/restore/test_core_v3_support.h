#pragma once

// Helpers of the ImageRestorerImpl1 and PentimoreCore_v3 tests: planes of every supported depth
// filled from a colour function, channel contents as arrays, and a message handler that keeps the
// engine's log lines instead of printing them.

#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace core_v3_test {

using namespace Orvex;
using namespace Orvex::DataStorage;

// Keeps the messages (with their categories) while capturing, drops them otherwise.
class LogLines
{
public:
    static LogLines& instance()
    {
        static LogLines l;
        return l;
    }
    void start()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lines.clear();
        m_categories.clear();
        m_capturing = true;
    }
    std::vector<std::string> stop()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_capturing = false;
        return m_lines;
    }
    // The category of the first line of the last capture that equals text; empty when none does.
    std::string categoryOf(const std::string& text)
    {
        std::lock_guard<std::mutex> g(m_mutex);
        for (std::size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i] == text)
                return m_categories[i];
        return {};
    }

private:
    LogLines() { qInstallMessageHandler(&LogLines::handler); }
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        LogLines& l = instance();
        std::lock_guard<std::mutex> g(l.m_mutex);
        if (l.m_capturing) {
            l.m_lines.push_back(text.toStdString());
            l.m_categories.push_back(context.category ? context.category : "");
        }
    }
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_categories;
    bool m_capturing = false;
};

template <typename T>
std::vector<T> channelData(const DataChannel& c)
{
    std::vector<T> v(std::size_t(c.width()) * std::size_t(c.height()));
    if (!v.empty())
        getData(c, c.rect(), v.data(), unsigned(c.width() * sizeof(T)));
    return v;
}

template <typename T>
void setChannelData(DataChannel& c, const std::vector<T>& v)
{
    if (!v.empty())
        setData(c, c.rect(), v.data(), unsigned(c.width() * sizeof(T)));
}

// A sample of 8-bit value v at the type's depth: 16-bit keeps distinct low bits, float is v / 255
// plus a small offset so that the float bits are not just the 8-bit ones.
inline std::uint16_t deep16(int v, int salt) { return std::uint16_t(v * 257 ^ (salt & 0xff)); }
inline float deepF(int v, int salt) { return float(v) / 255.0f + float(salt & 7) * 1e-5f; }

// Writes channel id of plane from the 8-bit function f(x, y) at the plane's type.
inline void fillChannel(PixelPlane& plane, ChannelId id, const std::function<int(int, int)>& f)
{
    DataChannel* c = plane.channelRW(id);
    const int w = c->width(), h = c->height();
    switch (c->type()) {
    case ChannelU8: {
        std::vector<std::uint8_t> v(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[std::size_t(y) * w + x] = std::uint8_t(f(x, y));
        setChannelData(*c, v);
        break;
    }
    case ChannelU16: {
        std::vector<std::uint16_t> v(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[std::size_t(y) * w + x] = deep16(f(x, y), x * 31 + y * 7);
        setChannelData(*c, v);
        break;
    }
    case ChannelF32: {
        std::vector<float> v(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[std::size_t(y) * w + x] = deepF(f(x, y), x * 31 + y * 7);
        setChannelData(*c, v);
        break;
    }
    default: {
        std::vector<double> v(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[std::size_t(y) * w + x] = f(x, y) / 255.0;
        setChannelData(*c, v);
        break;
    }
    }
}

// The raw bytes of every element of a channel, one vector entry per pixel.
inline std::vector<std::string> channelBytes(const DataChannel& c)
{
    const int es = c.elementSize();
    std::vector<std::uint8_t> raw(std::size_t(c.width()) * c.height() * es);
    if (!raw.empty())
        getData(c, c.rect(), raw.data(), unsigned(c.width() * es));
    std::vector<std::string> out(std::size_t(c.width()) * c.height());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].assign(reinterpret_cast<const char*>(raw.data() + i * es), std::size_t(es));
    return out;
}

// Per pixel, the concatenated bytes of the channels of mask (ascending id).
inline std::vector<std::string> pixelBytes(const PixelPlane& plane, unsigned mask)
{
    std::vector<std::string> out(std::size_t(plane.width()) * plane.height());
    for (ChannelId id = 1; id < 31; ++id) {
        if (!(mask & (1u << id)) || !plane.hasChannel(id))
            continue;
        const std::vector<std::string> c = channelBytes(*plane.channel(id));
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] += c[i];
    }
    return out;
}

} // namespace core_v3_test
