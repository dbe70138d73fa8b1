// A metadata section finds its entries and subsections by name through an index: sequences of
// changes, with names that differ only in letter case over Latin-1, must leave it as a plain list
// searched from the front leaves it (the same entries in the same order, the same answers), in
// copies too, and a section of many thousand entries keeps every one.

#include "document_test_support.h"

#include <QString>
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

using namespace DocTest;

namespace {

// Latin-1 letters of both cases, the two signs among them that are no letters, and names that
// differ in one byte's case only.
const QByteArray kNames[] = {"a", "A", "\xE9", "\xC9", "\xD7", "\xF7", "ab", "aB", "Ab", "\xDE\xFE", "\xFE\xDE", "b"};

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return QString::fromLatin1(a).toLower() == QString::fromLatin1(b).toLower();
}

// The plain list: first match from the front.
struct PlainSection
{
    std::vector<std::pair<QByteArray, int>> entries;
    std::vector<QByteArray> children;

    int find(const QByteArray& name) const
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (sameName(entries[i].first, name))
                return int(i);
        return -1;
    }
    int findChild(const QByteArray& name) const
    {
        for (size_t i = 0; i < children.size(); ++i)
            if (sameName(children[i], name))
                return int(i);
        return -1;
    }
};

void expectSame(const MetaDataSection& s, const PlainSection& plain, int step)
{
    ASSERT_EQ(s.entries().size(), plain.entries.size()) << "step " << step;
    for (size_t i = 0; i < plain.entries.size(); ++i) {
        EXPECT_EQ(s.entries()[i].name, plain.entries[i].first) << "step " << step;
        EXPECT_EQ(s.entries()[i].value.toInt(), plain.entries[i].second) << "step " << step;
    }
    ASSERT_EQ(s.subsections().size(), plain.children.size()) << "step " << step;
    for (size_t i = 0; i < plain.children.size(); ++i)
        EXPECT_EQ(s.subsections()[i]->name(), plain.children[i]) << "step " << step;
    for (const QByteArray& name : kNames) {
        const int i = plain.find(name);
        EXPECT_EQ(s.HasValue(name), i >= 0) << "step " << step;
        EXPECT_EQ(s.GetValue(name).toInt(), i >= 0 ? plain.entries[size_t(i)].second : 0) << "step " << step;
        EXPECT_EQ(s.HasSubsection(name), plain.findChild(name) >= 0) << "step " << step;
    }
}

// One random change to both; false when the section answered otherwise than the list.
bool change(MetaDataSection& s, PlainSection& plain, std::mt19937& random, int value)
{
    const QByteArray& name = kNames[random() % std::size(kNames)];
    switch (random() % 4) {
    case 0:
    case 1: {
        const int i = plain.find(name);
        if (i >= 0)
            plain.entries[size_t(i)].second = value;
        else
            plain.entries.emplace_back(name, value);
        return s.SetValue(name, value) == (i >= 0);
    }
    case 2: {
        const int i = plain.find(name);
        if (i >= 0)
            plain.entries.erase(plain.entries.begin() + i);
        return s.RemoveValue(name) == (i >= 0);
    }
    default:
        if (random() % 2) {
            if (plain.findChild(name) < 0)
                plain.children.push_back(name);
            return bool(s.GetSubsectionForEdit(name));
        }
        const int i = plain.findChild(name);
        if (i >= 0)
            plain.children.erase(plain.children.begin() + i);
        return s.RemoveSubsection(name) == (i >= 0);
    }
}

TEST(MetaDataNames, RandomChangesLeaveWhatAPlainListLeaves)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        std::mt19937 random(seed);
        MetaDataSection s("/STD");
        PlainSection plain;
        for (int step = 0; step < 400; ++step) {
            ASSERT_TRUE(change(s, plain, random, step + 1)) << "seed " << seed << " step " << step;
            expectSame(s, plain, step);
            if (step % 97 == 50) {
                // A copy goes on by itself; the original keeps what it had.
                MetaDataSection copy(s);
                PlainSection copied = plain;
                for (int k = 0; k < 30; ++k)
                    ASSERT_TRUE(change(copy, copied, random, -k - 1));
                expectSame(copy, copied, step);
                expectSame(s, plain, step);
            }
        }
    }
}

TEST(MetaDataNames, ManyThousandEntriesAndSectionsKeepEveryOne)
{
    // One entry per comment of a file, as a JPEG of many comment markers gives.
    constexpr int n = 20000;
    MetaDataSection s("/COMMENTS");
    for (int i = 0; i < n; ++i)
        EXPECT_FALSE(s.SetValue(QByteArray::number(i), i));
    EXPECT_TRUE(s.SetValue("19999", -1));
    ASSERT_EQ(s.entries().size(), size_t(n));
    for (int i : {0, 1, 9999, n - 2})
        EXPECT_EQ(s.GetValue(QByteArray::number(i)).toInt(), i);
    EXPECT_EQ(s.entries().back().value.toInt(), -1);
    EXPECT_TRUE(s.RemoveValue("0"));
    EXPECT_EQ(s.GetValue("1").toInt(), 1);
    EXPECT_EQ(s.entries().front().name, "1");
    EXPECT_FALSE(s.HasValue("0"));

    MetaData m;
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(m.GetSectionForEdit("/TMP/IFD" + QByteArray::number(i)));
    EXPECT_EQ(m.GetSection("/TMP")->subsections().size(), size_t(n));
    EXPECT_EQ(m.GetSection("/tmp/ifd12345")->path(), "/TMP/IFD12345");
}

}  // namespace
