// Embedded profiles cut short (APP2 or iCCP data that ended early): every test profile cut at
// each of its tag ends, a byte before and after them and inside the directory, loads exactly the
// tags that lie before the cut (the tag table and Little CMS agree on which) when those meet its
// class's needs and is refused with the structure message otherwise; a cut profile that loads
// transforms colours as the intact one does.
#include "LcmsOracle.h"
#include "profile_cut_support.h"

#include "cmm/engine/ColorFormat.h"
#include "cmm/engine/Processing.h"
#include "cmm/engine/Signatures.h"
#include "cmm/engine/XForm.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <set>

using namespace Orvex::CMM;

namespace {

QStringList intactProfiles()
{
    QStringList files;
    QDirIterator it(cmmtest::testdataIcc(""), {"*.icc", "*.icm", "*.ICC", "*.ICM"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!QFileInfo(f).fileName().startsWith("bad-"))
            files << f;
    }
    files.sort();
    return files;
}

std::set<quint32> lcmsTags(const QByteArray &bytes)
{
    std::set<quint32> s;
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (!h)
        return s;
    for (cmsInt32Number i = 0; i < cmsGetTagCount(h); ++i)
        s.insert(quint32(cmsGetTagSignature(h, cmsUInt32Number(i))));
    cmsCloseProfile(h);
    return s;
}

// Every colour of a 5 x 5 x 5 grid (or a 17-step ramp for grey) through the profile into Lab.
std::vector<quint16> toLab(const cProfile::ptr_t &p)
{
    const bool grey = p->colorSpace() == sig("GRAY");
    std::vector<quint8> in;
    if (grey) {
        for (int i = 0; i <= 16; ++i)
            in.push_back(quint8(std::min(255, i * 16)));
    } else {
        for (int r = 0; r < 5; ++r)
            for (int g = 0; g < 5; ++g)
                for (int b = 0; b < 5; ++b)
                    in.insert(in.end(), {quint8(r * 63), quint8(g * 63), quint8(b * 63)});
    }
    const int channels = grey ? 1 : 3;
    const size_t pixels = in.size() / size_t(channels);
    const sxyY d50 = XYZ2xyY(kD50);
    cProfile::ptr_t lab = cProfile::createLab(&d50);
    cXForm::ptr_t xf = CreateTransform(
        p.get(), cColorFormat::make(grey ? cColorFormat::SpaceGray : cColorFormat::SpaceRGB, channels, 0, cColorFormat::Byte),
        lab.get(), cColorFormat::make(cColorFormat::SpaceLab, 3, 0, cColorFormat::Word), 0, 0);
    if (!xf || !xf->isValid())
        return {};
    std::vector<quint16> out(pixels * 3);
    cInternalProcessing(xf).Process(in.data(), out.data(), unsigned(pixels));
    return out;
}

} // namespace

TEST(CmmProfileCut, CutBlocksKeepTheTagsBeforeTheCut)
{
    QLoggingCategory::setFilterRules(QStringLiteral("lib.cmm.warning=false"));
    int loaded = 0, refused = 0, files = 0, transforms = 0;
    for (const QString &path : intactProfiles()) {
        const QByteArray full = cmmtest::readAll(path);
        cProfile::ptr_t intact(new cProfile);
        if (!intact->fromMemoryBlock(full.constData(), full.size()))
            continue;  // profiles the reader refuses whole are another test's business
        ++files;
        const std::vector<cmmtest::TagEntry> table = cmmtest::tagTable(full);
        std::set<qint64> cuts = {128, 131, 132 + 6, 132 + 12 * qint64(table.size()) - 1,
                                 132 + 12 * qint64(table.size()), full.size() / 3, full.size() / 2, full.size() - 1};
        for (const cmmtest::TagEntry &e : table) {
            const qint64 end = qint64(e.offset) + e.size;
            cuts.insert({end - 1, end, end + 1, qint64(e.offset)});
        }
        const std::vector<quint16> intactLab = toLab(intact);
        for (qint64 cut : cuts) {
            if (cut <= 0 || cut >= full.size())
                continue;
            SCOPED_TRACE(QFileInfo(path).fileName().toStdString() + " cut at " + std::to_string(cut));
            const QByteArray bytes = full.left(int(cut));
            cProfile::ptr_t p(new cProfile);
            const bool ok = p->fromMemoryBlock(bytes.constData(), bytes.size());
            ASSERT_EQ(ok, cmmtest::cutMustLoad(full, cut));
            if (!ok) {
                ++refused;
                continue;
            }
            ++loaded;
            std::set<quint32> ours;
            for (const auto &tag : p->tags())
                ours.insert(tag.first);
            EXPECT_EQ(ours, cmmtest::tagsBefore(full, cut));
            EXPECT_EQ(ours, lcmsTags(bytes));
            // the header still describes the profile
            EXPECT_EQ(p->deviceClass(), intact->deviceClass());
            EXPECT_EQ(p->colorSpace(), intact->colorSpace());
            if (!intactLab.empty() && p->deviceClass() != sig("prtr")) {
                EXPECT_EQ(toLab(p), intactLab);
                ++transforms;
            }
        }
    }
    EXPECT_GT(files, 40);
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 100);
    EXPECT_GT(transforms, 50);
}

TEST(CmmProfileCut, SizeFieldsBeyondTheDataReadOnlyTheData)
{
    // a size field of 4 GB over an intact block: nothing past the data is read, every tag is there
    QByteArray b = cmmtest::readAll(QStringLiteral("/usr/share/color/icc/sRGB.icc"));
    ASSERT_FALSE(b.isEmpty());
    const size_t tags = cmmtest::tagTable(b).size();
    for (int i = 0; i < 4; ++i)
        b[i] = char(0xFF);
    cProfile p;
    ASSERT_TRUE(p.fromMemoryBlock(b.constData(), b.size()));
    EXPECT_EQ(p.tags().size(), tags);
    // the same block cut inside its last TRC: refused, whatever the size field says
    cProfile q;
    EXPECT_FALSE(q.fromMemoryBlock(b.constData(), 6852 - 100));
}
