#pragma once
// The start of the readers' fuzz entries that lay out text layers through the font system: the
// log categories made quiet, the offscreen platform and one application object for the whole
// process. Included by one source file of each such target (it defines the leak suppressions).

#include <QByteArray>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QString>

// fontconfig keeps its one-time caches of the font database to the end of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// name: the program name the application is given (the target's).
inline void startFuzzGuiApplication(const char* name)
{
    static const bool started = [name] {
        QLoggingCategory::setFilterRules(QStringLiteral("lib.*=false\ndefault=false"));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static QByteArray program(name);
        static char* argv[] = {program.data(), nullptr};
        // Kept to the end (never destroyed): its screens stay reachable for the leak check.
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
        return true;
    }();
    (void)started;
}
