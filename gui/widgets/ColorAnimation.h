#pragma once

#include <QColor>
#include <QVariantAnimation>

// A colour-valued animation: valueChanged carries every interpolated colour.

namespace Orvex::GUI {

class ColorAnimation : public QVariantAnimation
{
    Q_OBJECT
public:
    explicit ColorAnimation(QObject* parent = nullptr);
    ~ColorAnimation() override;

signals:
    void valueChanged(QColor value);

protected:
    void updateCurrentValue(const QVariant& value) override;
};

} // namespace Orvex::GUI
