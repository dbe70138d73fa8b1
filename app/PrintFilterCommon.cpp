#include "app/PrintFilterCommon.h"

#include "app/ProductTexts.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace Orvex {

PrintFilterCommon::PrintFilterCommon(QObject* parent) : QObject(parent) {}

PrintFilterCommon::~PrintFilterCommon()
{
    delete panel_;
}

QWidget* PrintFilterCommon::CreatePanel(bool withClose, bool withPrint)
{
    if (panel_)
        return panel_;
    panel_ = new QWidget;
    panel_->setObjectName(QStringLiteral("printPanel"));
    auto* layout = new QVBoxLayout(panel_);
    if (withPrint) {
        auto* print = new QPushButton(QCoreApplication::translate("PrintPanel", "Print..."), panel_);
        print->setObjectName(QStringLiteral("btnPrint"));
        connect(print, &QPushButton::clicked, this, &PrintFilterCommon::print);
        layout->addWidget(print);
    }
    if (withClose) {
        auto* close = new QPushButton(QCoreApplication::translate("PrintPanel", "Close"), panel_);
        close->setObjectName(QStringLiteral("btnClose"));
        connect(close, &QPushButton::clicked, this, &PrintFilterCommon::CloseClicked);
        layout->addWidget(close);
    }
    layout->addStretch(1);
    return panel_;
}

void PrintFilterCommon::SetSource(const QImage& image, DataView::ImageWindow* window, DataView::Navigator* navigator)
{
    image_ = image;
    window_ = window;
    navigator_ = navigator;
}

void PrintFilterCommon::Activate()
{
    active_ = true;
}

void PrintFilterCommon::Deactivate()
{
    active_ = false;
}

QRect PrintFilterCommon::placement(const QSize& image, const QRect& page)
{
    if (image.isEmpty() || page.isEmpty())
        return QRect();
    const QSize fitted = image.scaled(page.size(), Qt::KeepAspectRatio);
    return QRect(page.left() + (page.width() - fitted.width()) / 2, page.top() + (page.height() - fitted.height()) / 2,
                 fitted.width(), fitted.height());
}

bool PrintFilterCommon::printTo(QPrinter& printer) const
{
    if (image_.isNull())
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRect target = placement(image_.size(), QRect(QPoint(0, 0), page.size()));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
    return painter.end();
}

void PrintFilterCommon::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(applicationName());
    QPrintDialog dialog(&printer, panel_ ? panel_->window() : nullptr);
    if (dialog.exec() == QDialog::Accepted)
        printTo(printer);
}

} // namespace Orvex
