// Threads converting through cached transforms while the profile they use is replaced: every
// conversion call sees one whole transform (the old or the new), never a half-exchanged one,
// and registry and cache stay consistent under concurrent requests.
#include "test_manager_env.h"

#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ManagerCMM_XForm.h"
#include "cmm/manager/ProcessingFactory.h"

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace Orvex::CMM;
using namespace Orvex::DataStorage;

namespace {

[[maybe_unused]] ::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new managertest::Environment);

std::vector<quint8> convert(const cProcessing::ptr_t &p, const std::vector<quint8> &rgb)
{
    std::vector<quint8> out(rgb.size());
    p->Process(rgb.data(), out.data(), int(rgb.size() / 3));
    return out;
}

} // namespace

TEST(ManagerStress, ConvertingWhileProfilesAreReplaced)
{
    cManagerCMM_Profile &m = *cManagerCMM_Profile::instance();
    const cProfile::ptr_t srgb = m.profile(QStringLiteral("*sRGB"));
    const cProfile::ptr_t a = managertest::adobeRGB(QStringLiteral("Stress A"));
    cProfile::ptr_t b(new cProfile);
    ASSERT_TRUE(b->loadFile(managertest::testdata(QStringLiteral("compact-icc/ProPhoto-v4.icc"))));
    m.registerProfile(QStringLiteral("-Stress"), a);

    std::vector<quint8> rgb(3 * 257);
    std::mt19937 rng(11);
    for (quint8 &v : rgb)
        v = quint8(rng());
    const PixelFormat rgb8(0x1C, ChannelU8), rgb16(0x1C, -2);
    auto reference = [&](const cProfile::ptr_t &p) {
        const cXForm::ptr_t x = CreateTransform(p.get(), 0x60019, srgb.get(), 0x60019, 0,
                                                cXForm::BlackPointCompensation, nullptr, 3);
        return convert(CreateXFormProcessing(x), rgb);
    };
    const std::vector<quint8> refA = reference(a), refB = reference(b);
    ASSERT_NE(refA, refB);

    // a processing made before the replacements starts: it follows them in place
    const cProcessing::ptr_t held = CreateColorProcessing(rgb8, a, rgb8, srgb);
    ASSERT_TRUE(held);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, conversions{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 3000 && !stop.load(); ++i) {
                std::vector<quint8> out;
                if (t % 2 == 0) {
                    out = convert(held, rgb);
                } else {
                    // a fresh request each time: registry and cache under the mutex
                    const cProcessing::ptr_t p = CreateColorProcessing(rgb8, m.profile(QStringLiteral("-Stress")), rgb8, srgb);
                    if (!p) {
                        ++bad;
                        continue;
                    }
                    out = convert(p, rgb);
                    // other requests meanwhile: new cache entries and lookups
                    if (i % 50 == 0)
                        CreateColorProcessing(rgb8, m.profile(QStringLiteral("-Stress")), rgb16, srgb);
                }
                if (out != refA && out != refB)
                    ++bad;
                ++conversions;
            }
        });
    int replacements = 0;
    for (; replacements < 41; ++replacements) {
        m.registerProfile(QStringLiteral("-Stress"), replacements % 2 ? a : b);
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread &w : workers)
        w.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(conversions.load(), 0);
    // replacements alternate b, a, b, ...: the 41st put b in, and the held processing follows it
    EXPECT_EQ(convert(held, rgb), refB);
    std::printf("%d conversions during %d replacements\n", conversions.load(), replacements);
}
