/*
 * Describes a desktop screen as a GPUFormat, taking the size from Qt and the depth from the
 * graphics system's display mode, with Qt as the fallback. ScreenFormat calls screenDepth for the
 * depth and derives the channel bits from it.
 */
#include "gpu/context/GPUFormat.h"

#include "gpu/base/GpuLog.h"
#include "gpu/context/GraphicsSystem.h"

#include <QGuiApplication>
#include <QScreen>

namespace Orvex::GPU {

namespace {
// A number out of range falls back to the primary screen, which Qt returns as null when no screen
// exists, so callers test the result.
QScreen* screenOf(int n)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (n >= 0 && n < screens.size())
        return screens[n];
    return QGuiApplication::primaryScreen();
}
}  // namespace

int screenDepth(int screenNumber)
{
    if (IGraphicsSystem* system = graphicsSystem()) {
        D3DDISPLAYMODE mode;
        if (gpuSucceeded(system->getAdapterDisplayMode(0, mode)))
            return displayFormatBits(mode.Format);
    }
    QScreen* s = screenOf(screenNumber);
    return s ? s->depth() : 32;
}

GPUFormat ScreenFormat(int screenNumber)
{
    GPUFormat f;
    if (QScreen* s = screenOf(screenNumber)) {
        f.width = s->geometry().width();
        f.height = s->geometry().height();
    }
    f.colorDepth = screenDepth(screenNumber);
    switch (f.colorDepth) {
    case 16:
        f.redBits = 5;
        f.greenBits = 6;
        f.blueBits = 5;
        f.alphaBits = 0;
        break;
    case 24:
    case 32:
        f.redBits = f.greenBits = f.blueBits = 8;
        break;
    default:
        qCCritical(lcGpu, "Invalid ColorBpp:%d for screenNum: %d\n", f.colorDepth, screenNumber);
        break;
    }
    return f;
}

}  // namespace Orvex::GPU
