#pragma once

#include <QObject>
#include <QPoint>

class QAbstractSpinBox;

// Turns a Ctrl+drag on a spin box's text field into step changes (stepBy with the horizontal
// distance moved): with Ctrl held over the field it shows the slider cursor, a press starts the
// drag and text is not selected meanwhile. GUI thread only.

namespace Orvex::GUI {

class SpinBoxBuster : public QObject
{
    Q_OBJECT
public:
    explicit SpinBoxBuster(QObject* parent = nullptr);
    ~SpinBoxBuster() override;

    // Filters the spin box and its line edit and hands stepBy to the callable (context: buster).
    template <class F>
    static void attach(SpinBoxBuster* buster, QAbstractSpinBox* box, F&& callable)
    {
        install(buster, box);
        QObject::connect(buster, &SpinBoxBuster::stepBy, buster, std::forward<F>(callable));
    }

    bool isCtrlDown() const { return ctrlDown_; }
    bool isDragging() const { return dragging_; }

signals:
    void stepBy(int v);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void install(SpinBoxBuster* buster, QAbstractSpinBox* box);
    void refreshCursor();

    bool ctrlDown_ = false;
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint lastPos_;
};

} // namespace Orvex::GUI
