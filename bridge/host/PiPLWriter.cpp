#include "bridge/host/PiPLWriter.h"

#include "bridge/hostapi/FilterHostApi.h"

#include <cstring>
#include <string>

namespace Orvex {
namespace Thunk {

using HostApi::fourCC;

namespace {

constexpr const char* kTerminologyGuid = "5b3e9f0c-7a41-4d2e-b8c6-1f0a9d47e263";
constexpr const char* kEnableExpression =
    "true || in (PSHOP_ImageMode, RGBMode, LabMode, GrayScaleMode, CMYKMode, RGB48Mode, Gray16Mode, "
    "Lab48Mode,CMYK64Mode) || (PSHOP_ImageMode == MultichannelMode && PSHOP_NumTargetChannels == 1)";

class Writer
{
public:
    template <class T>
    void put(std::vector<uint8_t>& out, T v)
    {
        const size_t at = out.size();
        out.resize(at + sizeof v);
        std::memcpy(out.data() + at, &v, sizeof v);
    }

    void property(uint32_t key, std::vector<uint8_t> data)
    {
        while (data.size() % 4)
            data.push_back(0);
        put(m_body, fourCC('8', 'B', 'I', 'M'));
        put(m_body, key);
        put(m_body, int32_t(0));
        put(m_body, int32_t(data.size()));
        m_body.insert(m_body.end(), data.begin(), data.end());
        ++m_count;
    }

    std::vector<uint8_t> finish()
    {
        std::vector<uint8_t> out;
        put(out, int16_t(1));
        put(out, int32_t(0));
        put(out, int32_t(m_count));
        out.insert(out.end(), m_body.begin(), m_body.end());
        return out;
    }

private:
    std::vector<uint8_t> m_body;
    int m_count = 0;
};

std::vector<uint8_t> code(uint32_t c)
{
    std::vector<uint8_t> v(4);
    std::memcpy(v.data(), &c, 4);
    return v;
}

std::vector<uint8_t> counted(const std::string& text)
{
    std::vector<uint8_t> v(text.size() + 1);
    v[0] = uint8_t(text.size());
    std::memcpy(v.data() + 1, text.data(), text.size());
    return v;
}

std::vector<uint8_t> zeroEnded(const std::string& text)
{
    std::vector<uint8_t> v(text.begin(), text.end());
    v.push_back(0);
    return v;
}

std::vector<uint8_t> terminology()
{
    Writer w;
    std::vector<uint8_t> v;
    w.put(v, int32_t(0));
    w.put(v, fourCC('o', 'r', 'v', 'P'));
    w.put(v, fourCC('p', 'e', 'n', 'O'));
    w.put(v, int16_t(16000));
    const std::vector<uint8_t> guid = zeroEnded(kTerminologyGuid);
    v.insert(v.end(), guid.begin(), guid.end());
    v.resize(56, 0);
    return v;
}

}  // namespace

std::vector<uint8_t> buildPiPL()
{
    Writer w;
    w.property(fourCC('k', 'i', 'n', 'd'), code(fourCC('8', 'B', 'F', 'M')));
    w.property(fourCC('n', 'a', 'm', 'e'), counted("Pentimore AI"));
    w.property(fourCC('c', 'a', 't', 'g'), counted("ORVEX"));
    std::vector<uint8_t> version(4);
    const int32_t v = 0x40000;
    std::memcpy(version.data(), &v, 4);
    w.property(fourCC('v', 'e', 'r', 's'), version);
    w.property(fourCC('8', '6', '6', '4'), zeroEnded("ENTRYPOINT"));
    w.property(fourCC('m', 'o', 'd', 'e'), {0x58, 0x40});
    w.property(fourCC('h', 's', 't', 'm'), terminology());
    w.property(fourCC('e', 'n', 'b', 'l'), zeroEnded(kEnableExpression));
    w.property(fourCC('f', 'l', 'l', 'y'), {0x80, 0, 0, 0});
    std::vector<uint8_t> cases;
    for (int i = 0; i < 7; ++i)
        cases.insert(cases.end(), {1, 1, 0x0E, 0});
    w.property(fourCC('f', 'i', 'c', 'i'), cases);
    return w.finish();
}

}  // namespace Thunk
}  // namespace Orvex
