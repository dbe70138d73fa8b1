// A host session for looking at the plug-in by hand: loads pentimore.8bf, hands it an RGB image
// with a rectangular selection and waits until the editor's window closes; prints Start's result.
// The settings, the log and the programs folder live under the home folder it is given:
//   orvex_plugin_session HOME [width height bits]
#include "FilterTestHost.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace Orvex::HostApi;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s HOME [width height bits]\n", argv[0]);
        return 2;
    }
    const QString home = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString programs = home + "/programs";
    QDir().mkpath(programs + "/ORVEX/Pentimore");
    QFile::remove(programs + "/ORVEX/Pentimore/pentimore.plugin");
    if (!QFile::link(ORVEX_PENTIMORE_PLUGIN, programs + "/ORVEX/Pentimore/pentimore.plugin"))
        return 2;
    ::setenv("HOME", qPrintable(home), 1);
    ::setenv("ProgramW6432", qPrintable(programs), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const int width = argc > 4 ? std::atoi(argv[2]) : 320, height = argc > 4 ? std::atoi(argv[3]) : 240;
    const int bits = argc > 4 ? std::atoi(argv[4]) : 8;
    bridgetest::FilterTestHost host(width, height, bits);
    host.select(VRect{height / 3, width / 3, height / 2, width / 2});
    if (!host.load(ORVEX_FILTER_MODULE)) {
        std::fprintf(stderr, "%s\n", host.error().c_str());
        return 2;
    }
    const int16_t prepared = host.call(filterSelectorPrepare);
    const int16_t started = prepared == 0 ? host.call(filterSelectorStart) : prepared;
    std::printf("prepare %d start %d changed %d\n", prepared, started, host.image != host.before);
    return 0;
}
