/*
 * Gives the format tests their fixtures, runs of outside programs and pixel bytes in layouts that
 * compare directly. Failures come back as values, not exceptions: an empty byte array, a ToolRun
 * whose ran is false, an empty JSON object or a false return, so a test has to check those before
 * it uses the contents. testFiles resolves its folder through testdata, and exiftoolJson parses
 * what runTool collected. The pixel helpers keep no state; the one lasting object is the
 * application made by ensureApplication.
 */
#include "format_test_support.h"

#include "formats/manager/FileFormatManager.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>

namespace formattest {

Loaded loadThroughManager(const QString& path, QImage* preview)
{
    Orvex::Document::FileFormat::FileFormatManager manager;
    Loaded r;
    r.ok = manager.LoadImage(path, r.plane, r.metadata, preview, nullptr);
    r.error = manager.GetLastError();
    return r;
}

QVariant Loaded::value(const char* section, const char* key) const
{
    const Orvex::Document::MetaDataSection::ptr_t& s = metadata->GetSection(section);
    return s ? s->GetValue(key) : QVariant();
}

QString testdata(const QString& relative)
{
    return QStringLiteral(ORVEX_TESTDATA_DIR "/") + relative;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QStringList testFiles(const QString& folder, const QStringList& filters)
{
    QStringList files;
    QDirIterator it(testdata(folder), filters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

bool haveTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

ToolRun runTool(const QString& program, const QStringList& args, const QByteArray& input)
{
    ToolRun r;
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return r;
    QProcess p;
    p.start(path, args);
    if (!p.waitForStarted(10000))
        return r;
    if (!input.isEmpty())
        p.write(input);
    // Ends the program's stdin. Without this a tool that reads until end of input would wait for
    // more until the timeout below.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        // Reaps the killed process before p is destroyed. The result keeps ran false and exitCode
        // -1, as when the program was not found.
        p.waitForFinished();
        return r;
    }
    // A crash leaves ran false, though the output so far is still collected. A non-zero exit code
    // alone still counts as a run.
    r.ran = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Orvex::Document::FileFormat::FileFormatError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

QJsonObject exiftoolJson(const QString& path)
{
    const ToolRun r = runTool("exiftool", {"-j", "-n", "-G1", "-a", path});
    // exiftool prints an array with one object per file. Empty or broken output parses to an empty
    // array, whose element 0 converts to an empty object.
    return QJsonDocument::fromJson(r.out).array().at(0).toObject();
}

QPoint storedPixel(int o, int x, int y, int w, int h)
{
    // w and h are the stored size. With a stored 4 x 3 picture and o = 6, the upright (0, 0) gives
    // (0, 2), the stored bottom left corner.
    switch (o) {
    case 2: return QPoint(w - 1 - x, y);
    case 3: return QPoint(w - 1 - x, h - 1 - y);
    case 4: return QPoint(x, h - 1 - y);
    case 5: return QPoint(y, x);
    case 6: return QPoint(y, h - 1 - x);
    case 7: return QPoint(w - 1 - y, h - 1 - x);
    case 8: return QPoint(w - 1 - y, x);
    default: return QPoint(x, y);
    }
}

bool parsePnm(const QByteArray& pnm, int& width, int& height, int& channels, QByteArray& samples)
{
    if (pnm.size() < 3 || pnm[0] != 'P' || (pnm[1] != '5' && pnm[1] != '6'))
        return false;
    channels = pnm[1] == '6' ? 3 : 1;
    int values[3] = {};
    int pos = 2;
    for (int& v : values) {
        while (pos < pnm.size() && (isspace(uchar(pnm[pos])) || pnm[pos] == '#')) {
            if (pnm[pos] == '#')
                while (pos < pnm.size() && pnm[pos] != '\n')
                    ++pos;
            else
                ++pos;
        }
        int start = pos;
        while (pos < pnm.size() && isdigit(uchar(pnm[pos])))
            ++pos;
        if (start == pos)
            return false;
        v = pnm.mid(start, pos - start).toInt();
    }
    ++pos;  // one whitespace byte ends the header
    width = values[0];
    height = values[1];
    if (values[2] != 255)
        return false;
    samples = pnm.mid(pos);
    // Bytes after the last sample are accepted, so samples can be longer than the picture needs.
    return samples.size() >= width * height * channels;
}

void ensureApplication()
{
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

QByteArray premultipliedRgba(const QImage& image)
{
    const QImage p = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QByteArray out;
    for (int y = 0; y < p.height(); ++y)
        out.append(reinterpret_cast<const char*>(p.constScanLine(y)), p.width() * 4);
    return out;
}

int largestDifference(const QByteArray& a, const QByteArray& b)
{
    int worst = 0;
    // The quint8 casts matter where char is signed: 0x7F against 0x80 would otherwise differ by
    // 255 instead of 1. Empty input gives 0, and unequal lengths are not reported.
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(int(quint8(a[i])) - int(quint8(b[i]))));
    return worst;
}

QByteArray rgbaBytes(const Orvex::DataStorage::PixelPlane& plane)
{
    using namespace Orvex::DataStorage;
    const int n = plane.width() * plane.height();
    QByteArray out(n * 4, 0);
    if (!plane.hasChannel(ChannelIds::Gray)) {
        tGetData(plane, plane.rect(), out.data(), 0, PixelFormat(0x201Cu, ChannelU8));
        return out;
    }
    // Grey comes as pairs of grey and alpha, spread by the loop: the pair 50, 255 becomes 50, 50,
    // 50, 255.
    QByteArray ga(n * 2, 0);
    tGetData(plane, plane.rect(), ga.data(), 0, PixelFormat(0x2002u, ChannelU8));
    for (int i = 0; i < n; ++i) {
        out[i * 4] = out[i * 4 + 1] = out[i * 4 + 2] = ga[i * 2];
        out[i * 4 + 3] = ga[i * 2 + 1];
    }
    return out;
}

}  // namespace formattest
