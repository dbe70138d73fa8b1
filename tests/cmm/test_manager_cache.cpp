// The transform cache: requests answered once, failures remembered, clean-up by age and use,
// and rebuilds in place when the registry replaces a profile.
#include "test_manager_env.h"

#include "cmm/manager/ManagerCMM_Profile.h"
#include "cmm/manager/ManagerCMM_XForm.h"
#include "cmm/manager/ProcessingFactory.h"

#include <QBuffer>
#include <QFile>
#include <cstdlib>
#include <lcms2.h>
#include <vector>

using namespace Orvex::CMM;
using namespace Orvex::DataStorage;

namespace {

int g_now = 1000;
int fakeNow() { return g_now; }

class CacheEnvironment : public managertest::Environment
{
public:
    void SetUp() override
    {
        managertest::Environment::SetUp();
        cManagerCMM_XForm::setTimeSource(fakeNow);
    }
    void TearDown() override
    {
        cManagerCMM_XForm::setTimeSource(nullptr);
        managertest::Environment::TearDown();
    }
};
[[maybe_unused]] ::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new CacheEnvironment);

cManagerCMM_Profile &registry() { return *cManagerCMM_Profile::instance(); }
cManagerCMM_XForm &cache() { return *registry().xformManager(); }
cProfile::ptr_t srgb() { return registry().profile(QStringLiteral("*sRGB")); }

struct XFormLog {
    XFormLog()
    {
        c = QObject::connect(&cache(), &cManagerCMM_XForm::XFormChanged,
                             [this](cXForm::ptr_t n, cXForm::ptr_t o) { seen.push_back({n, o}); });
    }
    ~XFormLog() { QObject::disconnect(c); }
    std::vector<std::pair<cXForm::ptr_t, cXForm::ptr_t>> seen;
    QMetaObject::Connection c;
};

std::vector<quint8> convert(const cProcessing::ptr_t &p, std::vector<quint8> rgb)
{
    std::vector<quint8> out(rgb.size());
    p->Process(rgb.data(), out.data(), int(rgb.size() / 3));
    return out;
}

const std::vector<quint8> kPixels = {255, 0, 0, 0, 255, 0, 20, 40, 200, 128, 128, 128, 250, 200, 10};

} // namespace

// First in the binary: the cache is empty, so counts are exact.
TEST(ManagerCache, CleanupKeepsTwentyFiveAndWhatIsInUse)
{
    EXPECT_EQ(cManagerCMM_XForm::ageOf(86340000, 60000), 120000);
    EXPECT_EQ(cManagerCMM_XForm::ageOf(1000, 601000), 600000);
    ASSERT_EQ(cache().entryCount(), 0);
    g_now = 1000;
    std::vector<cProfile::ptr_t> keep;
    cXForm::ptr_t held;
    for (int i = 0; i < 25; ++i) {
        keep.push_back(managertest::adobeRGB(QStringLiteral("Cache %1").arg(i)));
        cXForm::ptr_t x = cache().getXForm(keep.back(), 0x60019, srgb(), 0x60019);
        ASSERT_TRUE(x);
        if (i == 3)
            held = x;
    }
    // a failed build is an entry too, and is never cleaned up
    EXPECT_FALSE(cache().getXForm(srgb(), 0x80021, srgb(), 0x60019));
    ASSERT_EQ(cache().entryCount(), 26);
    g_now = 1000 + 600000;
    cache().Cleanup(); // exactly at the limit of age: nothing is old enough
    EXPECT_EQ(cache().entryCount(), 26);
    g_now = 1000 + 600001;
    cache().Cleanup();
    EXPECT_EQ(cache().entryCount(), 2); // the held transform and the failed request
    EXPECT_EQ(cache().getXForm(keep[3], 0x60019, srgb(), 0x60019), held);
    EXPECT_EQ(cache().entryCount(), 2);
}

// A batch over files that each embed a profile: every opened file brings a new profile object,
// so each of its requests is a new entry, a failed one (a code the profile cannot take) as well.
// Once the files are closed and ten minutes have passed, the batch leaves no entry behind.
TEST(ManagerCache, ABatchOverEmbeddedProfilesLeavesNoEntryBehind)
{
    QFile file(managertest::testdata(QStringLiteral("compact-icc/DisplayP3-v4.icc")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto open = [&bytes] {
        cProfile::ptr_t p(new cProfile);
        EXPECT_TRUE(p->fromMemoryBlock(bytes.constData(), bytes.size()));
        return p;
    };
    const int before = cache().entryCount();
    const int start = g_now + 1000; // the earlier entries are not old yet
    g_now = start;
    std::vector<quint8> pixels;
    for (int i = 0; i < 40; ++i) {
        const cProfile::ptr_t embedded = open();
        const cXForm::ptr_t x = cache().getXForm(embedded, 0x60019, srgb(), 0x60019);
        ASSERT_TRUE(x);
        if (i == 0)
            pixels = convert(CreateXFormProcessing(x), kPixels);
        EXPECT_FALSE(cache().getXForm(embedded, 0x80021, srgb(), 0x60019));
    }
    EXPECT_EQ(cache().entryCount(), before + 80);

    // Failed requests that can still be made stay: their profile is held, or they are recent.
    const cProfile::ptr_t stillOpen = open();
    EXPECT_FALSE(cache().getXForm(stillOpen, 0x80021, srgb(), 0x60019));
    g_now = start + 600001;
    EXPECT_FALSE(cache().getXForm(open(), 0x80021, srgb(), 0x60019));
    cache().Cleanup();
    EXPECT_LE(cache().entryCount(), before + 2);
    EXPECT_GE(cache().entryCount(), 2);
    const int kept = cache().entryCount();
    EXPECT_FALSE(cache().getXForm(stillOpen, 0x80021, srgb(), 0x60019));
    EXPECT_EQ(cache().entryCount(), kept) << "the held profile's failure is still remembered";

    // The batch's transform converted as Little CMS does with the same two profiles.
    QByteArray srgbBytes;
    {
        QBuffer b(&srgbBytes);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(srgb()->save(b));
    }
    cmsHPROFILE in = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(srgbBytes.constData(), cmsUInt32Number(srgbBytes.size()));
    ASSERT_TRUE(in && out);
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION);
    ASSERT_TRUE(t);
    std::vector<quint8> ref(kPixels.size());
    cmsDoTransform(t, kPixels.data(), ref.data(), cmsUInt32Number(kPixels.size() / 3));
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    ASSERT_EQ(pixels.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i)
        EXPECT_LE(std::abs(int(pixels[i]) - int(ref[i])), 1) << "channel " << i;
}

TEST(ManagerCache, AskedTwiceBuiltOnce)
{
    const cProfile::ptr_t adobe = registry().profile(QStringLiteral("+Test Adobe RGB"));
    const int before = cache().entryCount();
    const cXForm::ptr_t a = cache().getXForm(srgb(), 0x60019, adobe, 0x6001A);
    const cXForm::ptr_t b = cache().getXForm(srgb(), 0x60019, adobe, 0x6001A);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cache().entryCount(), before + 1);
    // the processing factory goes through the same entry
    const cProcessing::ptr_t p =
        CreateColorProcessing(PixelFormat(0x1C, ChannelU8), srgb(), PixelFormat(0x1C, ChannelU16), adobe);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->xform(), a);
    EXPECT_EQ(cache().entryCount(), before + 1);
    // an explicit intent 0 is another request than the defaulted one
    XFormOptions zero;
    zero.intent = 0;
    const cXForm::ptr_t c = cache().getXForm(srgb(), 0x60019, adobe, 0x6001A, zero);
    EXPECT_NE(c, a);
    EXPECT_EQ(cache().entryCount(), before + 2);
    // two objects of equal content are two keys
    const cXForm::ptr_t d = cache().getXForm(cProfile::createSRGB(), 0x60019, adobe, 0x6001A);
    EXPECT_NE(d, a);
    // a failed build is remembered
    const int n = cache().entryCount();
    EXPECT_FALSE(cache().getXForm(adobe, 0x80021, srgb(), 0x60019));
    EXPECT_FALSE(cache().getXForm(adobe, 0x80021, srgb(), 0x60019));
    EXPECT_EQ(cache().entryCount(), n + 1);
}

TEST(ManagerCache, ReplacedProfileRebuildsInPlace)
{
    cManagerCMM_Profile &m = registry();
    const cProfile::ptr_t first = managertest::adobeRGB(QStringLiteral("Work"));
    m.registerProfile(QStringLiteral("-Work"), first);
    const cProcessing::ptr_t p =
        CreateColorProcessing(PixelFormat(0x1C, ChannelU8), first, PixelFormat(0x1C, ChannelU8), srgb());
    ASSERT_TRUE(p);
    const cXForm::ptr_t x = p->xform();
    const std::vector<quint8> before = convert(p, kPixels);

    // same class and colour space: the cached object takes the new content
    const cProfile::ptr_t second = m.profile(QStringLiteral(":") + [] {
        cProfile q;
        q.loadFile(managertest::testdata(QStringLiteral("compact-icc/DisplayP3-v4.icc")));
        return q.description();
    }());
    ASSERT_TRUE(second);
    XFormLog log;
    m.registerProfile(QStringLiteral("-Work"), second);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].first, x);
    EXPECT_EQ(log.seen[0].second, x);
    const std::vector<quint8> after = convert(p, kPixels);
    EXPECT_NE(after, before);
    const cXForm::ptr_t fresh = CreateTransform(second.get(), 0x60019, srgb().get(), 0x60019, 0,
                                                cXForm::BlackPointCompensation, nullptr, 3);
    EXPECT_EQ(after, convert(CreateXFormProcessing(fresh), kPixels));
    // the entry now answers requests with the new profile
    EXPECT_EQ(cache().getXForm(second, 0x60019, srgb(), 0x60019), x);

    // another colour space: the entry is emptied, holders keep the content they have
    log.seen.clear();
    m.registerProfile(QStringLiteral("-Work"), m.profile(QStringLiteral("*Gray_2.2")));
    bool emptied = false;
    for (const auto &s : log.seen)
        emptied = emptied || (!s.first && s.second == x);
    EXPECT_TRUE(emptied);
    EXPECT_EQ(convert(p, kPixels), after);
}

// Last: empties the whole cache.
TEST(ManagerCache, EmptyReplacementEmptiesEveryEntry)
{
    const cProfile::ptr_t adobe = registry().profile(QStringLiteral("+Test Adobe RGB"));
    ASSERT_TRUE(cache().getXForm(srgb(), 0x60019, adobe, 0x6001A));
    ASSERT_TRUE(cache().getXForm(adobe, 0x60019, srgb(), 0x60019));
    const int n = cache().entryCount();
    ASSERT_GT(n, 0);
    XFormLog log;
    cache().ProfileChanged(nullptr, srgb());
    EXPECT_EQ(int(log.seen.size()), n);
    for (const auto &s : log.seen)
        EXPECT_FALSE(s.first);
    EXPECT_FALSE(cache().getXForm(srgb(), 0x60019, registry().profile(QStringLiteral("+Test Adobe RGB")), 0x6001A));
}

// A receiver of XFormChanged that asks for a transform while the cache is over its limit: the
// clean-up that request runs must not pull entries from under the replacement still walking them.
TEST(ManagerCache, RequestsFromXFormChangedDuringAReplacement)
{
    g_now = 1000;
    const cProfile::ptr_t replaced = managertest::adobeRGB(QStringLiteral("Replaced"));
    constexpr int kLone = 30;
    for (int i = 0; i < kLone; ++i) // each input profile is held by its entry alone
        ASSERT_TRUE(cache().getXForm(managertest::adobeRGB(QStringLiteral("Lone %1").arg(i)), 0x60019, replaced, 0x60019));
    ASSERT_GT(cache().entryCount(), 25);
    g_now = 1000 + 700000; // every lone entry is old enough to go
    std::vector<cProfile::ptr_t> asked;
    int seen = 0;
    const QMetaObject::Connection c =
        QObject::connect(&cache(), &cManagerCMM_XForm::XFormChanged, [&](cXForm::ptr_t, cXForm::ptr_t) {
            ++seen;
            asked.push_back(managertest::adobeRGB(QStringLiteral("Asked %1").arg(seen)));
            EXPECT_TRUE(cache().getXForm(asked.back(), 0x60019, srgb(), 0x60019));
        });
    // another colour space: each lone entry is emptied, one signal each
    cache().ProfileChanged(registry().profile(QStringLiteral("*Gray_2.2")), replaced);
    QObject::disconnect(c);
    EXPECT_EQ(seen, kLone);
    // the emptied lone entries are gone (nobody can ask for them again); what was asked stays
    const int count = cache().entryCount();
    for (const cProfile::ptr_t &p : asked)
        EXPECT_TRUE(cache().getXForm(p, 0x60019, srgb(), 0x60019));
    EXPECT_EQ(cache().entryCount(), count);
    EXPECT_LE(count, int(asked.size()) + 25);
}
