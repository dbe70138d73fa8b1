#pragma once

#include <QCommonStyle>

// The common base of the system's widget styles. It adds the one operation by which the rest of
// the interface tells the style families apart: 0 for the skinned family, 1 for the modern
// family (the modern style and everything derived from it).

namespace Orvex::Style {

class BaseStyle : public QCommonStyle
{
public:
    ~BaseStyle() override;
    virtual int styleKind() const = 0;
};

} // namespace Orvex::Style
