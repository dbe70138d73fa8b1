// Reading and writing of ICC profiles: every shipped and test profile loads, names itself and
// round-trips to identical bytes; version 4 profile IDs are the MD5 of ICC.1; damaged profiles
// are refused without reading outside their data.
#include "LcmsOracle.h"
#include "profile_cut_support.h"

#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"

#include <QBuffer>
#include <QDataStream>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <functional>
#include <random>

using namespace Orvex::CMM;

namespace {

using cmmtest::allProfiles;

// ASSERT macros need a void function, so a failed save is recorded with EXPECT, which marks the
// test failed, and the bytes written so far are still returned.
QByteArray saved(const cProfile &p)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    EXPECT_TRUE(p.save(buffer));
    return bytes;
}

// Null stands for a refused block, so tests can check the pointer as a yes or no.
cProfile::ptr_t fromBytes(const QByteArray &b)
{
    cProfile::ptr_t p(new cProfile);
    if (!p->fromMemoryBlock(b.constData(), b.size()))
        return {};
    return p;
}

// ICC numbers are big-endian. Each byte goes through quint8 first because a signed char such as
// 0xFF would otherwise widen to 0xFFFFFFFF and spoil the higher bytes. The bytes at to at + 3 must
// exist.
quint32 be32(const QByteArray &b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8)
        | quint32(quint8(b[at + 3]));
}
// Overwrites four existing bytes with the highest first, by shifts of 24, 16, 8 and 0. The array
// must already reach at + 3.
void putBe32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

// Taking the array by value lets the fields be zeroed while the caller's profile stays as it was.
QByteArray md5Icc(QByteArray b)
{
    // ICC.1 profile ID: MD5 over the profile with flags, intent and the ID itself zeroed
    for (int i = 44; i < 48; ++i)
        b[i] = 0;
    for (int i = 64; i < 68; ++i)
        b[i] = 0;
    // Bytes 84 to 99 are the ID field. A hash cannot cover itself, so with this field zeroed the
    // ID can be recomputed from a profile that already carries one.
    for (int i = 84; i < 100; ++i)
        b[i] = 0;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(b.constData(), size_t(b.size()), out, &len, EVP_md5(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(out), int(len));
}

// The second opinion on a profile that cProfile refuses: true if Little CMS opens it and can parse
// all its tags.
bool lcmsReadsEveryTag(const QString &path)
{
    const QByteArray b = cmmtest::readAll(path);
    cmsHPROFILE h = cmsOpenProfileFromMem(b.constData(), cmsUInt32Number(b.size()));
    if (!h)
        return false;
    bool all = true;
    // The && stops further cmsReadTag calls after the first null. The tag data belongs to the
    // handle, so nothing is freed here except by closing the profile.
    for (cmsInt32Number i = 0; i < cmsGetTagCount(h); ++i)
        all = all && cmsReadTag(h, cmsGetTagSignature(h, cmsUInt32Number(i))) != nullptr;
    cmsCloseProfile(h);
    return all;
}

TEST(CmmProfileIO, EveryProfileLoadsNamesItselfAndRoundTrips)
{
    const QStringList files = allProfiles();
    ASSERT_GT(files.size(), 40);
    int good = 0;
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        // The file name decides which rules apply: a "bad-" file may be refused without further
        // checks, while a refusal of any other file must be confirmed by Little CMS.
        const bool damaged = QFileInfo(path).fileName().startsWith("bad-");
        cProfile::ptr_t p(new cProfile);
        const bool ok = p->loadFile(path);
        if (damaged) {
            // a damaged block is refused, unless it only claims more bytes than it holds and
            // everything its class needs is inside: then it loads with the tags it holds
            const QByteArray b = cmmtest::readAll(path);
            if (ok) {
                // Bytes 0 to 3 hold the size the header claims. A damaged file that loads must
                // claim more than the file really has.
                EXPECT_GT(qint64(be32(b, 0)), qint64(b.size()));
                EXPECT_TRUE(cmmtest::cutMustLoad(b, b.size()));
                EXPECT_EQ(p->tags().size(), cmmtest::tagsBefore(b, b.size()).size());
            }
            continue;
        }
        if (!ok) {
            // only a profile that the independent reader cannot fully parse either may be refused
            EXPECT_FALSE(lcmsReadsEveryTag(path)) << "refused although every tag is readable";
            std::printf("[cmm-profiles] refused damaged profile %s\n", qPrintable(path));
            continue;
        }
        ++good;
        EXPECT_FALSE(p->description().isEmpty());

        const QByteArray first = saved(*p);
        // 132 bytes are the 128-byte header plus the tag count, which the reads below rely on.
        ASSERT_GE(first.size(), 132);
        EXPECT_EQ(be32(first, 0), quint32(first.size()));
        const quint32 count = be32(first, 128);
        // Directory entries are 12 bytes from 132 on: signature, offset, size. The offset of entry
        // 2 is therefore at 132 + 24 + 4 = 160, and it must be a multiple of 4.
        for (quint32 i = 0; i < count; ++i)
            EXPECT_EQ(be32(first, int(132 + 12 * i + 4)) % 4, 0u) << "tag " << i << " not aligned";

        cProfile::ptr_t again = fromBytes(first);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->description(), p->description());
        // The second save is compared with the first save and not with the file, so the writer may
        // lay out tags differently from the file but must be stable on its own output.
        const QByteArray second = saved(*again);
        EXPECT_TRUE(first == second) << "save-load-save differs";

        // The major version is in the top byte, so 0x04200000 takes the first branch. Older
        // profiles must have zeros where version 4 keeps the ID.
        if (p->version() >= 0x04000000u) {
            EXPECT_EQ(first.mid(84, 16), md5Icc(first));
            EXPECT_EQ(again->profileID(), first.mid(84, 16));
        } else {
            EXPECT_EQ(first.mid(84, 16), QByteArray(16, '\0'));
        }

        // an independent reader accepts what was written and finds the same name text
        cmsHPROFILE h = cmsOpenProfileFromMem(first.constData(), cmsUInt32Number(first.size()));
        ASSERT_TRUE(h) << "lcms refuses the written profile";
        if (const QString *desc = p->findText(sig("desc"))) {
            wchar_t buf[512] = {};
            cmsGetProfileInfo(h, cmsInfoDescription, "en", "US", buf, 512);
            EXPECT_EQ(QString::fromWCharArray(buf), *desc);
        }
        cmsCloseProfile(h);
    }
    EXPECT_GT(good, 40);
}

TEST(CmmProfileIO, OriginalVersion4IdsAreReadAndRecomputedOnSave)
{
    const QByteArray raw = cmmtest::readAll(cmmtest::testdataIcc("compact-icc/sRGB-v4.icc"));
    cProfile::ptr_t p = fromBytes(raw);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->profileID(), raw.mid(84, 16));
    // The written ID is checked against the hash of the written bytes, not against the ID read
    // from the file, since it has to match the new layout.
    const QByteArray out = saved(*p);
    EXPECT_EQ(out.mid(84, 16), md5Icc(out));
}

// A valid small profile to damage in the tests below.
QByteArray sample() { return cmmtest::readAll(QStringLiteral("/usr/share/color/icc/sRGB.icc")); }

struct Damage {
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and must work
    // from the bytes alone.
    void (*apply)(QByteArray &b);
};

// The array reference accepts just four-character literals, checked at compile time. Returns the
// directory position, the first one if a signature occurs twice, or -1 if it is absent.
int tagIndex(const QByteArray &b, const char (&s)[5])
{
    const quint32 n = be32(b, 128);
    for (quint32 i = 0; i < n; ++i)
        if (be32(b, int(132 + 12 * i)) == sig(s))
            return int(i);
    return -1;
}
// The offset counts from the start of the profile, so it can index the array directly. The index
// must be a valid entry.
int tagOffset(const QByteArray &b, int i) { return int(be32(b, 132 + 12 * i + 4)); }

// Each case edits a fresh copy of the sample. Offset 0 is the size field, 36 the magic and 128 the
// tag count; the first directory entry starts at 132, with its data offset at 136 and its size at
// 140.
const Damage kDamages[] = {
    {"truncated header", [](QByteArray &b) { b.truncate(100); }},
    {"truncated tags", [](QByteArray &b) { b.truncate(b.size() / 2); }},
    {"size field below 128", [](QByteArray &b) { putBe32(b, 0, 64); }},
    {"wrong magic", [](QByteArray &b) { putBe32(b, 36, sig("abcd")); }},
    {"absurd tag count", [](QByteArray &b) { putBe32(b, 128, 0x7FFFFFFFu); }},
    {"negative tag count", [](QByteArray &b) { putBe32(b, 128, 0x80000000u); }},
    {"tag count of a 4 GB size field",
     [](QByteArray &b) {
         // a directory of 4 GB that the size field allows but the data does not hold
         putBe32(b, 0, 0xFFFFFFFFu);
         // This gives 357913930 entries, whose directory would end at byte 4294967292, just inside
         // the claimed 4294967295. A check against the size field passes, so the real data length
         // has to decide.
         putBe32(b, 128, (0xFFFFFFFFu - 132) / 12);
     }},
    {"no tags", [](QByteArray &b) { putBe32(b, 128, 0); }},
    {"tag offset past the end", [](QByteArray &b) { putBe32(b, 132 + 4, quint32(b.size()) + 1000); }},
    {"tag reaching past the end", [](QByteArray &b) { putBe32(b, 132 + 8, 0xFFFFFFF0u); }},
    {"tag offset inside the header", [](QByteArray &b) { putBe32(b, 132 + 4, 16); }},
    {"tag of size 0", [](QByteArray &b) { putBe32(b, 132 + 8, 0); }},
    {"tag moved into another tag's data",
     [](QByteArray &b) {
         // the second tag starts 4 bytes into the first one, where no type signature stands
         putBe32(b, 132 + 12 + 4, be32(b, 132 + 4) + 4);
     }},
    {"tag overlapping the tag directory", [](QByteArray &b) { putBe32(b, 132 + 4, 132); }},
    {"curve type in an XYZ tag",
     [](QByteArray &b) {
         const int i = tagIndex(b, "rXYZ");
         // The first four bytes of a tag's data name its type. The directory still says rXYZ, so
         // signature and type now disagree.
         putBe32(b, tagOffset(b, i), sig("curv"));
     }},
    {"absurd curve count",
     [](QByteArray &b) {
         const int i = tagIndex(b, "rTRC");
         // The entry count follows the type and four reserved bytes. At two bytes per entry, 60000
         // entries would need 12 + 120000 bytes.
         putBe32(b, tagOffset(b, i) + 8, 60000);
     }},
    {"curve count of 65536",
     [](QByteArray &b) {
         const int i = tagIndex(b, "gTRC");
         // 65536 is the first count that does not fit in 16 bits; narrowed to that width it would
         // become 0 and look like an empty curve.
         putBe32(b, tagOffset(b, i) + 8, 65536);
     }},
    {"zero tag type",
     [](QByteArray &b) {
         const int i = tagIndex(b, "wtpt");
         putBe32(b, tagOffset(b, i), 0);
     }},
    {"desc count beyond the tag",
     [](QByteArray &b) {
         const int i = tagIndex(b, "desc");
         putBe32(b, tagOffset(b, i) + 8, 100000);
     }},
};

// The empty fixture exists to carry the Damage parameter into TEST_P.
class CmmDamagedProfile : public ::testing::TestWithParam<Damage>
{
};

TEST_P(CmmDamagedProfile, IsRefused)
{
    QByteArray b = sample();
    ASSERT_FALSE(b.isEmpty());
    // Loading the untouched sample first ties the refusal below to the damage and not to a sample
    // that would fail anyway.
    ASSERT_TRUE(fromBytes(b)) << "the undamaged sample must load";
    GetParam().apply(b);
    EXPECT_FALSE(fromBytes(b)) << GetParam().name;
}

// Test names may not contain spaces, as the case names do, so the index is used and the readable
// name appears in the failure message. A case inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, CmmDamagedProfile, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage> &i) { return "damage" + std::to_string(i.index); });

TEST(CmmProfileIO, EveryTruncationAndRandomDamageIsSurvived)
{
    for (const QString &name : {QStringLiteral("/usr/share/color/icc/sRGB.icc"),
                                cmmtest::testdataIcc("made/lab-identity-lcms-v4.icc"),
                                cmmtest::testdataIcc("compact-icc/CGATS001Compat-v2-micro.icc")}) {
        const QByteArray b = cmmtest::readAll(name);
        ASSERT_FALSE(b.isEmpty());
        // Starts with an empty block. Because 7 shares no factor with 4 or 12, the cuts fall at
        // all positions within a word and within a directory entry.
        for (int n = 0; n < b.size(); n += 7)
            EXPECT_EQ(bool(fromBytes(b.left(n))), cmmtest::cutMustLoad(b, n)) << name.toStdString() << " cut at " << n;
        // The fixed seed repeats the same damage on each run, so a failure can be reproduced.
        std::mt19937 rng(7);
        for (int k = 0; k < 400; ++k) {
            QByteArray d = b;
            for (int j = 0; j < 4; ++j)
                d[int(rng() % quint32(d.size()))] = char(rng());
            cProfile::ptr_t p = fromBytes(d); // must not crash; either result is acceptable
            // Profiles that survive the damage are also written, so the writer meets odd values
            // too, and saved() expects that write to succeed.
            if (p)
                saved(*p);
        }
    }
}

TEST(CmmProfileIO, MissingPointsDefaultAndDuplicateTagsKeepTheLast)
{
    // A profile without tags still answers with a D50 white point and a black of zero.
    cProfile p;
    EXPECT_FLOAT_EQ(p.mediaWhite().X, 0.9642f);
    EXPECT_FLOAT_EQ(p.mediaBlack().Y, 0.0f);

    QByteArray b = sample();
    // make the 'dmdd' entry a second 'desc' entry: the later one wins
    const int dmdd = tagIndex(b, "dmdd"), desc = tagIndex(b, "desc");
    ASSERT_GE(dmdd, 0);
    ASSERT_LT(desc, dmdd);
    // Just the signature changes; offset and size still lead to the dmdd text, which is why the
    // result is compared with the original's dmdd.
    putBe32(b, 132 + 12 * dmdd, sig("desc"));
    cProfile::ptr_t orig = fromBytes(sample());
    cProfile::ptr_t q = fromBytes(b);
    ASSERT_TRUE(q && orig);
    EXPECT_EQ(*q->findText(sig("desc")), *orig->findText(sig("dmdd")));
}

TEST(CmmProfileIO, DescriptionRules)
{
    struct Row {
        const char *desc, *dmnd, *dmdd, *expected;
    } rows[] = {
        {"Studio", "Maker", nullptr, "Maker - Studio"},
        {"Maker Studio", "maker", nullptr, "Maker Studio"},
        {"Copyright 2000", nullptr, "Model", "Model"},
        {"COPYRIGHT free", nullptr, nullptr, "COPYRIGHT free"},
        {"Studio", "http://maker", nullptr, "Studio"},
        {nullptr, "Maker", "Screen", "Screen - Maker"},
        {nullptr, "Maker", "Maker Screen", "Maker Screen"},
    };
    for (const Row &r : rows) {
        cProfile p;
        if (r.desc)
            p.setText(sig("desc"), r.desc);
        if (r.dmnd)
            p.setText(sig("dmnd"), r.dmnd);
        if (r.dmdd)
            p.setText(sig("dmdd"), r.dmdd);
        EXPECT_EQ(p.description(), QString(r.expected));
    }
}

// Writes a one-tag profile around raw tag bytes and reads it back.
cProfile::ptr_t withTag(const char (&signature)[5], const QByteArray &tag, quint32 version = 0x02100000)
{
    // Fields not set below stay zero. Those set are the version at 8, class at 12, colour space at
    // 16, connection space at 20 and magic at 36.
    QByteArray b(128, '\0');
    putBe32(b, 8, version);
    putBe32(b, 12, sig("mntr"));
    putBe32(b, 16, sig("RGB "));
    putBe32(b, 20, sig("XYZ "));
    putBe32(b, 36, sig("acsp"));
    // Four bytes of count and one 12-byte entry, so the tag data begins at 128 + 16 = 144, the
    // offset written below.
    QByteArray dir(16, '\0');
    putBe32(dir, 0, 1);
    putBe32(dir, 4, sig(signature));
    putBe32(dir, 8, 144);
    putBe32(dir, 12, quint32(tag.size()));
    b += dir;
    b += tag;
    // The size goes in last, when directory and tag have been appended.
    putBe32(b, 0, quint32(b.size()));
    return fromBytes(b);
}

QByteArray be(std::initializer_list<quint32> words)
{
    QByteArray b;
    for (quint32 w : words) {
        QByteArray x(4, '\0');
        putBe32(x, 0, w);
        b += x;
    }
    return b;
}

// recordSize is just the value claimed in the header; the records themselves are 12 bytes whatever
// it says, so passing 16 makes a tag that contradicts itself.
QByteArray mluc(std::initializer_list<std::pair<const char *, QString>> records, quint32 recordSize = 12)
{
    QByteArray head = be({sig("mluc"), 0, quint32(records.size()), recordSize});
    QByteArray table, strings;
    // String offsets count from the start of the tag, past the 16-byte header and all records.
    // With three records the base is 52, so "Deutsch" (14 bytes) is at 52 and the next string at
    // 66.
    const int base = 16 + int(records.size()) * 12;
    for (const auto &[lc, text] : records) {
        QByteArray r(12, '\0');
        r[0] = lc[0], r[1] = lc[1], r[2] = lc[2], r[3] = lc[3];
        // The length is in bytes, two for each UTF-16 unit.
        putBe32(r, 4, quint32(text.size() * 2));
        // Must be computed before this record's text is appended, while strings.size() still marks
        // where it will start.
        putBe32(r, 8, quint32(base + strings.size()));
        table += r;
        for (QChar c : text) {
            strings += char(c.unicode() >> 8);
            strings += char(c.unicode() & 0xFF);
        }
    }
    return head + table + strings;
}

// A header and a directory of n entries, each entry's range given by at(i), over data bytes.
QByteArray directoryOver(int n, const QByteArray &data, const std::function<std::pair<int, int>(int)> &at)
{
    QByteArray b = sample().left(128);
    b += be({quint32(n)});
    const int dataStart = 132 + 12 * n;
    for (int i = 0; i < n; ++i) {
        const auto [offset, size] = at(i);
        // Consecutive signatures keep the entries distinct, since a repeated one would replace the
        // earlier tag. The offsets from at(i) are relative to the data and are shifted past the
        // directory here.
        b += be({0x41000000u + quint32(i), quint32(dataStart + offset), quint32(size)});
    }
    b += data;
    putBe32(b, 0, quint32(b.size()));
    return b;
}

TEST(CmmProfileIO, OverlappingTagsCannotMultiplyTheData)
{
    // 8 + 4088 makes 4096 bytes of data.
    QByteArray data = be({sig("meas"), 0}) + QByteArray(4088, '\x5a');
    // shared ranges (links) are read as one: every entry holds the same bytes
    cProfile::ptr_t p = fromBytes(directoryOver(64, data, [&](int) { return std::make_pair(0, int(data.size())); }));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->tags().size(), 64u);
    QByteArray out = saved(*p);
    EXPECT_EQ(out.mid(int(be32(out, 132 + 12 * 63 + 4)), data.size()), data);

    // ranges that differ by a few bytes each would copy the data once per entry: refused
    p = fromBytes(directoryOver(64, data, [&](int i) { return std::make_pair(4 * i, int(data.size()) - 4 * i); }));
    // Each range ends exactly at the end of the data, so each is in bounds by itself, yet together
    // the 64 ranges cover 254080 bytes of a 4096-byte block.
    EXPECT_FALSE(p);
}

TEST(CmmProfileIO, TextTagsPickEnglishAndCheckTheirCounts)
{
    auto p = withTag("desc", mluc({{"deDE", "Deutsch"}, {"enGB", "British"}, {"enUS", "American"}}), 0x04200000);
    ASSERT_TRUE(p);
    // American English wins although it is the last record and British English comes before it.
    EXPECT_EQ(*p->findText(sig("desc")), "American");
    p = withTag("desc", mluc({{"frFR", "Français"}}), 0x04200000);
    ASSERT_TRUE(p);
    // Without an English record the text that is there is used.
    EXPECT_EQ(*p->findText(sig("desc")), QString::fromUtf8("Français"));
    p = withTag("desc", mluc({{"enUS", "x"}}, 16), 0x04200000);
    ASSERT_TRUE(p);
    // A wrong record size does not refuse the profile; the tag loads with an empty text.
    EXPECT_TRUE(p->findText(sig("desc"))->isEmpty());

    // The count of 5 includes the closing zero, which needs the explicit length to get into the
    // array. The 78 zero bytes are the empty Unicode and ScriptCode parts of the type.
    QByteArray desc = be({sig("desc"), 0, 5}) + QByteArray("Name\0", 5) + QByteArray(78, '\0');
    p = withTag("desc", desc);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p->findText(sig("desc")), "Name");
    desc = be({sig("desc"), 0, 0}) + QByteArray(78, '\0');
    p = withTag("desc", desc);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->findText(sig("desc"))->isEmpty());
    // The count asks for 500 characters where 20 follow, so here the whole profile is refused.
    EXPECT_FALSE(withTag("desc", be({sig("desc"), 0, 500}) + QByteArray(20, 'x')));
}

TEST(CmmProfileIO, NumbersCurvesAndUnknownTags)
{
    // XYZ on a 0..100 scale is brought to 0..1
    auto p = withTag("wtpt", be({sig("XYZ "), 0, quint32(96.42 * 65536 + 0.5), 100u * 65536, quint32(82.49 * 65536 + 0.5)}));
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->findXYZ(sig("wtpt"))->X, 0.9642f, 1e-4f);
    EXPECT_NEAR(p->findXYZ(sig("wtpt"))->Z, 0.8249f, 1e-4f);
    EXPECT_NEAR(p->mediaWhite().X, 0.9642f, 1e-4f);

    // Eight values follow the type and reserved words, while a 3 x 3 matrix needs nine, or 44
    // bytes.
    EXPECT_FALSE(withTag("chad", be({sig("sf32"), 0, 1, 2, 3, 4, 5, 6, 7, 8})) ); // 40 bytes

    // a gamma 'curv' of one entry is the parametric form 1 and writes back the same way
    p = withTag("rTRC", be({sig("curv"), 0, 1}) + QByteArray("\x02\x33\0\0", 4));
    ASSERT_TRUE(p);
    const sToneCurve *c = p->findCurve(sig("rTRC"));
    EXPECT_EQ(c->type, 1);
    // The curve reports 4096 entries in memory although the tag stores a single number.
    EXPECT_EQ(c->entries(), 4096);
    // The stored 0x0233 is 563 in 8.8 fixed point, and 563 / 256 = 2.19921875.
    EXPECT_FLOAT_EQ(c->params[0], 2.19921875f);
    QByteArray out = saved(*p);
    const int off = int(be32(out, 132 + 4));
    EXPECT_EQ(be32(out, off), sig("curv"));
    EXPECT_EQ(be32(out, off + 8), 1u);

    // All 140000 bytes for the 70000 entries are present, so it is the count itself that must be
    // refused.
    EXPECT_FALSE(withTag("rTRC", be({sig("curv"), 0, 70000}) + QByteArray(140000, '\0')));

    // an unknown tag is kept byte for byte
    const QByteArray meas = be({sig("meas"), 0, 1, 2, 3, 4, 5, 6, 7, 8});
    p = withTag("meas", meas);
    ASSERT_TRUE(p);
    out = saved(*p);
    EXPECT_EQ(out.mid(int(be32(out, 132 + 4)), meas.size()), meas);
}

TEST(CmmProfileIO, TextTypesFollowTheVersion)
{
    for (quint32 version : {0x02300000u, 0x04300000u}) {
        cProfile p;
        p.setVersion(version);
        p.setText(sig("desc"), "Name");
        p.setText(sig("cprt"), "Free");
        const QByteArray b = saved(p);
        cProfile::ptr_t q = fromBytes(b);
        ASSERT_TRUE(q);
        EXPECT_EQ(*q->findText(sig("desc")), "Name");
        EXPECT_EQ(*q->findText(sig("cprt")), "Free");
        for (quint32 i = 0; i < be32(b, 128); ++i) {
            const quint32 s = be32(b, int(132 + 12 * i));
            // The inner read fetches the tag's offset from the directory, the outer one the type
            // signature at the start of its data.
            const quint32 type = be32(b, int(be32(b, int(132 + 12 * i + 4))));
            if (version < 0x04000000u)
                EXPECT_EQ(type, s == sig("cprt") ? sig("text") : sig("desc"));
            else
                EXPECT_EQ(type, sig("mluc"));
        }
    }
}

} // namespace
