#pragma once

#include "cmm/manager/ColorExchange.h"

#include <QWidget>

#include <vector>

namespace Orvex {
class SettingsGroupRO;
}

// A short row of swatches with the colours used last, most recent first. Choosing a swatch emits
// its colour; the row is kept in the settings ("Gradient/RecentColors" under the root group), so
// every panel that shows one offers the same colours. GUI thread only.

namespace Orvex::GUI {

class ColorWidget;

class RecentColors : public QWidget
{
    Q_OBJECT
public:
    explicit RecentColors(QWidget* parent = nullptr);
    ~RecentColors() override;

    void CreateSwatches(int n);
    void LoadColors(const SettingsGroupRO& group);
    void SaveColors(const SettingsGroupRO& group);
    bool isModified() const { return modified_; }
    int filledCount() const { return filledCount_; }
    const std::vector<ColorWidget*>& swatches() const { return swatches_; }

signals:
    void ColorSelected(Orvex::DataStorage::ColorExchange color);

public slots:
    void PushColor(Orvex::DataStorage::ColorExchange color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool modified_ = false;
    int filledCount_ = 0;
    std::vector<ColorWidget*> swatches_;
    QWidget* frame_ = nullptr;
};

} // namespace Orvex::GUI
