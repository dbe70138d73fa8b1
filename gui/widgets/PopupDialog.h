#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

// A frameless tool window that pops up over the editor with a dialog's result (done, accept,
// reject, finished) and closes itself, accepted, as soon as the user activates anything else.
// It stays open while it has the property "IgnoreAll", while the window activated is one it owns
// (a nested popup, a dialog it opened), and re-activates itself when the focus goes to the widget
// named by its property "IgnoreWidget". Escape rejects, Return and Enter accept (unless the
// keyboard is ignored). A movable popup follows a drag by its own area. GUI thread only.

namespace Orvex::GUI {

class PopupDialog : public QWidget
{
    Q_OBJECT
public:
    explicit PopupDialog(QWidget* parent = nullptr, bool movable = false);
    ~PopupDialog() override;

    void setDelayedDeactivation();
    bool isDeactivationIdle() const { return deactivationTimer_ == 0; }
    void showAt(const QPoint& pos);
    // Where `popup` should appear at pos: shifted to keep 2 pixels inside the available area of
    // the screen holding pos. Null for no popup.
    static QRect popupGeometry(const QPoint& pos, QWidget* popup);

    int result() const { return result_; }
    bool isClosed() const { return closed_; }

signals:
    void finished(int r);
    void accepted();
    void rejected();
    void leave();

public slots:
    void Activate();
    void SetIgnoreKeyboard();
    void SetEnabledKeyboard();
    virtual void done(int r);
    virtual void accept();
    virtual void reject();

protected slots:
    void TryDeactivate();

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The focus-loss check of steps 1..6; `self` false when run for a parent popup.
    void checkFocusLoss(QWidget* active);
    void deactivate();

    int result_ = 0;
    bool closed_ = false;
    bool keyboardIgnored_ = false;
    bool delayedDeactivation_ = false;
    int deactivationTimer_ = 0;
    QPoint pressPos_;
    bool movable_;
};

} // namespace Orvex::GUI
