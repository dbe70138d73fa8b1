#pragma once

#include "gui/styles/OrvexStyle.h"

// The dark and mid-grey members of the skinned family: OrvexStyle with another name and resource
// folder, so palettes, skin images and icons come from that folder (":/Styles/DarkStyle/",
// ":/Styles/MidStyle/"). No code of their own.

namespace Orvex::Style {

class DarkStyle : public OrvexStyle
{
    Q_OBJECT
public:
    DarkStyle();
    ~DarkStyle() override;
};

class MidStyle : public OrvexStyle
{
    Q_OBJECT
public:
    MidStyle();
    ~MidStyle() override;
};

} // namespace Orvex::Style
