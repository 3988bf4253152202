// Typing for the tests of the built program where no tool can type into its
// window (a Wayland compositor without a virtual keyboard, as a headless
// weston is): preloaded into the program (LD_PRELOAD=.../libtype_keys.so),
// it types TYPE_KEYS into the window once one is up, as the keyboard would,
// a press and a release at a time to the control that has the focus: a tab
// is Tab, a newline Return, \x01 Ctrl+A, and any other character itself.
// The keys carry no time of their own, as a test's do not.
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

namespace {

void Type(QWidget* Window, const QString& Keys)
{
    for (const QChar c : Keys) {
        Qt::Key key = Qt::Key(c.toUpper().unicode());
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        QString text = c;
        if (c == '\t') {
            key = Qt::Key_Tab;
        } else if (c == '\n') {
            key = Qt::Key_Return;
            text = "\r";
        } else if (c == '\x01') {
            key = Qt::Key_A;
            modifiers = Qt::ControlModifier;
            text.clear();
        }
        for (const QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
            QWidget* target = Window->focusWidget() ? Window->focusWidget() : Window;
            QKeyEvent event(type, key, modifiers, text);
            QApplication::sendEvent(target, &event);
        }
    }
}

void StartTyping()
{
    const QString keys = qEnvironmentVariable("TYPE_KEYS");
    if (keys.isEmpty())
        return;
    auto* look = new QTimer(qApp);
    QObject::connect(look, &QTimer::timeout, [look, keys] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || !window->focusWidget())
                continue;
            look->stop();
            look->deleteLater();
            Type(window, keys);
            return;
        }
    });
    look->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartTyping)
