// Work off the window's thread on Qt: the messages processed meanwhile, and
// the input held back from the forms during the work and dropped just
// after; and the repeats of a held key, which press nothing.
#include "FormsNative.h"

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

// Drops the repeats of the keys that press something.  A shortcut (an
// access key) is matched on its ShortcutOverride: dropped too, so that it
// is not tried.
class TKeyRepeatFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            return false;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            return true;
        default:
            return (key->modifiers() & Qt::AltModifier) != 0;
        }
    }
};

} // namespace

void NativeDropHeldKeyRepeats()
{
    // Made anew for each application, and gone with it.
    static QPointer<QObject> filter;
    if (filter || !qApp)
        return;
    filter = new TKeyRepeatFilter(qApp);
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
