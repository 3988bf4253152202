// Work off the window's thread on Qt: the messages processed meanwhile, and
// the input held back from the forms during the work and dropped just
// after; and every key told to the key policy before any window takes it.
#include "FormsNative.h"
#include "KeyStroke.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Keeps keyboard and mouse input from every window but the modal box, if
// one is up, for its lifetime: dropped, never delivered later.
class TInputBlocker : public QObject {
public:
    TInputBlocker()
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return !InModalBox(watched);
        default:
            return false;
        }
    }

private:
    static bool InModalBox(QObject* watched)
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return false;
        if (watched == modal->windowHandle())
            return true;
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && (widget == modal || modal->isAncestorOf(widget));
    }
};

std::unique_ptr<TInputBlocker> Held;
// The blockers that drop input for a moment after work, while they live.
int Dropping = 0;

// Tells every key to the key policy as it arrives, wherever it goes (the
// form's own keys and the message box's are told again there), and drops
// what the policy drops.  A shortcut (an access key) is matched on its
// ShortcutOverride: dropped too, so that it is not tried.
class TKeyWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        return KeyAction(KeyStrokeOf(*static_cast<QKeyEvent*>(event)), TKeyPlace::AnyWindow)
            == TKeyAction::Drop;
    }
};

} // namespace

void NativeWatchKeys()
{
    // Made anew for each application, and gone with it.
    static QPointer<QObject> filter;
    if (filter || !qApp)
        return;
    filter = new TKeyWatch(qApp);
    qApp->installEventFilter(filter);
}

void NativeProcessMessagesFor(int Milliseconds)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer::singleShot(Milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    // Once the application is told to quit, every loop ends at once: the
    // rest of the time is waited out.
    if (const qint64 left = Milliseconds - elapsed.elapsed(); left > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(left));
}

void NativeHoldInput(bool Hold)
{
    if (Hold)
        Held = std::make_unique<TInputBlocker>();
    else
        Held.reset();
}

void NativeDropInputFor(int Milliseconds)
{
    // What is queued now goes through the blocker at once; what comes later
    // meets it until it goes.  A box shown meanwhile is modal, and the
    // blocker lets its input through.
    auto* blocker = new TInputBlocker;
    ++Dropping;
    QObject::connect(blocker, &QObject::destroyed, [] { --Dropping; });
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    QTimer::singleShot(Milliseconds, blocker, &QObject::deleteLater);
}

bool NativeDroppingInput()
{
    return Held || Dropping > 0;
}
