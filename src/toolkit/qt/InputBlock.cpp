// Input and messages on Qt: every input event told to the shared part, with
// its time, before any window takes it, and every key to the key policy;
// the window system's clock; the messages processed while work runs.
#include "FormsNative.h"
#include "KeyStroke.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QInputEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdint>

namespace {

// The window system's clock, as this process sees it.  X11's and Wayland's
// input events carry the milliseconds of the X server's or the compositor's
// own clock, wrapping at 32 bits.  A local server (Xorg, Xvfb, weston and
// the compositors over libinput) keeps CLOCK_MONOTONIC, which steady_clock
// reads here; a remote X server keeps a clock of its own.  So the offset of
// the two is taken as the least (received here - made there) over the
// events seen: exact where the clocks agree, and else off by the shortest
// delay seen, toward taking an event made just before a fence.  Until an
// event has come, the clocks are taken to agree.
class TEventClock {
public:
    void Note(std::uint32_t Time)
    {
        const auto offset = static_cast<std::int32_t>(Local() - Time);
        if (!Calibrated || offset < Offset) {
            Offset = offset;
            Calibrated = true;
        }
    }

    std::uint32_t Now() const
    {
        return Local() - static_cast<std::uint32_t>(Offset);
    }

private:
    static std::uint32_t Local()
    {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    bool Calibrated = false;
    std::int32_t Offset = 0;
} Clock;

bool IsKey(QEvent::Type Type)
{
    return Type == QEvent::KeyPress || Type == QEvent::KeyRelease
        || Type == QEvent::ShortcutOverride;
}

bool IsInput(QEvent::Type Type)
{
    switch (Type) {
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return IsKey(Type);
    }
}

// Whether an event goes to the modal box up, if one is.
bool InModalBox(QObject* Watched)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return false;
    if (Watched == modal->windowHandle())
        return true;
    auto* widget = qobject_cast<QWidget*>(Watched);
    return widget && (widget == modal || modal->isAncestorOf(widget));
}

// Tells every input event to InputTaken as it arrives, wherever it goes,
// and every key to the key policy (the form's own keys and the message
// box's are told again there), and drops what either drops.  The window
// system's events come to their window (a QWindow) first, with their time:
// the clock notes it.  A key keeps its time on the way to a widget (a
// test's keys have none); a click's or the wheel's is read at the window
// alone, as the clicks a test sends straight to a widget count times of
// their own.  A shortcut (an access key) is matched on its
// ShortcutOverride: dropped there, it is not tried.
class TInputWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (!IsInput(type))
            return false;
        const bool atWindow = watched->isWindowType();
        std::uint32_t time = 0;
        if (type != QEvent::Shortcut && (atWindow || IsKey(type)))
            time = static_cast<std::uint32_t>(static_cast<QInputEvent*>(event)->timestamp());
        if (atWindow && time != 0)
            Clock.Note(time);
        if (!InputTaken(InModalBox(watched) ? TInputPlace::Box : TInputPlace::Form, time))
            return true;
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
            return false;
        return KeyAction(KeyStrokeOf(*static_cast<QKeyEvent*>(event)), TKeyPlace::AnyWindow)
            == TKeyAction::Drop;
    }
};

} // namespace

void NativeWatchInput()
{
    // Made anew for each application, and gone with it.
    static QPointer<QObject> filter;
    if (filter || !qApp)
        return;
    filter = new TInputWatch(qApp);
    qApp->installEventFilter(filter);
}

std::uint32_t NativeInputClock()
{
    return Clock.Now();
}

void NativeProcessMessagesFor(int Milliseconds)
{
    // Returns once events have come and been processed (a press of Stop
    // among them), or the time is up: the timer is one of them.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(Milliseconds);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void NativeWorkUnderWay(bool /*UnderWay*/)
{
    // Qt keeps a request to quit itself: every loop ends once it is made.
}
