#pragma once

#include <QVariantAnimation>

// An integer-valued animation: int(float(to - from) * progress + from), truncated.

namespace Orvex::GUI {

class IntAnimation : public QVariantAnimation
{
    Q_OBJECT
public:
    explicit IntAnimation(QObject* parent = nullptr);
    ~IntAnimation() override;

signals:
    void valueChanged(int value);

protected:
    void updateCurrentValue(const QVariant& value) override;
    QVariant interpolated(const QVariant& from, const QVariant& to, qreal progress) const override;
};

} // namespace Orvex::GUI
