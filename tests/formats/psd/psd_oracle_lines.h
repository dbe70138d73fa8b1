#pragma once
// The PSD suite's files and psd-tools' answer for them: a script run over the files prints
// "FILE <path>" (or "FAIL <path>" when psd-tools cannot read it) and then the file's lines.
#include "formats/format_test_support.h"

#include <QMap>
#include <QStringList>

namespace psdtest {

// Every .psd and .psb of the suite but the damaged "bad-" files.
inline QStringList suiteFiles()
{
    QStringList files;
    for (const QString& f : formattest::testFiles(QStringLiteral("psd"), {QStringLiteral("*.psd"), QStringLiteral("*.psb")}))
        if (!f.contains(QLatin1String("/bad-")))
            files << f;
    return files;
}

// The lines per file; a file psd-tools cannot read maps to {"FAIL"}.
inline QMap<QString, QStringList> oracleLines(const char* script, const QStringList& paths)
{
    QStringList args{"-c", QString::fromUtf8(script)};
    args += paths;
    const formattest::ToolRun r = formattest::runTool(QStringLiteral("/usr/bin/python3"), args);
    QMap<QString, QStringList> all;
    QString current;
    for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("FILE "))) {
            current = line.mid(5);
            all[current];
        } else if (line.startsWith(QLatin1String("FAIL "))) {
            current.clear();
            all[line.mid(5)] = QStringList{QStringLiteral("FAIL")};
        } else if (!current.isEmpty() && !line.isEmpty()) {
            all[current] << line;
        }
    }
    return all;
}

}  // namespace psdtest
