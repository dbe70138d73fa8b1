#pragma once
// FloatingLUT: the frameless, application-modal floating window that carries the LUT editor. It
// has a title strip by which it is moved and a size grip; its one panel fills the rest. The
// style draws windows with the dynamic property "LUT" accordingly. GUI thread only.

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Orvex::GUI {

class FloatingLUT : public QWidget
{
    Q_OBJECT

public:
    explicit FloatingLUT(QWidget* parent);

    void addPanel(QWidget* panel);
    void setCaption(const QString& caption);
    QString caption() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QPoint grab_;
    bool moving_ = false;
};

} // namespace Orvex::GUI
