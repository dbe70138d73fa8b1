/*
 * Fetches a monitor's ICC profile from a property of the X11 root window. profileData checks the
 * platform and forms the property name, then readRootProperty opens a connection of its own,
 * resolves the name and reads the value in two requests. A failure at any step ends in an empty
 * array, and the connection is closed before returning.
 */
#include "cmm/manager/DisplayProfileSource.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace Orvex::CMM {

namespace {
constexpr quint32 kMaxProfileBytes = 64u << 20;

QByteArray readRootProperty(const QByteArray &name)
{
    // The display the xcb platform plugin uses: its -display argument is not visible here, so
    // the environment's DISPLAY, as the plugin itself defaults to.
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    QByteArray data;
    // xcb_connect reports failure through a connection object in an error state, which still has
    // to be released with xcb_disconnect.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return data;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (it.rem && it.data) {
        const xcb_window_t root = it.data->root;
        // The 1 means only if it exists: an unknown name gives XCB_ATOM_NONE instead of creating
        // an atom on the server.
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, quint16(name.size()), name.constData()), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            // first the length, then the whole value in 32-bit units
            xcb_get_property_reply_t *head = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
            // A request for zero units returns no data, but bytes_after then holds the full size
            // of the value.
            const quint32 total = head ? head->bytes_after : 0;
            std::free(head);
            if (total > 0 && total <= kMaxProfileBytes) {
                // The length counts 32-bit units, so it is rounded up: 5 bytes ask for 2 units,
                // where 1 would cut off the last byte.
                xcb_get_property_reply_t *reply = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, (total + 3) / 4),
                    nullptr);
                if (reply && reply->format == 8) {
                    const int len = xcb_get_property_value_length(reply);
                    data = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), len);
                }
                std::free(reply);
            }
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return data;
}
} // namespace

QByteArray DisplayProfileSource::propertyName(int screen)
{
    return screen <= 0 ? QByteArrayLiteral("_ICC_PROFILE") : QByteArrayLiteral("_ICC_PROFILE_") + QByteArray::number(screen);
}

QByteArray DisplayProfileSource::profileData(int screen)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QByteArray();
    return readRootProperty(propertyName(screen));
}

} // namespace Orvex::CMM
