// The import of a presets file whose presets all share one name the list already holds: each
// takes the next free numbered name.

#include "document_ui/presets/Presets.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsXML.h"

#include <benchmark/benchmark.h>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace {

using Orvex::Document::Presets;

struct OneValue : public Presets::Preset
{
    double v = 0;
    void save(Orvex::SettingsGroupRW& g) const override { g.setValue(QStringLiteral("V"), v); }
    void load(const Orvex::SettingsGroupRO& g) override { v = g.value(QStringLiteral("V"), 0.0).toDouble(); }
    bool isDefault() const override { return v == 0; }
    bool isEqual(const Presets::Preset* o) const override
    {
        // The cast gives null for a null pointer or another preset type, so both compare as
        // unequal instead of being read as a OneValue.
        const auto* t = dynamic_cast<const OneValue*>(o);
        return t && t->v == v;
    }
};

// Every preset is named "a" but V runs from 1 to n, so the presets clash by name and still differ
// in value. For n = 2 the groups are "1" and "2", followed by a size item of 2 that has to match
// the number of groups.
QByteArray sameNamedPresets(int n)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvex><group name=\"BenchPreset\"><group name=\"presets\">";
    for (int i = 1; i <= n; ++i)
        x += "<group name=\"" + QByteArray::number(i) + "\"><item Name=\"a\"/><item V=\"" + QByteArray::number(i) +
             "\"/></group>";
    x += "<item size=\"" + QByteArray::number(n) + "\"/></group></group></Orvex>\n";
    return x;
}

void BM_ImportClashingNames(benchmark::State& state)
{
    // The store is given the address of these bytes, so they are declared outside the loop and
    // outlive it.
    QByteArray bytes = sameNamedPresets(int(state.range(0)));
    const QStringList names{QStringLiteral("a")};
    QTemporaryDir dir;
    for (auto _ : state) {
        Orvex::SettingsXML store(&bytes, true);
        // made and dropped untimed: a modified list writes its user file when it goes
        state.PauseTiming();
        auto list = std::make_unique<Orvex::Document::PresetsOf<OneValue>>("Bench");
        // The path must be set before the list is destroyed, so that its file lands in the
        // temporary directory, which is removed at the end.
        list->setUserFilePath(dir.filePath(QStringLiteral("Bench.presets")));
        list->loadFrom(store, false);
        state.ResumeTiming();
        list->importFrom(store, names, false, false);
        benchmark::DoNotOptimize(list->presets().size());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The second size is 11 times the first: linear work would take about 11 times as long, quadratic
// work about 121 times.
BENCHMARK(BM_ImportClashingNames)->Arg(1000)->Arg(11000)->Unit(benchmark::kMillisecond);

} // namespace
