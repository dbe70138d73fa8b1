// The editor's start-up: the main window built and shown to its first painted frame, and a
// 24 MP JPEG opened by a file-open event to the first frame that shows the whole photo. In
// process, on the offscreen platform (the display server's own time is left out).

#include "app/OrvexApplication.h"
#include "app/PluginUI.h"
#include "gpu/widget/GPUWidget.h"
#include "view/ImageWindow.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileOpenEvent>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

using namespace Orvex;

namespace {

class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

OrvexApplication& app()
{
    static int argc = 1;
    static char name[] = "bench_app";
    static char* argv[] = {name, nullptr};
    static QTemporaryDir home;
    static OrvexApplication* a = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        qputenv("XDG_STATE_HOME", (home.path() + "/state").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
        return new OrvexApplication(argc, argv);
    }();
    return *a;
}

// Handles events until the GPU widget painted once more (false after 20 s).
bool waitPaint(PaintCounter& counter, int before)
{
    QElapsedTimer t;
    t.start();
    while (counter.paints <= before && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return counter.paints > before;
}

// A 6000 x 4000 photo-like JPEG, made once.
const QString& photo24()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QImage img(6000, 4000, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 6000, 4000);
        g.setColorAt(0, QColor(40, 90, 160));
        g.setColorAt(1, QColor(200, 170, 90));
        p.fillRect(img.rect(), g);
        for (int i = 0; i < 400; ++i)
            p.fillRect((i * 7919) % 5900, (i * 104729) % 3900, 60, 60, QColor((i * 37) % 256, (i * 59) % 256, (i * 11) % 256));
        p.end();
        const QString file = dir.filePath(QStringLiteral("photo24.jpg"));
        img.save(file, "JPEG", 90);
        return file;
    }();
    return path;
}

// One start per iteration: the window built and shown, then (with a file) the file opened by a
// file-open event; timed to the first frame painted after that.
void startToFrame(benchmark::State& state, const QString& file)
{
    app();
    for (auto _ : state) {
        auto window = std::make_unique<PluginUI>();
        PaintCounter counter;
        window->imageWindow()->gpuWidget()->installEventFilter(&counter);
        window->show();
        int paintsAtInstall = 0;
        if (!file.isEmpty()) {
            // frames painted once the document is in the workspace count (they may come before
            // the load's finish handler returns)
            QObject::connect(&window->workSpace(), &Document::WorkSpace::WorkSpaceChanges, &counter, [&] {
                if (!paintsAtInstall && window->workSpace().GetDocument())
                    paintsAtInstall = counter.paints + 1;
            });
            QCoreApplication::postEvent(window.get(), new QFileOpenEvent(file));
            QElapsedTimer t;
            t.start();
            while ((!window->workSpace().GetDocument() || window->isLoading()) && t.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (!waitPaint(counter, file.isEmpty() ? 0 : paintsAtInstall - 1)) {
            state.SkipWithError("no frame");
            break;
        }
        state.PauseTiming();
        window.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_WindowToFirstFrame(benchmark::State& state)
{
    startToFrame(state, QString());
}
BENCHMARK(BM_WindowToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Open24MPJpegToFullViewFrame(benchmark::State& state)
{
    startToFrame(state, photo24());
}
BENCHMARK(BM_Open24MPJpegToFullViewFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
