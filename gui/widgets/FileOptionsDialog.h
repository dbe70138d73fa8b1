#pragma once

#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QRect>

class QLayout;
class QMenu;
class QToolButton;

// The frameless base of the system's dialogs. It paints its own rounded background and title
// bar (application icon, bold title, separator line, close, maximise and menu buttons, by the
// flags), follows the mouse when dragged by a free point, resizes by its border when Resizable,
// and centres itself over the largest visible window when shown. A separate translucent,
// input-transparent window (ShadowDialogWidget, the dialog's Qt parent) paints its blurred shadow
// and follows the dialog's moves, resizes, shows and hides. Subclasses put their contents in a
// layout and call addTitleMargin on it, so that the contents start 27 pixels lower (not scaled).
// GUI thread only.

namespace Orvex::GUI {

class ShadowDialogWidget;

class FileOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    enum Flag : int {
        Movable = 0x01,
        Resizable = 0x02,
        AppIcon = 0x04,
        Title = 0x08,
        CloseButton = 0x10,
        TitleSpace = 0x20,
        MaximizeButton = 0x40,
        MenuButton = 0x80,
    };
    // the flags of the system's dialogs: movable, icon, title, close button
    static constexpr int StandardFlags = 0x1D;

    FileOptionsDialog(QWidget* parent, int flags, Qt::WindowFlags extra = Qt::WindowFlags());
    ~FileOptionsDialog() override;

    // Adds 27 pixels to the layout's top margin when the flags have any bit of 0x7C.
    static void addTitleMargin(QLayout* layout, int flags);
    void setMenu(QMenu* menu);

    int flags() const { return flags_; }
    bool isMaximizedFrame() const { return maximized_; }
    int resizeZone() const { return resizeZone_; }
    ShadowDialogWidget* shadow() const;
    QToolButton* closeButton() const { return closeButton_; }
    QToolButton* maximizeButton() const { return maximizeButton_; }
    QToolButton* menuButton() const { return menuButton_; }
    const QIcon& titleIcon() const { return icon_; }

    // The zone (table of the border: 1 left, 2 top, 3 right, 4 bottom, 5..8 the corners) under a
    // dialog point; sets the cursor and resizeZone. 0 when none or not Resizable.
    int hitTest(const QPoint& pos);
    // The title bar's icon and title rectangles at the current scale (for painting and tests).
    QRect iconRect() const;
    int titleBarHeight() const;

protected slots:
    void maximizeWindow();
    void closeWindow();
    void buttonMenuClick();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeShadow(const QPoint& pos, const QSize& size);
    void placeButtons();
    void resizeTo(QPoint globalPos);

    QPoint pressPos_;
    QToolButton* maximizeButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QIcon icon_;
    bool maximized_ = false;
    QSize normalSize_;
    QPoint normalPos_;
    int resizeZone_ = 0;
    bool resizing_ = false;
    QPoint lastGlobalPos_;
    int flags_;
};

} // namespace Orvex::GUI
