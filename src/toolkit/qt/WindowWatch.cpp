// The X11 watch of the main form.
#include "WindowWatch.h"

#include "Forms.h"
#include "QtHandle.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

TWindowWatch::TWindowWatch()
{
    // Qt's offscreen platform may answer as X11 without a connection.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    const auto atom = [connection = x11->connection()](const char* name) -> xcb_atom_t {
        const auto cookie
            = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
        std::free(reply);
        return value;
    };
    Protocols = atom("WM_PROTOCOLS");
    DeleteWindow = atom("WM_DELETE_WINDOW");
}

bool TWindowWatch::nativeEventFilter(
    const QByteArray& eventType, void* message, qintptr* /*result*/)
{
    if (eventType != "xcb_generic_event_t" || !Application->MainForm)
        return false;
    QWidget* window = QtWidget(Application->MainForm->Handle());
    const xcb_window_t id = window->internalWinId();
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    bool close = false;
    bool handled = false;
    switch (event->response_type & 0x7f) {
    case XCB_DESTROY_NOTIFY:
        close = id != 0 && reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == id;
        break;
    case XCB_CLIENT_MESSAGE: {
        const auto* request = reinterpret_cast<const xcb_client_message_event_t*>(event);
        close = handled = id != 0 && request->window == id && request->type == Protocols
            && Protocols != XCB_ATOM_NONE && request->data.data32[0] == DeleteWindow;
        break;
    }
    default:
        break;
    }
    if (close)
        QMetaObject::invokeMethod(
            window, [] { Application->MainForm->Close(); }, Qt::QueuedConnection);
    return handled;
}
