#pragma once
// FloatingLUT: the frameless, application-modal floating window that carries the LUT editor. It
// has a title strip by which it is moved and a size grip; its one panel fills the rest. The
// style draws windows with the dynamic property "LUT" accordingly. A soft drop shadow lies just
// behind it: its Qt parent, an input-transparent translucent window that follows every move and
// resize (none without a compositor, where it would show black). GUI thread only.

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Orvex::GUI {

class RoundedWidget;

class FloatingLUT : public QWidget
{
    Q_OBJECT

public:
    explicit FloatingLUT(QWidget* parent);
    ~FloatingLUT() override;

    void addPanel(QWidget* panel);
    void setCaption(const QString& caption);
    QString caption() const;
    RoundedWidget* shadow() const;

public slots:
    // Hidden while the main window is minimised.
    void onParentStateChanged(Qt::WindowStates state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeShadow();

    QLabel* title_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QPoint grab_;
    bool moving_ = false;
};

} // namespace Orvex::GUI
