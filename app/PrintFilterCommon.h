#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

class QPrinter;
class QWidget;

// The print layout of the standalone editor: a panel beside the image window with the page
// set-up, Print and Close. The image (the document's composite) is laid on the printer's page
// centred and as large as fits, keeping its aspect. The main window creates the filter on the
// first print and keeps it; Close emits CloseClicked, to which the window answers by taking its
// image window back. GUI thread.

namespace Orvex {

namespace DataView {
class ImageWindow;
class Navigator;
} // namespace DataView

class PrintFilterCommon : public QObject
{
    Q_OBJECT
public:
    explicit PrintFilterCommon(QObject* parent);
    ~PrintFilterCommon() override;

    // The panel (built once, owned by whoever shows it).
    QWidget* CreatePanel(bool withClose, bool withPrint);
    void SetSource(const QImage& image, DataView::ImageWindow* window, DataView::Navigator* navigator);
    void Activate();
    void Deactivate();
    bool isActive() const { return active_; }
    const QImage& image() const { return image_; }

    // Lays the image out on the printer's page and prints it; false for an empty image or a
    // printer that cannot start.
    bool printTo(QPrinter& printer) const;
    // Where the image goes on a page of that size (centred, the largest that fits).
    static QRect placement(const QSize& image, const QRect& page);

signals:
    void CloseClicked();

public slots:
    // The system's print dialog, then printTo.
    void print();

private:
    QImage image_;
    QPointer<QWidget> panel_;
    DataView::ImageWindow* window_ = nullptr;
    DataView::Navigator* navigator_ = nullptr;
    bool active_ = false;
};

} // namespace Orvex
