// Which of the session's displays the program opens: Wayland where its
// compositor answers and Qt has the plugin for it, else X11, unless the
// user named Qt's platform; and the one line that says why none will do.
#pragma once

#include <QByteArray>

#include <memory>
#include <string>

struct TDisplayChoice {
    // What to pass to Qt as -platform ("wayland;xcb", "xcb", ...), empty
    // when the user named the platform (QT_QPA_PLATFORM or -platform).
    QByteArray Platform;
    // Why no display will do, as one line starting with the program's name;
    // empty when one will.
    std::string Failure;
    // The check's connection to the X display, to be held until Qt has its
    // own: an X server that resets when its last client leaves (Xvfb, a
    // bare X server) refuses connections while it resets.
    std::shared_ptr<void> XProbe;
};

// Chooses for the program Name; UserPlatform is the platform the user
// named, if any.
TDisplayChoice ChooseDisplay(const char* Name, const QByteArray& UserPlatform);
