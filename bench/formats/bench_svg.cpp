// SVG load and composite of drawings made here, from memory: a 5 MB path-heavy one (1600 x 1200,
// groups of filled and stroked cubic paths, polygons, circles, some half transparent) and one of
// 200,000 small rectangles (2000 x 1500). Ours through the format's flattened load (parse, walk,
// shapes into layers, composite) beside librsvg rendering the same bytes into a cairo surface of
// the same size and writing it as PNG, which is what rsvg-convert does. Items: pixels. Two small
// hostile drawings, ours only, in two sizes each so that the growth shows: one rectangle with
// many attributes (items: attributes) and a style sheet of many rules over many rectangles
// (items: rules times rectangles).

// glib names a member "signals", which Qt defines as a macro: librsvg comes first.
#ifdef ORVEX_HAVE_RSVG
#include <cairo.h>
#include <librsvg/rsvg.h>
#endif

#include "formats/svg/FileFormatSVG.h"

#include <QBuffer>
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// The background rectangle in drawing() spells 1600 and 1200 out as text, so a change here has to
// be made there too, or the background no longer fits the canvas.
constexpr int kWidth = 1600, kHeight = 1200;
constexpr int kRectsWidth = 2000, kRectsHeight = 1500;

// Fixed notation with two decimals, so that no coordinate is written with an exponent: 1500
// becomes "1500.00".
QByteArray number(double v)
{
    return QByteArray::number(v, 'f', 2);
}

const QByteArray& drawing()
{
    // Built on the first call and kept, so both renderers get the same bytes. The callers fetch it
    // before their timed loop, which keeps the building out of the figure.
    static const QByteArray svg = [] {
        QByteArray out = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                         QByteArray::number(kWidth) + "\" height=\"" + QByteArray::number(kHeight) + "\">\n";
        out += "<rect width=\"1600\" height=\"1200\" fill=\"#f4f0e8\"/>\n";
        quint32 s = 12345;
        // A linear congruential step modulo 2^32 from a fixed seed, so repeated runs get the same
        // shapes. The low eight bits are dropped because they repeat with short periods. The
        // result lies in 0 to range - 1, and range must not be 0. The first call turns 12345 into
        // 87628868, the shift makes that 342300, and a range of 1600 returns 1500.
        const auto next = [&s](int range) {
            s = s * 1664525u + 1013904223u;
            return int((s >> 8) % quint32(range));
        };
        int group = 0;
        // The size is tested only between groups, so the text runs a little past 5 MiB but never
        // ends inside an open group.
        while (out.size() < 5 * 1024 * 1024) {
            const int id = group++;
            out += "<g id=\"g" + QByteArray::number(id) + "\"" + (id % 4 == 3 ? " opacity=\"0.6\"" : "") + ">\n";
            // The remainder by 4 gives each group 20 paths, 10 polygons and 10 circles.
            for (int i = 0; i < 40; ++i) {
                const double x = next(kWidth), y = next(kHeight);
                char colour[8];
                // The largest value is 0xFFFFFE, so six hex digits are enough, and with the # and
                // the terminating zero the text fills the eight bytes exactly.
                std::snprintf(colour, sizeof colour, "#%06x", next(0xFFFFFF));
                switch (i % 4) {
                case 0:
                case 1: {
                    QByteArray d = "M" + number(x) + " " + number(y);
                    // Each coordinate strays from the start point by -100 to +99, so a path that
                    // starts at x = 1500 has its points between 1400 and 1599. Near the border a
                    // path can leave the canvas, which makes clipping part of the work.
                    for (int k = 0; k < 6; ++k)
                        d += " C" + number(x + next(200) - 100) + " " + number(y + next(200) - 100) + " " +
                             number(x + next(200) - 100) + " " + number(y + next(200) - 100) + " " +
                             number(x + next(200) - 100) + " " + number(y + next(200) - 100);
                    out += "<path d=\"" + d + "Z\" fill=\"" + QByteArray(colour) +
                           "\" stroke=\"#203040\" stroke-width=\"2\"/>\n";
                    break;
                }
                case 2:
                    out += "<polygon points=\"" + number(x) + "," + number(y) + " " + number(x + next(120)) + "," +
                           number(y + 20) + " " + number(x + 30) + "," + number(y + next(120)) + "\" fill=\"" +
                           QByteArray(colour) + "\" fill-opacity=\"0.7\"/>\n";
                    break;
                default:
                    out += "<circle cx=\"" + number(x) + "\" cy=\"" + number(y) + "\" r=\"" +
                           QByteArray::number(5 + next(40)) + "\" fill=\"" + QByteArray(colour) + "\"/>\n";
                    break;
                }
            }
            out += "</g>\n";
        }
        out += "</svg>\n";
        return out;
    }();
    return svg;
}

const QByteArray& rectangles()
{
    static const QByteArray svg = [] {
        QByteArray out = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                         QByteArray::number(kRectsWidth) + "\" height=\"" + QByteArray::number(kRectsHeight) + "\">\n";
        quint32 s = 777;
        const auto next = [&s](int range) {
            s = s * 1664525u + 1013904223u;
            return int((s >> 8) % quint32(range));
        };
        for (int i = 0; i < 200000; ++i) {
            char colour[8];
            std::snprintf(colour, sizeof colour, "#%06x", next(0xFFFFFF));
            // The ranges leave room for the 12 x 9 size, so each rectangle lies wholly on the
            // canvas: x is at most 1987 and the right edge at most 1999 of 2000. Whole numbers
            // keep the edges on pixel borders.
            out += "<rect x=\"" + QByteArray::number(next(kRectsWidth - 12)) + "\" y=\"" +
                   QByteArray::number(next(kRectsHeight - 9)) + "\" width=\"12\" height=\"9\" fill=\"" +
                   QByteArray(colour) + "\"/>\n";
        }
        out += "</svg>\n";
        return out;
    }();
    return svg;
}

// Shared by all of our cases. A plane of another width than expected counts as a failure, so width
// has to agree with the one written in the drawing. Parsing, compositing and the making of a new
// plane all fall inside the timed loop.
void loadComposite(benchmark::State& state, const QByteArray& bytes, int width, int height)
{
    // The format's load runs the workspace, which wants an application object.
    static int argc = 1;
    // QCoreApplication keeps references to argc and argv for its whole life, hence the static
    // storage. The application is made once, on the first call, and only if the process has none
    // yet.
    static char name[] = "bench_formats";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    QByteArray data = bytes;
    FileFormatSVG format;
    for (auto _ : state) {
        QBuffer dev(&data);
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata;
        if (!format.LoadPlane(&dev, plane, profile, metadata, nullptr, nullptr) || plane.width() != width)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(plane);
    }
    // Pixels by default; a caller that counts something else sets its own figure after this
    // function returns, and the later call wins.
    state.SetItemsProcessed(state.iterations() * width * height);
    state.counters["file_MB"] = double(data.size()) / (1024.0 * 1024.0);
}

void SvgLoadComposite_ours(benchmark::State& state)
{
    loadComposite(state, drawing(), kWidth, kHeight);
}
BENCHMARK(SvgLoadComposite_ours)->Name("SvgLoadComposite5MB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void SvgRectangles_ours(benchmark::State& state)
{
    loadComposite(state, rectangles(), kRectsWidth, kRectsHeight);
}
BENCHMARK(SvgRectangles_ours)->Name("SvgRectangles200k/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

// Has to equal the 50 written as text in manyAttributes() and manyRules(), because loadComposite()
// compares the width of the plane with it.
constexpr int kHostileSide = 50;

// One rectangle carrying `count` attributes of its own.
QByteArray manyAttributes(int count)
{
    QByteArray out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"50\"><rect";
    // Numbered names keep the attributes distinct, since XML forbids the same attribute twice in
    // one element. A count of 2 gives a0 and a1, then width and height.
    for (int i = 0; i < count; ++i)
        out += " a" + QByteArray::number(i) + "=\"1\"";
    return out + " width=\"3\" height=\"3\"/></svg>";
}

// `rules` class rules, then `count` rectangles each of one of those classes.
QByteArray manyRules(int rules, int count)
{
    QByteArray out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"50\"><style>";
    for (int i = 0; i < rules; ++i)
        out += ".c" + QByteArray::number(i) + "{fill:red}";
    out += "</style>";
    // Rectangle i takes class i, so count must not exceed rules if each one is to find its rule.
    // With 5000 rules and 1250 rectangles, the rules from c1250 on match nothing.
    for (int i = 0; i < count; ++i)
        out += "<rect class=\"c" + QByteArray::number(i) + "\" width=\"2\" height=\"2\"/>";
    return out + "</svg>";
}

void SvgManyAttributes_ours(benchmark::State& state)
{
    const int count = int(state.range(0));
    loadComposite(state, manyAttributes(count), kHostileSide, kHostileSide);
    state.SetItemsProcessed(state.iterations() * count);
}
// Four times the attributes: if the cost is linear, the time grows fourfold and the items per
// second hold steady; if quadratic, the time grows sixteenfold and the rate drops to a quarter.
BENCHMARK(SvgManyAttributes_ours)->Name("SvgManyAttributes/ours")->Arg(15000)->Arg(60000)->Unit(benchmark::kMillisecond)->UseRealTime();

void SvgManyRules_ours(benchmark::State& state)
{
    const int rules = int(state.range(0)), count = int(state.range(1));
    loadComposite(state, manyRules(rules, count), kHostileSide, kHostileSide);
    state.SetItemsProcessed(state.iterations() * rules * count);
}
// The first argument is the rules, the second the rectangles. Both grow fourfold, so the product
// goes from 6.25 million to 100 million.
BENCHMARK(SvgManyRules_ours)->Name("SvgManyRules/ours")->Args({5000, 1250})->Args({20000, 5000})->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORVEX_HAVE_RSVG
// Cairo hands over the PNG in pieces, and closure is the QByteArray that gathers them. Any status
// but success would stop the writing.
cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), int(length));
    return CAIRO_STATUS_SUCCESS;
}

void rsvgComposite(benchmark::State& state, const QByteArray& data, int width, int height)
{
    for (auto _ : state) {
        // GLib wants the error pointer null before a call that may set it, so it starts anew in
        // each run and is cleared at the end, which does nothing if no error was set.
        GError* error = nullptr;
        RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data.constData()),
                                                       gsize(data.size()), &error);
        if (!handle) {
            state.SkipWithError("librsvg refused the drawing");
            g_clear_error(&error);
            // SkipWithError() only marks the run as failed; without the break the null handle
            // would go on to the rendering and the unref.
            break;
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        // The viewport equals the size written in the drawing, so librsvg renders at scale 1, as
        // our load does.
        const RsvgRectangle viewport{0, 0, double(width), double(height)};
        if (!rsvg_handle_render_document(handle, cr, &viewport, &error))
            state.SkipWithError("librsvg failed to render");
        QByteArray png;
        cairo_surface_write_to_png_stream(surface, collect, &png);
        benchmark::DoNotOptimize(png);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        g_object_unref(handle);
        g_clear_error(&error);
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

void SvgLoadComposite_rsvg(benchmark::State& state)
{
    rsvgComposite(state, drawing(), kWidth, kHeight);
}
BENCHMARK(SvgLoadComposite_rsvg)->Name("SvgLoadComposite5MB/rsvg")->Unit(benchmark::kMillisecond)->UseRealTime();

void SvgRectangles_rsvg(benchmark::State& state)
{
    rsvgComposite(state, rectangles(), kRectsWidth, kRectsHeight);
}
BENCHMARK(SvgRectangles_rsvg)->Name("SvgRectangles200k/rsvg")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
