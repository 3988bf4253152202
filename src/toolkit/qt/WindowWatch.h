// The X11 watch of the main form: what Qt's X11 platform leaves unnoticed.
#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xproto.h>

// Watches the main form's X window, and closes the form as its close box
// would, so that the program ends:
//   - the window destroyed from outside (by a window manager or xdotool
//     windowclose);
//   - the close box pressed while a modal box is up (a progress box during a
//     run): Qt drops the close request of a window that a modal box blocks,
//     so every close request of the form is taken here.
// Installed on the application; does nothing where Qt has no X connection.
class TWindowWatch : public QAbstractNativeEventFilter {
public:
    TWindowWatch();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    xcb_atom_t Protocols = XCB_ATOM_NONE;
    xcb_atom_t DeleteWindow = XCB_ATOM_NONE;
};
