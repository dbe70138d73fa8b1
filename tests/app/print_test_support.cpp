/*
 * Builds the input of printing tests and reads their output back. A sheet and a one-colour
 * document go in, a QPrinter writes the PDF, and pdfinfo and pdftoppm turn that file into a page
 * count or an image for inkBounds. Both tools are separate processes that open the PDF by path, so
 * painting must have ended before they are called. Printer and rendering share 300 dpi, so a
 * distance in inches times 300 is a distance in image pixels.
 */
#include "print_test_support.h"

#include "storage/PixelFormat.h"
#include "storage/PixelPlane.h"

#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace OrvexTest {

Orvex::tPrintParams centredSheet()
{
    Orvex::tPrintParams p;
    p.dpi = 100;
    p.paperRect = Orvex::IRect(0, 0, 800, 1000);
    // The last two numbers are edges, not a size: 800 - 50 = 750 and 1000 - 50 = 950.
    p.pageRect = Orvex::IRect(50, 50, 750, 950);
    p.defaultPageRect = p.pageRect;
    p.imageSize = {2, 1};
    return p;
}

using namespace Orvex::DataStorage;

DataPyramid solidDocument(int width, int height, const QColor& color)
{
    // Bits 2, 3 and 4 make 4 + 8 + 16 = 28, one bit for each byte of the pixel below; alpha is
    // dropped.
    const unsigned rgb = (1u << 2) | (1u << 3) | (1u << 4);
    PixelPlane plane(rgb, ChannelU8, Orvex::ISize(width, height));
    const unsigned char pixel[3] = {uchar(color.red()), uchar(color.green()), uchar(color.blue())};
    plane.fillRect(Orvex::IRect(0, 0, width, height), pixel, PixelFormat(rgb, ChannelU8));
    return DataPyramid(plane);
}

std::unique_ptr<QPrinter> pdfPrinter(const QString& file, double widthIn, double heightIn, double marginIn)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setResolution(300);
    printer->setPageSize(QPageSize(QSizeF(widthIn, heightIn), QPageSize::Inch, QString(), QPageSize::ExactMatch));
    // Inches become points, so 0.5 gives 36. Qt checks margins against the current page, hence the
    // size is set first.
    printer->setPageMargins(QMarginsF(marginIn, marginIn, marginIn, marginIn) * 72.0, QPageLayout::Point);
    return printer;
}

QImage renderPdfPage(const QString& pdf, int page)
{
    QTemporaryDir dir;
    const QString stem = dir.filePath(QStringLiteral("page"));
    QProcess p;
    // With -singlefile the output is exactly stem + ".png", without a page number in the name.
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, stem});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QImage();
    // The pixels are in memory before dir goes out of scope and deletes the file.
    return QImage(stem + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

int pdfPageCount(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    // "Pages:   12" captures "12" and returns 12.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromLatin1(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QRect inkBounds(const QImage& image)
{
    // The bounds start inside out, so the first ink pixel sets all four; x2 still -1 means no ink,
    // or a null image. Rows are read as QRgb, which needs a 32-bit format such as renderPdfPage
    // returns.
    int x1 = image.width(), y1 = image.height(), x2 = -1, y2 = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = row[x];
            // One darker channel is enough: (255, 255, 249) is ink, (250, 250, 250) is not.
            if (qRed(c) < 250 || qGreen(c) < 250 || qBlue(c) < 250) {
                x1 = std::min(x1, x);
                x2 = std::max(x2, x);
                y1 = std::min(y1, y);
                y2 = std::max(y2, y);
            }
        }
    }
    // Both corners are inclusive: ink from x 10 to 14 gives a width of 5.
    return x2 < 0 ? QRect() : QRect(QPoint(x1, y1), QPoint(x2, y2));
}

} // namespace OrvexTest
