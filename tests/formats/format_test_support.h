#pragma once
// Shared by the format tests: test files, the outside tools used as oracles, and error capture.
#include "document/metadata/MetaData.h"
#include "formats/framework/FileFormatError.h"
#include "storage/PixelPlane.h"

#include <QByteArray>
#include <QString>
#include <QImage>
#include <QJsonObject>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace formattest {

// ORVEX_TESTDATA_DIR + "/" + relative.
QString testdata(const QString& relative);
QByteArray readFile(const QString& path);
// Files below a testdata folder whose names match the filters, sorted.
QStringList testFiles(const QString& folder, const QStringList& filters);

struct ToolRun
{
    bool ran = false;    // the program was found and finished
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs a program with arguments (stdin from input when given); never through a shell.
ToolRun runTool(const QString& program, const QStringList& args, const QByteArray& input = QByteArray());
// Whether the program is on the PATH (the oracles come from scripts/install-deps).
bool haveTool(const QString& program);

// A file opened through a fresh format manager as the editor does (LoadImage).
struct Loaded
{
    bool ok = false;
    QString error;
    Orvex::DataStorage::PixelPlane plane;
    Orvex::Document::MetaData::ptr_t metadata{new Orvex::Document::MetaData()};
    // The value of a metadata entry, invalid when absent.
    QVariant value(const char* section, const char* key) const;
};
Loaded loadThroughManager(const QString& path, QImage* preview = nullptr);

// The FileFormatError message that f throws, or "(no error)".
QString errorOf(const std::function<void()>& f);

// exiftool's reading of a file (-j -n -G1 -a): "Group:Tag" keys, numbers as numbers; empty when
// exiftool could not read it.
QJsonObject exiftoolJson(const QString& path);

// Where pixel (x, y) of the upright w x h picture (h x w for orientations 5 to 8) lies in the
// stored one for EXIF orientation o, as the EXIF standard defines the eight orientations.
QPoint storedPixel(int o, int x, int y, int w, int h);

// A binary PPM/PGM (P5/P6, maxval 255) as width, height, channels and samples; false otherwise.
bool parsePnm(const QByteArray& pnm, int& width, int& height, int& channels, QByteArray& samples);

// The largest difference between two runs of 8-bit samples, over the shorter one's length.
int largestDifference(const QByteArray& a, const QByteArray& b);

// An 8-bit grey or RGB plane with transparency as RGBA bytes, top row first (grey repeated into
// red, green and blue).
QByteArray rgbaBytes(const Orvex::DataStorage::PixelPlane& plane);
// An image as premultiplied RGBA bytes, top row first (for comparing images with transparency).
QByteArray premultipliedRgba(const QImage& image);

// The widget tests' QApplication, made at the first call and never destroyed (one torn down
// among the exit handlers outlives Qt's thread storage).
void ensureApplication();

}  // namespace formattest
