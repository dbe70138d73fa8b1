// Building a container of the exchange tree as a reader does: n data nodes of distinct names, each
// put with SetDataNode (which first looks for one of the same name). BM_MetaInfoBuild is the
// container; BM_MetaInfoBuild/plain the same calls on a list scanned from the front, for
// comparison (only up to 16k: it grows with n^2). BM_MetaInfoRebuild puts every name a second time,
// in the same order. Eight entries stand for the small containers most trees are made of.
// BM_MetaDataSectionBuild is the document's side of the same: n values of distinct names put
// into one section with SetValue, as merging such a container into the document does.
// items_processed counts inserts.

#include "document/metadata/MetaData.h"
#include "document/metadata/MetaInfoTree.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Orvex::Document;

namespace {

std::vector<QByteArray> names(int n)
{
    std::vector<QByteArray> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        out.push_back("Key" + QByteArray::number(i));
    return out;
}

void BM_MetaInfoBuild(benchmark::State& state)
{
    const std::vector<QByteArray> keys = names(int(state.range(0)));
    for (auto _ : state) {
        ContainerNode::ptr_t c = ContainerNode::CreateEmpty();
        for (const QByteArray& k : keys)
            c->SetDataNode(DataNode::CreateWithValue(k, 1));
        benchmark::DoNotOptimize(c->dataNodeCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MetaInfoBuildPlain(benchmark::State& state)
{
    const std::vector<QByteArray> keys = names(int(state.range(0)));
    for (auto _ : state) {
        std::vector<DataNode::ptr_t> list;
        for (const QByteArray& k : keys) {
            DataNode::ptr_t node = DataNode::CreateWithValue(k, 1);
            for (auto it = list.begin(); it != list.end(); ++it)
                if ((*it)->name() == node->name()) {
                    list.erase(it);
                    break;
                }
            list.push_back(node);
        }
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MetaInfoRebuild(benchmark::State& state)
{
    const std::vector<QByteArray> keys = names(int(state.range(0)));
    for (auto _ : state) {
        ContainerNode::ptr_t c = ContainerNode::CreateEmpty();
        for (int pass = 0; pass < 2; ++pass)
            for (const QByteArray& k : keys)
                c->SetDataNode(DataNode::CreateWithValue(k, pass));
        benchmark::DoNotOptimize(c->GetDataNodeAt(0));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

} // namespace

void BM_MetaDataSectionBuild(benchmark::State& state)
{
    const std::vector<QByteArray> keys = names(int(state.range(0)));
    for (auto _ : state) {
        MetaDataSection section("/COMMENTS");
        for (const QByteArray& k : keys)
            section.SetValue(k, 1);
        benchmark::DoNotOptimize(section.entries().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_MetaDataSectionBuild)->Arg(8)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetaInfoBuild)->Arg(8)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 17)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetaInfoBuildPlain)->Name("BM_MetaInfoBuild/plain")->Arg(8)->Arg(1 << 10)->Arg(1 << 14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MetaInfoRebuild)->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 17)->Unit(benchmark::kMillisecond);
