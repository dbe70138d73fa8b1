#pragma once

namespace Orvex::DataStorage {
class ColorExchange;
}

// A widget that can give the colour under a point (the colour dialog's picker asks it on a
// press anywhere in the application).

namespace Orvex::GUI {

class IColorExchanger
{
public:
    virtual ~IColorExchanger();
    // The colour at the widget point (x, y) into out; false when there is none.
    virtual bool colorAt(int x, int y, DataStorage::ColorExchange& out) = 0;
};

} // namespace Orvex::GUI
