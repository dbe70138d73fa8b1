#pragma once
// Where a monitor's ICC profile comes from on this platform. On X11 (the xcb platform) a colour
// managed desktop publishes the profile of monitor n in the root window property
// "_ICC_PROFILE" (n = 0) or "_ICC_PROFILE_<n>"; elsewhere there is none and the registry falls
// back to sRGB. GUI thread; reads nothing but that property, at most 64 MiB of it.
#include <QByteArray>

namespace Orvex::CMM {

class DisplayProfileSource
{
public:
    // The profile data of Qt's screen n, or empty.
    static QByteArray profileData(int screen);
    // The property name of screen n.
    static QByteArray propertyName(int screen);
};

} // namespace Orvex::CMM
