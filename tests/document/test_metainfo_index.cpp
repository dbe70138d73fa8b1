// The exchange tree's containers find a child by name through an index: they must give exactly
// what a plain list scanned from the front gives (same nodes, same order, the same node replaced)
// through inserts, same-name inserts, renames of held nodes, replacements and nodes held by several
// containers; and building a large container must stay linear.

#include "document/metadata/MetaInfoTree.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Orvex::Document;

namespace {

// The plain form: a list scanned from the front.
template <class Node>
struct PlainList
{
    std::vector<std::shared_ptr<Node>> nodes;
    void set(const std::shared_ptr<Node>& node)
    {
        for (auto it = nodes.begin(); it != nodes.end(); ++it)
            if ((*it)->name() == node->name()) {
                nodes.erase(it);
                break;
            }
        nodes.push_back(node);
    }
    std::shared_ptr<Node> find(const QByteArray& name) const
    {
        for (const auto& n : nodes)
            if (n->name() == name)
                return n;
        return nullptr;
    }
};

const QByteArray kNames[] = {"a", "b", "c", "Exif", "exif", ""};

struct Op
{
    enum Kind { Child, Data, RenameChild, RenameData } kind;
    int container; // which of two containers
    int node;      // which pooled node
    const char* name; // the name a new node gets before its first insert, or the new name
};

struct Sequence
{
    const char* title;
    std::vector<Op> ops;
};

// Runs the sequence on two containers and on the plain form side by side; nodes are pooled by
// number, so one node can sit in both containers.
class Twin
{
public:
    void apply(const Op& op)
    {
        switch (op.kind) {
        case Op::Child: {
            auto& n = childPool(op.node, op.name);
            real[op.container]->SetChild(n);
            plainChildren[op.container].set(n);
            break;
        }
        case Op::Data: {
            auto& n = dataPool(op.node, op.name);
            real[op.container]->SetDataNode(n);
            plainData[op.container].set(n);
            break;
        }
        case Op::RenameChild: childPool(op.node, op.name)->setName(op.name); break;
        case Op::RenameData: dataPool(op.node, op.name)->setName(op.name); break;
        }
    }

    void expectSame(const std::string& where) const
    {
        for (int c = 0; c < 2; ++c) {
            const ContainerNode& r = *real[c];
            ASSERT_EQ(r.childCount(), int(plainChildren[c].nodes.size())) << where;
            ASSERT_EQ(r.dataNodeCount(), int(plainData[c].nodes.size())) << where;
            // Lookups by name first: a positional read tidies the container and could hide a stale index.
            for (const QByteArray& name : kNames) {
                const auto child = plainChildren[c].find(name);
                const auto found = r.FindChild(name);
                if (child)
                    EXPECT_EQ(found, child) << where << " FindChild " << name.constData();
                else
                    EXPECT_TRUE(found->name().isEmpty() && found->childCount() == 0) << where;
                const auto data = plainData[c].find(name);
                const auto foundData = r.FindDataNode(name);
                if (data)
                    EXPECT_EQ(foundData, data) << where << " FindDataNode " << name.constData();
                else
                    EXPECT_EQ(foundData->valueCount(), 0) << where;
            }
            for (size_t i = 0; i < plainChildren[c].nodes.size(); ++i)
                EXPECT_EQ(r.GetChildAt(int(i)), plainChildren[c].nodes[i]) << where << " child " << i;
            for (size_t i = 0; i < plainData[c].nodes.size(); ++i)
                EXPECT_EQ(r.GetDataNodeAt(int(i)), plainData[c].nodes[i]) << where << " data " << i;
        }
    }

private:
    ContainerNode::ptr_t& childPool(int i, const char* name)
    {
        if (size_t(i) >= children.size())
            children.resize(size_t(i) + 1);
        if (!children[size_t(i)])
            children[size_t(i)] = ContainerNode::Create(name);
        return children[size_t(i)];
    }
    DataNode::ptr_t& dataPool(int i, const char* name)
    {
        if (size_t(i) >= data.size())
            data.resize(size_t(i) + 1);
        if (!data[size_t(i)])
            data[size_t(i)] = DataNode::CreateWithValue(name, i);
        return data[size_t(i)];
    }

    ContainerNode::ptr_t real[2] = {ContainerNode::Create("P"), ContainerNode::Create("Q")};
    PlainList<ContainerNode> plainChildren[2];
    PlainList<DataNode> plainData[2];
    std::vector<ContainerNode::ptr_t> children;
    std::vector<DataNode::ptr_t> data;
};

TEST(MetaInfoIndex, SequencesGiveThePlainListsResult)
{
    using K = Op;
    const Sequence table[] = {
        {"distinct inserts", {{K::Child, 0, 0, "a"}, {K::Child, 0, 1, "b"}, {K::Child, 0, 2, "c"}}},
        {"same-name insert moves to the end",
         {{K::Child, 0, 0, "a"}, {K::Child, 0, 1, "b"}, {K::Child, 0, 2, "c"}, {K::Child, 0, 3, "a"}}},
        {"names are case-sensitive", {{K::Data, 0, 0, "Exif"}, {K::Data, 0, 1, "exif"}, {K::Data, 0, 2, "Exif"}}},
        {"the same node again", {{K::Data, 0, 0, "a"}, {K::Data, 0, 1, "b"}, {K::Data, 0, 0, "a"}}},
        {"empty names", {{K::Child, 0, 0, ""}, {K::Child, 0, 1, "a"}, {K::Child, 0, 2, ""}}},
        {"rename away then insert the old name",
         {{K::Child, 0, 0, "a"}, {K::Child, 0, 1, "b"}, {K::RenameChild, 0, 0, "c"}, {K::Child, 0, 2, "a"},
          {K::Child, 0, 3, "c"}}},
        {"rename onto a held name: the first of the two is replaced",
         {{K::Data, 0, 0, "a"}, {K::Data, 0, 1, "b"}, {K::Data, 0, 2, "c"}, {K::RenameData, 0, 2, "a"},
          {K::Data, 0, 3, "a"}, {K::Data, 0, 4, "a"}, {K::Data, 0, 5, "a"}}},
        {"rename onto the name of a later node",
         {{K::Data, 0, 0, "a"}, {K::Data, 0, 1, "b"}, {K::RenameData, 0, 1, "a"}, {K::RenameData, 0, 0, "c"},
          {K::Data, 0, 2, "a"}}},
        {"replace near the front then insert",
         {{K::Child, 0, 0, "a"}, {K::Child, 0, 1, "b"}, {K::Child, 0, 2, "c"}, {K::Child, 0, 3, "a"},
          {K::Child, 0, 4, "b"}, {K::Child, 0, 5, "Exif"}}},
        {"a node in two containers, renamed",
         {{K::Child, 0, 0, "a"}, {K::Child, 1, 1, "b"}, {K::Child, 1, 0, "a"}, {K::RenameChild, 0, 0, "b"},
          {K::Child, 1, 2, "b"}, {K::Child, 0, 3, "a"}, {K::Child, 0, 4, "b"}}},
        {"moved: replaced in one, kept in the other",
         {{K::Data, 0, 0, "a"}, {K::Data, 1, 0, "a"}, {K::Data, 0, 1, "a"}, {K::RenameData, 0, 0, "b"},
          {K::Data, 1, 2, "b"}, {K::Data, 0, 3, "b"}}},
    };
    for (const Sequence& s : table) {
        Twin twin;
        for (size_t i = 0; i < s.ops.size(); ++i) {
            twin.apply(s.ops[i]);
            twin.expectSame(std::string(s.title) + " after step " + std::to_string(i));
        }
    }
}

TEST(MetaInfoIndex, RandomSequencesGiveThePlainListsResult)
{
    std::mt19937 random(20270101);
    for (int round = 0; round < 20; ++round) {
        Twin twin;
        for (int step = 0; step < 300; ++step) {
            const int kind = int(random() % 4);
            const char* name = kNames[random() % 6].constData();
            Op op{Op::Kind(kind), int(random() % 2), int(random() % 12), name};
            twin.apply(op);
            if (step % 7 == 0 || step == 299)
                twin.expectSame("round " + std::to_string(round) + " step " + std::to_string(step));
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

// A container of 200 000 entries, then each entry replaced in the same order (every replacement
// near the front of what is left): the scans stay within a few passes over the container.
TEST(MetaInfoIndex, LargeContainerBuildsInLinearSteps)
{
    constexpr int n = 200000;
    ContainerNode::ptr_t c = ContainerNode::CreateEmpty();
    const quint64 before = metaInfoSlotVisits();
    for (int i = 0; i < n; ++i)
        c->SetDataNode(DataNode::CreateWithValue(QByteArray::number(i), i));
    EXPECT_LE(metaInfoSlotVisits() - before, quint64(n));
    ASSERT_EQ(c->dataNodeCount(), n);

    std::vector<DataNode::ptr_t> second;
    for (int i = 0; i < n; ++i) {
        second.push_back(DataNode::CreateWithValue(QByteArray::number(i), -i));
        c->SetDataNode(second.back());
    }
    ASSERT_EQ(c->dataNodeCount(), n);
    for (int i = 0; i < n; i += 997)
        EXPECT_EQ(c->GetDataNodeAt(i), second[size_t(i)]);
    EXPECT_EQ(c->FindDataNode("12345"), second[12345]);
    EXPECT_LE(metaInfoSlotVisits() - before, quint64(8) * n);

    // One rename costs one re-index, not one per later lookup.
    const quint64 beforeRename = metaInfoSlotVisits();
    second[7]->setName("seven");
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(c->FindDataNode("seven"), second[7]);
    EXPECT_TRUE(c->FindDataNode("7")->name().isEmpty());
    EXPECT_LE(metaInfoSlotVisits() - beforeRename, quint64(2) * n);
}

} // namespace
