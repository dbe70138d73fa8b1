// The exchange tree's containers find a child by name through an index: they must give exactly
// what a plain list scanned from the front gives (same nodes, same order, the same node replaced)
// through inserts, same-name inserts, renames of held nodes, replacements and nodes held by several
// containers; and building a large container must stay linear.

#include "document/metadata/MetaInfoTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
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

const std::vector<QByteArray> kNames = {"a", "b", "c", "Exif", "exif", ""};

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
    explicit Twin(const std::vector<QByteArray>& names = kNames) : names_(names) {}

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
            for (const QByteArray& name : names_) {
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

    std::vector<QByteArray> names_;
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

// Few names and nodes keep many same-name clashes; many nodes over more names let holes pile up
// between squeezes, so positions are found past long runs of holes.
TEST(MetaInfoIndex, RandomSequencesGiveThePlainListsResult)
{
    struct Mix
    {
        int rounds, steps, pool, names, checkEvery;
    };
    const Mix mixes[] = {{20, 300, 12, 6, 7}, {4, 3000, 400, 60, 97}};
    std::mt19937 random(20270101);
    for (const Mix& mix : mixes) {
        std::vector<QByteArray> names = kNames;
        for (int i = int(names.size()); i < mix.names; ++i)
            names.push_back("n" + QByteArray::number(i));
        for (int round = 0; round < mix.rounds; ++round) {
            Twin twin(names);
            for (int step = 0; step < mix.steps; ++step) {
                const int kind = int(random() % 4);
                const char* name = names[random() % names.size()].constData();
                Op op{Op::Kind(kind), int(random() % 2), int(random() % unsigned(mix.pool)), name};
                twin.apply(op);
                if (step % mix.checkEvery == 0 || step == mix.steps - 1)
                    twin.expectSame("pool " + std::to_string(mix.pool) + " round " + std::to_string(round) +
                                    " step " + std::to_string(step));
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

// Copies of a container hold the same nodes; a node's renames and copy-assignments reach every
// container still holding it, also after another holder is gone.
TEST(MetaInfoIndex, CopiesAndDroppedHoldersStayExact)
{
    const DataNode::ptr_t a = DataNode::CreateWithValue("x", 1);
    const DataNode::ptr_t b = DataNode::CreateWithValue("y", 2);
    const DataNode::ptr_t w = DataNode::CreateWithValue("w", 3);
    ContainerNode::ptr_t p = ContainerNode::Create("P");
    p->SetDataNode(a);
    p->SetDataNode(b);
    const ContainerNode::ptr_t q = std::make_shared<ContainerNode>(*p);

    a->setName("y"); // both now hold [a "y", b "y"]: a is the first "y"
    EXPECT_EQ(p->FindDataNode("y"), a);
    EXPECT_EQ(q->FindDataNode("y"), a);
    p.reset();
    a->setName("z");
    EXPECT_EQ(q->FindDataNode("z"), a);
    EXPECT_EQ(q->FindDataNode("y"), b);
    *b = *w; // takes the name "w"
    EXPECT_EQ(q->FindDataNode("w"), b);
    EXPECT_TRUE(q->FindDataNode("y")->name().isEmpty());
    q->SetDataNode(DataNode::CreateWithValue("z", 4)); // replaces a, the first "z"
    ASSERT_EQ(q->dataNodeCount(), 2);
    EXPECT_EQ(q->GetDataNodeAt(0), b);
    EXPECT_EQ(q->GetDataNodeAt(1)->GetValueAt(0), QVariant(4));
}

// Several threads read one tree at once (a save and the GUI reading the same metadata, say). The
// tree has holes and was renamed into just before, so a container that tidied itself on a read
// would race here; each thread compares with the plain lists.
TEST(MetaInfoIndex, ManyThreadsReadOneTreeAtOnce)
{
    const ContainerNode::ptr_t root = ContainerNode::CreateEmpty();
    const ContainerNode::ptr_t tmp = ContainerNode::Create("TMP");
    const ContainerNode::ptr_t list = ContainerNode::Create("IFD0");
    root->SetChild(tmp);
    tmp->SetChild(list);
    PlainList<DataNode> plain;
    std::vector<QByteArray> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("Key" + QByteArray::number(i));
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        const DataNode::ptr_t node = DataNode::CreateWithValue(names[random() % names.size()], i);
        node->SetAttribute("Id", i % 97);
        list->SetDataNode(node);
        plain.set(node);
    }
    for (int i = 0; i < 40; ++i)
        plain.nodes[random() % plain.nodes.size()]->setName(names[random() % names.size()]);
    names.push_back("missing");

    constexpr int threads = 8;
    std::atomic<int> waiting{threads};
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t)
        readers.emplace_back([&, t] {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            int& bad = mismatches[size_t(t)];
            for (int pass = 0; pass < 4; ++pass) {
                const ContainerNode::ptr_t found = root->FindPath("/TMP/IFD0");
                bad += found != list;
                bad += found->dataNodeCount() != int(plain.nodes.size());
                for (size_t i = 0; i < plain.nodes.size(); ++i)
                    bad += found->GetDataNodeAt(int(i)) != plain.nodes[i];
                for (const QByteArray& name : names) {
                    const DataNode::ptr_t want = plain.find(name);
                    const DataNode::ptr_t got = found->FindDataNode(name);
                    bad += want ? got != want : !got->name().isEmpty();
                }
                for (const DataNode::ptr_t& want : plain.nodes)
                    if (want->GetAttribute("Id") == QVariant(41)) {
                        bad += found->FindDataNodeByAttribute("Id", 41) != want;
                        break;
                    }
                MetaData::ptr_t merged;
                MergeMetaInfo(merged, root);
                bad += !merged->HasSection("/TMP/IFD0");
            }
        });
    for (std::thread& r : readers)
        r.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}

// Two threads fill and drop their own containers of the same nodes; a third container that held
// them all along must still re-file a renamed node, so no holder entry was lost or left behind.
TEST(MetaInfoIndex, TreesSharingNodesFillAndDropOnTwoThreads)
{
    std::vector<DataNode::ptr_t> shared;
    const ContainerNode::ptr_t kept = ContainerNode::Create("kept");
    for (int i = 0; i < 200; ++i) {
        shared.push_back(DataNode::CreateWithValue("K" + QByteArray::number(i), i));
        kept->SetDataNode(shared.back());
    }
    const auto fillAndDrop = [&] {
        for (int round = 0; round < 50; ++round) {
            const ContainerNode::ptr_t own = ContainerNode::CreateEmpty();
            for (const DataNode::ptr_t& node : shared)
                own->SetDataNode(node);
            own->SetDataNode(DataNode::CreateWithValue("K0", -1)); // takes shared[0] out again
        }
    };
    std::thread one(fillAndDrop);
    std::thread two(fillAndDrop);
    one.join();
    two.join();
    for (int i = 0; i < 200; i += 7)
        shared[size_t(i)]->setName("R" + QByteArray::number(i));
    for (int i = 0; i < 200; ++i) {
        const QByteArray now = (i % 7 ? "K" : "R") + QByteArray::number(i);
        EXPECT_EQ(kept->FindDataNode(now), shared[size_t(i)]) << now.constData();
    }
    EXPECT_TRUE(kept->FindDataNode("K7")->name().isEmpty());
}

// A container of 200 000 entries, then each entry replaced in the same order (every replacement
// near the front of what is left): the scans stay within a few passes over the container.
TEST(MetaInfoIndex, LargeContainerBuildsInLinearSteps)
{
    constexpr int n = 200000;
    ContainerNode::ptr_t c = ContainerNode::CreateEmpty();
    const quint64 before = metaInfoScanSteps();
    for (int i = 0; i < n; ++i)
        c->SetDataNode(DataNode::CreateWithValue(QByteArray::number(i), i));
    EXPECT_LE(metaInfoScanSteps() - before, quint64(n));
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
    EXPECT_LE(metaInfoScanSteps() - before, quint64(8) * n);

    // A rename re-files the node in its container at once: no walk over the other entries.
    const quint64 beforeRename = metaInfoScanSteps();
    second[7]->setName("seven");
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(c->FindDataNode("seven"), second[7]);
    EXPECT_TRUE(c->FindDataNode("7")->name().isEmpty());
    EXPECT_LE(metaInfoScanSteps() - beforeRename, quint64(4));
}

} // namespace
