/*
 * Finds out whether clear window pixels can show, by asking the X server for a compositor on the
 * xcb platform and assuming yes elsewhere.
 */
#include "gui/styles/WindowTranslucency.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Orvex::Style {

namespace {

// -1 until asked, then 0 or 1.
int g_shown = -1;

bool compositorOnX11()
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (!connection || xcb_connection_has_error(connection)) {
        // A failed xcb_connect returns an error object, which must be released as well.
        if (connection)
            xcb_disconnect(connection);
        return false;
    }
    // The selection is per screen: default screen 0 gives "_NET_WM_CM_S0".
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    bool owned = false;
    // The argument 1 means only if it exists: a name nobody has interned gives no atom, hence no
    // owner.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()),
                              nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return owned;
}

} // namespace

bool translucentWindowsShown()
{
    if (g_shown < 0)
        g_shown = QGuiApplication::platformName() == QLatin1String("xcb") ? int(compositorOnX11()) : 1;
    return g_shown == 1;
}

void overrideTranslucentWindows(int shown) { g_shown = shown < 0 ? -1 : int(shown != 0); }

} // namespace Orvex::Style
