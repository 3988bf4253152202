// The application on Qt: starting Qt on the display chosen, its message
// loop and its end, the program's names, the message boxes and the busy
// pointer.
#include "DialogFrame.h"
#include "Display.h"
#include "FormsNative.h"
#include "KeyStroke.h"
#include "Process.h"
#include "QtHandle.h"
#include "WindowWatch.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDialog>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// Left to the end of the process unless Run shuts Qt down: a static object
// would be destroyed after Qt's own statics.
QApplication* App = nullptr;
TWindowWatch* Watch = nullptr;

// The one line for a display that fails Qt all the same, and the message
// handler in place before.
std::string StartFailure;
QtMessageHandler QtHandler = nullptr;

// While QApplication is made: Qt's fatal error on a display that fails it
// all the same becomes that line and status 1, and Qt's notes on the
// platform plugins it tried are dropped (the line says what failed; a
// platform that serves needs no note).  Qt aborts the process after a
// fatal message, so this _exit is the only way out there: no caller can be
// told; everything else that fails to start is returned to the caller.
void StartMessageHandler(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
    if (Type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", StartFailure.c_str());
        std::fflush(stderr);
        _exit(1);
    }
    if (Context.category && std::strncmp(Context.category, "qt.qpa.", 7) == 0)
        return;
    QtHandler(Type, Context, Message);
}

// Qt's last words before it ends the process, its display gone: X11's
// platform then calls exit, Wayland's _exit, which runs nothing registered
// with atexit.  Either way the work under way stops, or ends whole, first.
constexpr const char* DisplayLost[] = { "The X11 connection broke", "The Wayland connection broke",
    "The Wayland connection experienced a fatal error" };

// While the application lives: Qt's messages as Qt has them, and the work
// stopped when Qt says that the display is gone (on the thread that saw
// it, which may not be the window's).
void RunMessageHandler(QtMsgType Type, const QMessageLogContext& Context, const QString& Message)
{
    QtHandler(Type, Context, Message);
    if (Type != QtWarningMsg)
        return;
    for (const char* lost : DisplayLost)
        if (Message.startsWith(QLatin1String(lost))) {
            WindowSystemLost();
            return;
        }
}

// Qt wraps a box's text only where a line may break, so that a long path
// would run past the box's edge: a zero-width space is put where one may
// break too, in the text shown alone.
constexpr char16_t ZeroWidthSpace = 0x200B;

class TMessageBox : public QMessageBox {
public:
    TMessageBox(Icon icon, const QString& caption, const QString& text, const QString& shown)
        : QMessageBox(icon, caption, shown, QMessageBox::Ok)
        , Text(text)
    {
        // Read by screen readers as the message it is, not the text shown.
        if (auto* label = findChild<QLabel*>("qt_msgbox_label"))
            label->setAccessibleName(text);
    }

protected:
    // Copying takes the whole text, as the key policy says, not the text
    // shown with Qt's own frame of lines around it.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (KeyAction(KeyStrokeOf(*event), TKeyPlace::Message) == TKeyAction::CopyText) {
            QGuiApplication::clipboard()->setText(Text);
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    const QString Text;
};

// A text of lines and columns in a message box: a fixed-pitch font, and
// each line as it is, where QMessageBox would wrap a text past a width of
// its own.
class TTextBox : public TMessageBox {
public:
    TTextBox(const QString& caption, const QString& text)
        : TMessageBox(QMessageBox::NoIcon, caption, text, text)
    {
        setTextFormat(Qt::PlainText);
        if (auto* label = findChild<QLabel*>("qt_msgbox_label"))
            label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }

protected:
    // QMessageBox sizes itself as it shows, wrapping the text where it is
    // wide: then the lines are unwrapped again, and the box takes the size
    // they need.
    void showEvent(QShowEvent* event) override
    {
        TMessageBox::showEvent(event);
        if (auto* label = findChild<QLabel*>("qt_msgbox_label")) {
            label->setWordWrap(false);
            layout()->invalidate();
            setFixedSize(layout()->totalSizeHint());
            // Centred again, at its size.
            move(screen()->availableGeometry().center() - frameGeometry().center() + pos());
        }
    }
    // And again at each request of its layout, which this box keeps to
    // itself.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            return QDialog::event(event);
        return TMessageBox::event(event);
    }
};

// Qt's own options that take the argument after them as their value (an
// option given as -name=value takes it along).
constexpr std::string_view QtValueOptions[] = { "platform", "platformpluginpath", "platformtheme",
    "plugin", "qwindowgeometry", "geometry", "qwindowtitle", "title", "qwindowicon", "icon",
    "session", "display", "name", "style", "stylesheet" };

// The arguments that are none of Qt's, as Qt reads them: every one that
// starts with no dash and is no option's value.
std::vector<std::string> NotQtsArguments(int argc, char** argv)
{
    std::vector<std::string> strays;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.empty() || arg[0] != '-') {
            strays.emplace_back(arg);
            continue;
        }
        arg.remove_prefix(arg.substr(0, 2) == "--" ? 2 : 1);
        if (std::find(std::begin(QtValueOptions), std::end(QtValueOptions), arg)
            != std::end(QtValueOptions))
            ++i;
    }
    return strays;
}

} // namespace

TStartResult NativeInitialize(int argc, char** argv)
{
    const char* name = program_invocation_short_name;
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // The window system's own arguments (-platform, -style, -reverse) go to
    // Qt as they are.
    std::vector<char*> arguments { program_invocation_name };
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
        if (std::string_view(argv[i]) == "-platform" && i + 1 < argc)
            platform = argv[i + 1];
    }
    TDisplayChoice choice = ChooseDisplay(name, platform);
    // Without a display Qt takes no argument: those it would not take are
    // told all the same.
    if (!choice.Failure.empty())
        return { false, choice.Failure, NotQtsArguments(argc, argv) };
    if (!choice.Platform.isEmpty())
        platform = choice.Platform;
    StartFailure = std::string(name)
        + ": cannot show the window: Qt could not start the window system \""
        + platform.toStdString() + "\" (DISPLAY \"" + qEnvironmentVariable("DISPLAY").toStdString()
        + "\", WAYLAND_DISPLAY \"" + qEnvironmentVariable("WAYLAND_DISPLAY").toStdString()
        + "\"); set DISPLAY or WAYLAND_DISPLAY to a running display, or QT_QPA_PLATFORM to a "
          "platform Qt has";
    QtHandler = qInstallMessageHandler(StartMessageHandler);

    // Qt keeps the arguments for the application's life: the program's
    // name, the platform chosen here, the window system's own arguments.
    static QByteArray platformName = platform;
    static char platformOption[] = "-platform";
    if (!choice.Platform.isEmpty())
        arguments.insert(arguments.begin() + 1, { platformOption, platformName.data() });
    static std::vector<char*> qtArguments;
    qtArguments = arguments;
    qtArguments.push_back(nullptr);
    static int qtArgc;
    qtArgc = static_cast<int>(qtArguments.size()) - 1;
    App = new QApplication(qtArgc, qtArguments.data());
    qInstallMessageHandler(RunMessageHandler);
    choice.XProbe.reset(); // Qt holds its own connection now
    Watch = new TWindowWatch;
    App->installNativeEventFilter(Watch);
    // SIGHUP, SIGINT and SIGTERM close the main form as its close box does,
    // from the loop, once the descriptor that the runtime gives says so.
    if (const int requests = CatchEndRequests(); requests >= 0) {
        auto* notifier = new QSocketNotifier(requests, QSocketNotifier::Read, App);
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            while (const int sig = TakeEndRequest())
                EndRequested(sig);
        });
    }
    // Qt has taken its own options out of the arguments: what is left after
    // the program's name is no one's.
    return { true, {},
        std::vector<std::string>(qtArguments.begin() + 1, qtArguments.begin() + qtArgc) };
}

void NativeRunLoop(TForm* MainForm)
{
    QObject::connect(static_cast<QDialog*>(QtWidget(MainForm->Handle())), &QDialog::finished, App,
        &QCoreApplication::quit);
    App->setQuitOnLastWindowClosed(true);
    App->exec();
}

void NativeShutdown()
{
    ReleaseEndRequests();
    qInstallMessageHandler(QtHandler);
    App->removeNativeEventFilter(Watch);
    delete App;
    App = nullptr;
    delete Watch;
    Watch = nullptr;
}

std::string NativeProgramName()
{
    return program_invocation_short_name;
}

void NativeSetDesktopIdentity(const std::string& DesktopFileId, const std::string& IconName)
{
    // Qt's X11 windows take WM_CLASS from RESOURCE_NAME and the application
    // name, its Wayland windows the app id from the desktop file name.
    qputenv("RESOURCE_NAME", QByteArray::fromStdString(DesktopFileId));
    QCoreApplication::setApplicationName(QtText(DesktopFileId));
    QGuiApplication::setDesktopFileName(QtText(DesktopFileId));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QtText(IconName), QIcon(QtText(":/icons/" + IconName + ".svg"))));
}

void NativeMessageBox(
    const std::string& Caption, const std::string& Text, const std::string& Shown, bool Error)
{
    TMessageBox box(Error ? QMessageBox::Critical : QMessageBox::NoIcon, QtText(Caption),
        QtText(Text), QtText(WithBreaks(Shown, QString(QChar(ZeroWidthSpace)).toStdString())));
    if (TDialogFrame::Wanted())
        new TDialogFrame(&box);
    box.exec();
}

void NativeTextBox(const std::string& Caption, const std::string& Text)
{
    TTextBox box(QtText(Caption), QtText(Text));
    if (TDialogFrame::Wanted())
        new TDialogFrame(&box);
    box.exec();
}

void NativeHoldSessionEnd(const std::string& /*Reason*/)
{
    // A Linux session ends the program by a signal, which the program
    // handles itself: there is nothing to hold back here.
}

void NativeBusyPointer(bool Busy)
{
    if (Busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}
