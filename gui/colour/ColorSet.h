#pragma once

#include "cmm/manager/ColorExchange.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// The application's one set of working colours: foreground, background and 25 custom slots. It
// exists while somebody holds it (instance() creates it when none lives); each new set reads the
// settings group "Components/SharedColorSet" and each destroyed one writes it back. GUI thread.

namespace Orvex::GUI {

class ColorSet : public QObject
{
    Q_OBJECT
public:
    struct CustomColor {
        QString name;
        DataStorage::ColorExchange color{QColor(0, 0, 0)};
        quint32 drawed = 0; // QRgb of the stored colour; in use while its alpha byte is not 0
        bool inUse() const { return drawed > 0xFFFFFF; }
    };
    static constexpr int CustomCount = 25;

    static std::shared_ptr<ColorSet> instance();
    ~ColorSet() override;

    const DataStorage::ColorExchange& foreground() const { return foreground_; }
    const DataStorage::ColorExchange& background() const { return background_; }
    const std::vector<CustomColor>& customColors() const { return customColors_; }

signals:
    void foregroundChanged(Orvex::DataStorage::ColorExchange color);
    void backgroundChanged(Orvex::DataStorage::ColorExchange color);
    void customChanged(int index);
    void foregroundInstalled(Orvex::DataStorage::ColorExchange color);
    void backgroundInstalled(Orvex::DataStorage::ColorExchange color);

public slots:
    void setForegroundColor(Orvex::DataStorage::ColorExchange color);
    void setBackgroundColor(Orvex::DataStorage::ColorExchange color);
    void setCustomColor(int index, Orvex::DataStorage::ColorExchange color);

private:
    ColorSet();

    DataStorage::ColorExchange foreground_;
    DataStorage::ColorExchange background_;
    std::vector<CustomColor> customColors_;
};

} // namespace Orvex::GUI
