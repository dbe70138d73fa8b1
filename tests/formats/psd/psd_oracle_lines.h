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

// psd-tools' reading of a descriptor handed over on stdin: one line per item in file order,
// "path|type|value", keys as written (short keys padded).
inline const char* const kDescriptorOracle = R"(
import sys
from psd_tools.psd import descriptor as D
def nm(k):
    return getattr(k, 'value', k).replace(b'\0', b'').decode('latin1')
def out(p, v):
    if isinstance(v, D.Descriptor):
        print('%s|Objc|%s' % (p, nm(v.classID)))
        for k, x in v.items(): out(p + '/' + nm(k), x)
    elif isinstance(v, D.List):
        print('%s|VlLs|%d' % (p, len(v)))
        for i, x in enumerate(v): out(p + '/' + str(i), x)
    elif isinstance(v, D.Enumerated):
        print('%s|enum|%s %s' % (p, nm(v.typeID), nm(v.enum)))
    elif isinstance(v, D.UnitFloat):
        print('%s|UntF|%s %g' % (p, nm(v.unit), v.value))
    elif isinstance(v, D.RawData):
        print('%s|tdta|%d' % (p, len(v.value)))
    else:
        print('%s|%s|%s' % (p, type(v).__name__, getattr(v, 'value', v)))
out('', D.Descriptor.frombytes(sys.stdin.buffer.read()))
)";

// The lines of psd-tools' reading of one descriptor's bytes; empty when it cannot read them.
inline QStringList descriptorLines(const QByteArray& descriptor)
{
    const formattest::ToolRun r = formattest::runTool(
        QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kDescriptorOracle)}, descriptor);
    if (!r.ran || r.exitCode != 0)
        return {};
    return QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace psdtest
