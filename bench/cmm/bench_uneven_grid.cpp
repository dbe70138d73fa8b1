// Reading a profile whose lutAtoB grid gives its axes different point counts: the grid is brought
// to its largest count when read, so a tag of a few kilobytes becomes millions of nodes.
#include "cmm/engine/Profile.h"
#include "cmm/engine/Signatures.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

#include <vector>

using namespace Orvex::CMM;

namespace {

void put32(QByteArray &b, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char(v >> shift));
}

void putSig(QByteArray &b, const char *s) { b.append(s, 4); }

// An eight-ink version 4 output profile whose only tag, A2B0, is a lutAtoB of just a grid with
// these axis counts and three 16-bit outputs.
QByteArray eightInkProfile(const std::vector<int> &points)
{
    QByteArray tag;
    putSig(tag, "mAB ");
    put32(tag, 0);
    tag.append(char(points.size())).append(char(3)).append(2, '\0');
    put32(tag, 0); // B curves
    put32(tag, 0); // matrix
    put32(tag, 0); // M curves
    put32(tag, 32); // CLUT
    put32(tag, 0); // A curves
    size_t entries = 3;
    for (size_t i = 0; i < 16; ++i) {
        tag.append(char(i < points.size() ? points[i] : 0));
        entries *= i < points.size() ? size_t(points[i]) : 1;
    }
    tag.append(char(2)).append(3, '\0');
    for (size_t e = 0; e < entries; ++e)
        tag.append(char(e * 97 >> 8)).append(char(e * 97));
    while (tag.size() % 4)
        tag.append('\0');

    QByteArray p;
    put32(p, quint32(128 + 4 + 12 + tag.size()));
    put32(p, 0);
    put32(p, 0x04300000);
    putSig(p, "prtr");
    putSig(p, "8CLR");
    putSig(p, "Lab ");
    p.append(12, '\0');
    putSig(p, "acsp");
    p.append(24, '\0'); // platform, flags, manufacturer, model, attributes
    put32(p, 0); // intent
    put32(p, 0xF6D6);
    put32(p, 0x10000);
    put32(p, 0xD32D);
    p.append(128 - p.size(), '\0');
    put32(p, 1);
    putSig(p, "A2B0");
    put32(p, 128 + 4 + 12);
    put32(p, quint32(tag.size()));
    return p + tag;
}

void BM_readUnevenGrid(benchmark::State &state)
{
    const QByteArray bytes = eightInkProfile({6, 2, 2, 2, 2, 2, 2, 2});
    for (auto _ : state) {
        cProfile p;
        if (!p.fromMemoryBlock(bytes.constData(), bytes.size()) || !p.findLUT(sig("A2B0")))
            state.SkipWithError("profile refused");
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(BM_readUnevenGrid)->Name("uneven_grid_8_inks_6x2")->Unit(benchmark::kMillisecond);
