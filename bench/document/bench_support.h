#pragma once
// What every document benchmark needs first: the Qt application, with the document's trace
// markers off (they would measure the terminal).

#include <QCoreApplication>
#include <QLoggingCategory>

namespace BenchDocument {

inline void ensureApp()
{
    static int argc = 1;
    static char name[] = "bench_document";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        static QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("lib.doc.debug=false"));
}

} // namespace BenchDocument
