// The display choice: only a display that answers, and for which Qt has
// its platform plugin, is offered to Qt, so that Qt neither warns nor
// aborts; what fails is said in one line with what would mend it.
#include "Display.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Whether Qt can find a platform plugin of one of these file names: in
// QT_QPA_PLATFORM_PLUGIN_PATH or the platforms folder of a plugin path.
bool HasPlatformPlugin(std::initializer_list<const char*> Files)
{
    QStringList dirs = QCoreApplication::libraryPaths();
    for (QString& dir : dirs)
        dir += "/platforms";
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM_PLUGIN_PATH"))
        dirs.prepend(qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"));
    for (const QString& dir : dirs)
        for (const char* file : Files)
            if (QFileInfo::exists(dir + '/' + file))
                return true;
    return false;
}

// What keeps a display from serving the window, with what would mend it;
// an empty Problem when nothing does.
struct TDisplayCheck {
    std::string Problem;
    std::string Advice;
    std::shared_ptr<void> XProbe; // the connection to a display that answers
};

TDisplayCheck CheckXDisplay(const std::string& Display)
{
    if (!HasPlatformPlugin({ "libqxcb.so" }))
        return { "Qt's X11 platform plugin is missing for the X display \"" + Display + "\"",
            "install libqt6gui6", {} };
    int screen = 0;
    std::shared_ptr<void> connection(xcb_connect(Display.c_str(), &screen),
        [](void* c) { xcb_disconnect(static_cast<xcb_connection_t*>(c)); });
    if (xcb_connection_has_error(static_cast<xcb_connection_t*>(connection.get())) != 0)
        return { "the X display \"" + Display + "\" (DISPLAY) does not answer",
            "set DISPLAY to a running X server, or start the program under xvfb-run", {} };
    return { {}, {}, std::move(connection) };
}

TDisplayCheck CheckWaylandDisplay(const std::string& Display)
{
    // The compositor's socket, as libwayland finds it.
    std::string socketPath = Display;
    if (Display.front() != '/') {
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return { "the Wayland display \"" + Display
                    + "\" (WAYLAND_DISPLAY) cannot be found without XDG_RUNTIME_DIR",
                "set XDG_RUNTIME_DIR as the desktop session does", {} };
        socketPath = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString() + '/' + Display;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    bool answers = socketPath.size() < sizeof address.sun_path;
    if (answers) {
        socketPath.copy(address.sun_path, socketPath.size());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        answers = fd >= 0
            && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            close(fd);
    }
    if (!answers)
        return { "no Wayland compositor answers on \"" + Display + "\" (WAYLAND_DISPLAY)",
            "set WAYLAND_DISPLAY to a running compositor's socket", {} };
    if (!HasPlatformPlugin({ "libqwayland-generic.so", "libqwayland-egl.so" }))
        return { "Qt's Wayland platform plugin is missing for the Wayland display \"" + Display
                + "\"",
            "install qt6-wayland", {} };
    return {};
}

} // namespace

TDisplayChoice ChooseDisplay(const char* Name, const QByteArray& UserPlatform)
{
    if (!UserPlatform.isEmpty())
        return {};
    const std::string x11 = qEnvironmentVariable("DISPLAY").toStdString();
    const std::string wayland = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
    if (x11.empty() && wayland.empty())
        return { {},
            std::string(Name)
                + ": no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
                  "set); start it from a desktop session, or under xvfb-run",
            {} };
    // The Wayland display if it answers and Qt has the plugin for it, and
    // the X display if it answers, X first in an X11 session.
    std::vector<TDisplayCheck> failed;
    QByteArrayList offered;
    std::shared_ptr<void> xProbe;
    for (const bool waylandTurn : { true, false }) {
        const std::string& display = waylandTurn ? wayland : x11;
        if (display.empty())
            continue;
        TDisplayCheck check = waylandTurn ? CheckWaylandDisplay(display) : CheckXDisplay(display);
        if (check.Problem.empty()) {
            offered.push_back(waylandTurn ? "wayland" : "xcb");
            if (check.XProbe)
                xProbe = check.XProbe;
        } else
            failed.push_back(std::move(check));
    }
    if (qgetenv("XDG_SESSION_TYPE") == "x11")
        std::reverse(offered.begin(), offered.end());
    if (!offered.isEmpty())
        return { offered.join(';'), {}, xProbe };
    std::string problems, advice;
    for (const TDisplayCheck& check : failed) {
        problems += (problems.empty() ? "" : " and ") + check.Problem;
        advice += (advice.empty() ? "" : ", or ") + check.Advice;
    }
    return { {}, std::string(Name) + ": cannot show the window: " + problems + "; " + advice, {} };
}
