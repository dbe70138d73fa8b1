// The document's metadata tree (paths, case-insensitive names, copy on write at every level,
// invalid paths) and the exchange tree of the file formats (lookups that miss, replacement order,
// conversion to and from the document).

#include "document_test_support.h"

#include "document/metadata/MetaInfoTree.h"

#include <gtest/gtest.h>

using namespace DocTest;

namespace {

// Blanks around a path are trimmed, and what is then empty or a lone slash resolves to the root
// section itself, hence the comparison of pointers. GetSection gives null for a section that isn't
// there, while GetSectionForEdit creates each missing level on the way down.
TEST(MetaData, RootPathsAndCreation)
{
    MetaData m;
    for (const char* p : {"", "/", " / ", "\t/\n"})
        EXPECT_EQ(m.GetSection(p).get(), m.root().get()) << "'" << p << "'";
    EXPECT_FALSE(m.GetSection("/TMP"));

    MetaDataSection::ptr_t& raw = m.GetSectionForEdit("/TMP/FILTER_Raw/");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->path(), "/TMP/FILTER_Raw");
    EXPECT_EQ(raw->name(), "FILTER_Raw");
    EXPECT_EQ(m.GetSection("/TMP")->path(), "/TMP");
    EXPECT_EQ(m.GetSection("/tmp/filter_raw").get(), raw.get()) << "names ignore letter case";
    EXPECT_TRUE(m.HasSection(" /TMP/FILTER_Raw/ "));
    EXPECT_FALSE(m.HasSection("TMP/ FILTER_Raw")) << "blanks inside a component belong to the name";
}

// An edit creates sections one component at a time and doesn't undo them: "/TMP//IFD0" yields TMP,
// then stops at the empty component with a null result. A caller that gets null may therefore
// still have changed the document.
TEST(MetaData, InvalidPathsAreRefused)
{
    MetaData m;
    EXPECT_FALSE(m.GetSectionForEdit("/TMP//IFD0"));
    EXPECT_TRUE(m.HasSection("/TMP")) << "the part before the empty component was created";
    EXPECT_FALSE(m.HasSection("/TMP/IFD0"));
    EXPECT_FALSE(m.GetSection("/TMP//IFD0"));
    // One component of 5000 bytes is refused by edit and removal alike. The root can't be removed
    // either, and a section has no subsection with an empty name.
    const QByteArray tooLong = "/" + QByteArray(5000, 'x');
    EXPECT_FALSE(m.GetSectionForEdit(tooLong));
    EXPECT_FALSE(m.RemoveSection(tooLong));
    EXPECT_FALSE(m.RemoveSection("/"));
    EXPECT_FALSE(m.root()->GetSubsectionForEdit(""));
}

// SetValue returns whether the name was already there, not whether it succeeded: false for an
// added entry, true for an overwritten one.
TEST(MetaData, ValuesKeepTheirPlace)
{
    MetaDataSection s("/STD");
    EXPECT_FALSE(s.SetValue("A", 1));
    EXPECT_FALSE(s.SetValue("B", 2));
    // "a" matches the entry "A", so the value becomes 3 while the entry keeps its first position
    // and its original spelling.
    EXPECT_TRUE(s.SetValue("a", 3));
    ASSERT_EQ(s.entries().size(), 2u);
    EXPECT_EQ(s.entries()[0].name, "A");
    EXPECT_EQ(s.GetValue("A").toInt(), 3);
    EXPECT_FALSE(s.GetValue("C").isValid());
    EXPECT_TRUE(s.RemoveValue("A"));
    EXPECT_FALSE(s.RemoveValue("A"));
    EXPECT_EQ(s.entries().front().name, "B");
}

TEST(MetaData, CopiesShareUntilAnEditDetachesThePath)
{
    MetaData::ptr_t a(new MetaData());
    a->GetSectionForEdit("/STD")->SetValue("XResolution", 300);
    a->GetSectionForEdit("/EXIF/GPS")->SetValue("Lat", 1.5);
    // Raw pointers record which section object is in place without holding a further reference to
    // it.
    const MetaDataSection* std0 = a->GetSection("/STD").get();
    const MetaDataSection* gps0 = a->GetSection("/EXIF/GPS").get();

    MetaData::ptr_t b(a->Clone());
    EXPECT_EQ(b->root(), a->root());
    // The edit gives b its own root and its own /STD; /EXIF is not on the edited path, so both
    // documents go on using one GPS section.
    b->GetSectionForEdit("/STD")->SetValue("XResolution", 72);
    EXPECT_EQ(a->GetSection("/STD").get(), std0);
    EXPECT_EQ(a->GetSection("/STD")->GetValue("XResolution").toInt(), 300);
    EXPECT_EQ(b->GetSection("/STD")->GetValue("XResolution").toInt(), 72);
    EXPECT_EQ(b->GetSection("/EXIF/GPS").get(), gps0) << "an untouched branch stays shared";

    MetaData::ptr_t c(a->Clone());
    EXPECT_FALSE(c->RemoveSection("/MISSING"));
    EXPECT_NE(c->root(), a->root()) << "removing detaches the root even when nothing goes";
    EXPECT_TRUE(c->RemoveSection("/EXIF/GPS"));
    EXPECT_TRUE(a->HasSection("/EXIF/GPS"));
    EXPECT_TRUE(c->HasSection("/EXIF"));
    EXPECT_FALSE(c->HasSection("/EXIF/GPS"));
}

// A section is listed before its subsections, so the root comes first although its value was set
// last. The root's path is the empty string.
TEST(MetaData, FindValuePathsDepthFirst)
{
    MetaData m;
    m.GetSectionForEdit("/A")->SetValue("k", 1);
    m.GetSectionForEdit("/A/B")->SetValue("k", 2);
    m.GetSectionForEdit("/C")->SetValue("k", 3);
    m.root()->SetValue("k", 0);
    QStringList list;
    m.root()->FindValuePaths("k", list, true);
    EXPECT_EQ(list, (QStringList{"", "/A", "/A/B", "/C"}));
    // Each call replaces the list's content: the four paths found before give way to the root's
    // alone. An empty name matches nothing and leaves the list empty.
    m.root()->FindValuePaths("k", list, false);
    EXPECT_EQ(list, QStringList{""});
    m.root()->FindValuePaths("", list, true);
    EXPECT_TRUE(list.isEmpty());
}

// A miss gives a new unnamed node, not null, so calls can be chained; a caller has to look at the
// name to tell a miss from a hit.
TEST(MetaInfoTree, LookupsThatMissGiveFreshNodes)
{
    ContainerNode::ptr_t root = ContainerNode::CreateEmpty();
    ContainerNode::ptr_t tmp = ContainerNode::Create("TMP");
    ContainerNode::ptr_t ifd0 = ContainerNode::Create("IFD0");
    tmp->SetChild(ifd0);
    root->SetChild(tmp);
    EXPECT_EQ(root->FindPath("/TMP/IFD0"), ifd0);
    // Leading and repeated slashes are skipped here, whereas the document's own paths are refused
    // for an empty component in the middle.
    EXPECT_EQ(root->FindPath("//TMP//IFD0"), ifd0);
    EXPECT_EQ(root->FindPath("TMP"), tmp);
    EXPECT_TRUE(root->FindPath("TMP/")->name().isEmpty()) << "a trailing slash names no child";
    ContainerNode::ptr_t missing = root->FindPath("/NONE/IFD0");
    EXPECT_TRUE(missing->name().isEmpty());
    missing->SetChild(ContainerNode::Create("X"));
    EXPECT_EQ(root->childCount(), 1) << "filling a miss changes nothing in the tree";
    // With one child only index 0 is valid; the indexes on either side give an empty node, and a
    // value index past the end gives an invalid QVariant.
    EXPECT_TRUE(root->GetChildAt(-1)->name().isEmpty());
    EXPECT_TRUE(root->GetChildAt(1)->name().isEmpty());
    EXPECT_FALSE(DataNode::CreateWithValue("v", 1)->GetValueAt(1).isValid());

    ContainerNode::ptr_t c = ContainerNode::CreateEmpty();
    c->SetChild(ContainerNode::Create("EXIF"));
    c->SetChild(ContainerNode::Create("GPS"));
    ContainerNode::ptr_t second = ContainerNode::Create("EXIF");
    // Replacing a child drops the old node and appends the new one, so [EXIF, GPS] becomes [GPS,
    // EXIF]. A document section differs: there an overwritten entry keeps its place.
    c->SetChild(second);
    ASSERT_EQ(c->childCount(), 2);
    EXPECT_EQ(c->GetChildAt(0)->name(), "GPS");
    EXPECT_EQ(c->GetChildAt(1), second);

    DataNode::ptr_t d = DataNode::CreateWithValue("Id", 5);
    d->SetAttribute("Tag", 271);
    c->SetDataNode(d);
    // Name and value of the attribute must both match.
    EXPECT_EQ(c->FindDataNodeByAttribute("Tag", 271), d);
    EXPECT_TRUE(c->FindDataNodeByAttribute("Tag", 272)->name().isEmpty());
}

TEST(MetaInfoTree, ConversionToAndFromTheDocument)
{
    MetaData::ptr_t doc(new MetaData());
    MetaDataSection* exif = doc->GetSectionForEdit("/EXIF").get();
    exif->SetValue("List", QVariantList{1, 2, 3});
    exif->SetValue("Single", QVariantList{7});
    exif->SetValue("Plain", "text");
    doc->GetSectionForEdit("/EXIF/GPS")->SetValue("Lat", 1.5);

    ContainerNode::ptr_t node = ContainerNode::CreateEmpty();
    // The section's entries become data nodes and its subsections child nodes; a list is spread
    // over the values of one data node, so three items give a value count of 3.
    MetaInfoFromDocument(node, doc->GetSection("/EXIF").get());
    ASSERT_EQ(node->childCount(), 1);
    EXPECT_EQ(node->GetChildAt(0)->name(), "GPS");
    EXPECT_EQ(node->FindDataNode("List")->valueCount(), 3);
    EXPECT_EQ(node->FindDataNode("Single")->valueCount(), 1);
    MetaInfoFromDocument(node, nullptr);  // nothing happens

    ContainerNode::ptr_t top = ContainerNode::CreateEmpty();
    ContainerNode::ptr_t exifNode = ContainerNode::Create("EXIF");
    MetaInfoFromDocument(exifNode, doc->GetSection("/EXIF").get());
    // The number of values decides what the merge stores: two give a list, one gives the bare
    // value, and none gives an entry whose value is invalid. A list of one thus doesn't survive
    // the round trip as a list.
    DataNode::ptr_t pair = DataNode::CreateEmpty();
    pair->setName("Pair");
    pair->AppendValue(1);
    pair->AppendValue(2);
    exifNode->SetDataNode(pair);
    DataNode::ptr_t none = DataNode::CreateEmpty();
    none->setName("None");
    exifNode->SetDataNode(none);
    top->SetChild(exifNode);
    top->SetChild(ContainerNode::CreateEmpty());  // an empty name is skipped

    MetaData::ptr_t target(new MetaData());
    // This second reference makes the holder shared, so the merge must put a new one into target
    // and leave this one without /EXIF.
    MetaData::ptr_t shared = target;
    MergeMetaInfo(target, top);
    EXPECT_NE(target.get(), shared.get()) << "the merge detaches a shared metadata holder";
    const MetaDataSection& merged = *target->GetSection("/EXIF");
    EXPECT_EQ(merged.GetValue("Pair").toList(), (QVariantList{1, 2}));
    EXPECT_EQ(merged.GetValue("Single").toInt(), 7) << "a list of one comes back as the value";
    EXPECT_EQ(merged.GetValue("List").toList().size(), 3);
    // HasValue is needed to tell an entry without a value from a missing one, as GetValue gives an
    // invalid QVariant for both.
    EXPECT_TRUE(merged.HasValue("None"));
    EXPECT_FALSE(merged.GetValue("None").isValid());
    EXPECT_DOUBLE_EQ(target->GetSection("/EXIF/GPS")->GetValue("Lat").toDouble(), 1.5);
    EXPECT_FALSE(shared->HasSection("/EXIF"));
}

} // namespace
