// The toolkit's back end on Qt Widgets, with the X11 watch of the main form.
#include "platform/Forms.h"

#include "platform/FormsNative.h"
#include "platform/SysUtils.h"
#include "platform/qt/QtHandle.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <string_view>

namespace {

QString ToQ(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// The Qt window behind a form: a dialog, for its default-button handling.
class TFormWindow : public QDialog {
public:
    explicit TFormWindow(TForm* AForm)
        : Form(AForm)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape is bound to no button here.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        bool canClose = true;
        if (Form->OnCloseQuery)
            Application->Dispatch([&] { Form->OnCloseQuery(Form, canClose); });
        if (!canClose) {
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }

private:
    TForm* Form;
};

// Watches the main form's X window for what Qt leaves unnoticed, and closes
// the form as its close box would, so that the program ends:
//   - the window destroyed from outside (by a window manager or xdotool
//     windowclose);
//   - the close box pressed while a modal box is up (a progress box during a
//     run): Qt drops the close request of a window that a modal box blocks,
//     so every close request of the form is taken here.
class TWindowWatch : public QAbstractNativeEventFilter {
public:
    TWindowWatch()
    {
        // Qt's offscreen platform may answer as X11 without a connection.
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return;
        const auto atom = [connection = x11->connection()](const char* name) -> xcb_atom_t {
            const auto cookie = xcb_intern_atom(
                connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
            const xcb_atom_t value = reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
            std::free(reply);
            return value;
        };
        Protocols = atom("WM_PROTOCOLS");
        DeleteWindow = atom("WM_DELETE_WINDOW");
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) override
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
            close = id != 0
                && reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == id;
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

private:
    xcb_atom_t Protocols = XCB_ATOM_NONE;
    xcb_atom_t DeleteWindow = XCB_ATOM_NONE;
};

// ---- The back end's parts

class TDialogFrame;

struct TForm::TNative {
    TFormWindow* Window;
    // Where the controls go: the window, or inside the frame the form draws.
    QWidget* Client;
    TDialogFrame* Frame = nullptr;
};

struct TApplication::TNative {
    std::unique_ptr<QApplication> App;
    std::unique_ptr<TWindowWatch> Watch;
};

// ---- TControl

TControl::TControl(TForm* AOwner, THandle AHandle)
    : TComponent(AOwner)
    , NativeHandle(AHandle)
{
    QtWidget(NativeHandle)->setParent(AOwner->Native->Client);
    QtWidget(NativeHandle)->show();
}

THandle TControl::ClientOf(TForm* AForm)
{
    return HandleOf(AForm->Native->Client);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    QtWidget(NativeHandle)->setGeometry(ALeft, ATop, AWidth, AHeight);
}

// ---- TWinControl

TWinControl::TWinControl(TForm* AOwner, THandle AHandle)
    : TControl(AOwner, AHandle)
    , Form(AOwner)
{
    QtWidget(NativeHandle)->setFocusPolicy(Qt::StrongFocus);
    Form->TabControls.push_back(this);
}

void NativeSetTabOrder(const std::vector<TWinControl*>& Controls)
{
    for (std::size_t i = 1; i < Controls.size(); ++i)
        QWidget::setTabOrder(QtWidget(Controls[i - 1]->Handle()), QtWidget(Controls[i]->Handle()));
}

// ---- TLabel

namespace {

template <class T> T* Widget(THandle Handle)
{
    return static_cast<T*>(QtWidget(Handle));
}

} // namespace

TLabel::TLabel(TForm* AOwner)
    : TControl(AOwner, HandleOf(new QLabel))
{
    auto* Label = Widget<QLabel>(NativeHandle);
    Label->setFocusPolicy(Qt::NoFocus);
    Label->setTextFormat(Qt::PlainText);
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const std::string& ACaption)
{
    Widget<QLabel>(NativeHandle)->setText(ToQ(ACaption));
    AdjustBounds();
}

void TLabel::SetFocusControl(TWinControl* AControl)
{
    auto* Label = Widget<QLabel>(NativeHandle);
    Label->setBuddy(QtWidget(AControl->Handle()));
    QtWidget(AControl->Handle())->setAccessibleName(Label->text());
}

void TLabel::AdjustBounds()
{
    auto* Label = Widget<QLabel>(NativeHandle);
    const QFontMetrics metrics(Label->font());
    // Advance of the whole text, and the glyphs' own extent where they reach past it.
    const int width = std::max(
        metrics.horizontalAdvance(Label->text()), metrics.boundingRect(Label->text()).right() + 1);
    Label->resize(width, metrics.height());
}

// ---- TEdit

TEdit::TEdit(TForm* AOwner)
    : TWinControl(AOwner, HandleOf(new QLineEdit))
{
    // Qt cuts text at 32767 characters unless told otherwise.
    Widget<QLineEdit>(NativeHandle)->setMaxLength(std::numeric_limits<int>::max());
}

void TEdit::SetText(const std::string& AText)
{
    Widget<QLineEdit>(NativeHandle)->setText(ToQ(AText));
}

std::string TEdit::Text() const
{
    return Widget<QLineEdit>(NativeHandle)->text().toStdString();
}

// ---- TButton

TButton::TButton(TForm* AOwner)
    : TWinControl(AOwner, HandleOf(new QPushButton))
{
    auto* Button = Widget<QPushButton>(NativeHandle);
    // Enter presses a button that has the focus.
    Button->setAutoDefault(true);
    QObject::connect(Button, &QPushButton::clicked, [this] {
        if (OnClick)
            Application->Dispatch([this] { OnClick(this); });
    });
}

void TButton::SetCaption(const std::string& ACaption)
{
    Widget<QPushButton>(NativeHandle)->setText(ToQ(ACaption));
}

void TButton::SetDefault(bool ADefault)
{
    Widget<QPushButton>(NativeHandle)->setDefault(ADefault);
}

// ---- TForm

// The frame of a dialog that the program draws itself where Qt's would not
// fit a dialog: on Wayland, Qt's own title bar offers minimise and maximise
// whatever the window's flags.  It is a title bar with the window's title
// and a close box, which drags the window, and a thin border; the window
// takes no frame from Qt or the compositor, and keeps its contents (its
// layout, or a client widget kept at its contents rectangle) inside it.
class TDialogFrame : public QWidget {
public:
    static constexpr int Border = 1;
    static constexpr int TitleHeight = 26;

    static bool Wanted()
    {
        return QGuiApplication::platformName().startsWith("wayland");
    }

    // Frames a window that is not shown yet.
    explicit TDialogFrame(QWidget* AWindow, QWidget* AClient = nullptr)
        : QWidget(AWindow)
        , Client(AClient)
        , CloseBox(new QToolButton(this))
    {
        // Qt drops FramelessWindowHint beside a close button's hint.
        AWindow->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        AWindow->setContentsMargins(Border, Border + TitleHeight, Border, Border);
        CloseBox->setFocusPolicy(Qt::NoFocus);
        CloseBox->setAutoRaise(true);
        CloseBox->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
        CloseBox->setAccessibleName("Close");
        QObject::connect(CloseBox, &QToolButton::clicked, AWindow, &QWidget::close);
        AWindow->installEventFilter(this);
        Fit();
    }

    // The window's size for a client area of the given size.
    static QSize WindowSize(int ClientWidth, int ClientHeight)
    {
        return { ClientWidth + 2 * Border, ClientHeight + TitleHeight + 2 * Border };
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        const QRect title(Border, Border, width() - 2 * Border, TitleHeight);
        const bool active = window()->isActiveWindow();
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.fillRect(title, palette().color(QPalette::Window).darker(active ? 115 : 105));
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(
            palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::WindowText));
        const QRect text = title.adjusted(8, 0, -TitleHeight, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font).elidedText(window()->windowTitle(), Qt::ElideRight, text.width()));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && event->position().y() < Border + TitleHeight
            && window()->windowHandle())
            window()->windowHandle()->startSystemMove();
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
            Fit();
            break;
        case QEvent::WindowTitleChange:
        case QEvent::ActivationChange:
            update();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The whole window, under its contents; the close box at the right of
    // the title bar.
    void Fit()
    {
        setGeometry(parentWidget()->rect());
        lower();
        if (Client)
            Client->setGeometry(parentWidget()->contentsRect());
        const int side = TitleHeight - 6;
        CloseBox->setGeometry(width() - Border - 3 - side, Border + 3, side, side);
    }

    QWidget* Client;
    QToolButton* CloseBox;
};

TForm::TForm(TComponent* AOwner)
    : TComponent(AOwner)
    , Native(std::make_unique<TNative>())
{
    Native->Window = new TFormWindow(this);
    Native->Client = Native->Window;
    Native->Window->setAttribute(Qt::WA_DeleteOnClose, false);
}

TForm::~TForm()
{
    DestroyComponents();
    delete Native->Window;
}

THandle TForm::Handle() const
{
    return HandleOf(Native->Window);
}

void TForm::SetCaption(const std::string& ACaption)
{
    Native->Window->setWindowTitle(ToQ(ACaption));
}

void TForm::SetBorderStyle(TFormBorderStyle AStyle)
{
    switch (AStyle) {
    case TFormBorderStyle::bsDialog:
        Native->Window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
        if (TDialogFrame::Wanted() && !Native->Frame) {
            // The controls go into a client widget inside the frame.
            const QSize clientSize = Native->Window->size();
            Native->Client = new QWidget(Native->Window);
            for (QObject* child : Native->Window->children())
                if (auto* control = qobject_cast<QWidget*>(child);
                    control && control != Native->Client)
                    control->setParent(Native->Client);
            Native->Frame = new TDialogFrame(Native->Window, Native->Client);
            Native->Window->resize(
                TDialogFrame::WindowSize(clientSize.width(), clientSize.height()));
        }
        Native->Window->setFixedSize(Native->Window->size());
        Native->Window->setSizeGripEnabled(false);
        break;
    }
}

void TForm::SetPosition(int ALeft, int ATop)
{
    Native->Window->move(ALeft, ATop);
}

void TForm::SetClientSize(int AWidth, int AHeight)
{
    const QSize size
        = Native->Frame ? TDialogFrame::WindowSize(AWidth, AHeight) : QSize(AWidth, AHeight);
    // A dialog frame keeps whatever size it is given.
    if (Native->Window->minimumSize() == Native->Window->maximumSize())
        Native->Window->setFixedSize(size);
    else
        Native->Window->resize(size);
}

void TForm::SetColor(TColor AColor)
{
    QPalette palette = Native->Window->palette();
    switch (AColor) {
    case TColor::clBtnFace: // the face colour of buttons
        palette.setColor(QPalette::Window, palette.color(QPalette::Button));
        break;
    }
    Native->Window->setPalette(palette);
}

void TForm::SetFont(const std::string& AName, int AHeight)
{
    // Fonts of the original platform that Linux lacks: metric-compatible ones
    // first, so that text keeps the width the layout was designed for.
    static const bool substituted = [] {
        const QStringList sans = { "Liberation Sans", "Arimo", "Arial", "Helvetica" };
        for (const char* name :
            { "MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "Arial" })
            QFont::insertSubstitutions(name, sans);
        return true;
    }();
    (void)substituted;
    QFont font(ToQ(AName));
    font.setPixelSize(std::abs(AHeight));
    font.setStyleHint(QFont::SansSerif);
    Native->Window->setFont(font);
}

void TForm::SetActiveControl(TWinControl* AControl)
{
    ActiveControl = AControl;
    QtWidget(AControl->Handle())->setFocus();
}

void TForm::Show()
{
    Native->Window->show();
    if (ActiveControl) {
        Native->Window->activateWindow();
        QtWidget(ActiveControl->Handle())->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TForm::Close()
{
    Native->Window->close();
}

// ---- TApplication

TApplication::TApplication()
    : TComponent(nullptr)
    , Native(std::make_unique<TNative>())
{
}

TApplication::~TApplication()
{
    DestroyComponents();
}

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
};

TDisplayCheck CheckXDisplay(const std::string& Display)
{
    if (!HasPlatformPlugin({ "libqxcb.so" }))
        return { "Qt's X11 platform plugin is missing for the X display \"" + Display + "\"",
            "install libqt6gui6" };
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(Display.c_str(), &screen);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!answers)
        return { "the X display \"" + Display + "\" (DISPLAY) does not answer",
            "set DISPLAY to a running X server, or start the program under xvfb-run" };
    return {};
}

TDisplayCheck CheckWaylandDisplay(const std::string& Display)
{
    // The compositor's socket, as libwayland finds it.
    std::string socketPath = Display;
    if (Display.front() != '/') {
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return { "the Wayland display \"" + Display
                    + "\" (WAYLAND_DISPLAY) cannot be found without XDG_RUNTIME_DIR",
                "set XDG_RUNTIME_DIR as the desktop session does" };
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
            "set WAYLAND_DISPLAY to a running compositor's socket" };
    if (!HasPlatformPlugin({ "libqwayland-generic.so", "libqwayland-egl.so" }))
        return { "Qt's Wayland platform plugin is missing for the Wayland display \"" + Display
                + "\"",
            "install qt6-wayland" };
    return {};
}

// The one line that ends the program when no window system can be started,
// and the message handler in place before.
std::string StartFailure;
QtMessageHandler QtHandler = nullptr;

// At start-up: turns Qt's fatal error into that line and status 1, and
// drops Qt's notes on the platform plugins it tried (the line says what
// failed; a platform that serves needs no note).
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

} // namespace

void TApplication::Initialize(int argc, char** argv)
{
    if (Native->App)
        return;
    const char* name = program_invocation_short_name;
    const std::string x11 = qEnvironmentVariable("DISPLAY").toStdString();
    const std::string wayland = qEnvironmentVariable("WAYLAND_DISPLAY").toStdString();
    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // The window system's own arguments (-platform, -style, -reverse) go to
    // Qt as they are.
    std::vector<char*> arguments { program_invocation_name };
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
        if (std::string_view(argv[i]) == "-platform" && i + 1 < argc)
            platform = argv[i + 1];
    }
    const bool choose = platform.isEmpty(); // unless the user chose
    if (choose) {
        if (x11.empty() && wayland.empty()) {
            std::fprintf(stderr,
                "%s: no display to show the window on (neither DISPLAY nor "
                "WAYLAND_DISPLAY is set); start it from a desktop session, "
                "or under xvfb-run\n",
                name);
            std::exit(1);
        }
        // The Wayland display if it answers and Qt has the plugin for it,
        // and the X display if it answers, X first in an X11 session: only
        // what answers is offered to Qt, so that it warns of nothing.
        std::vector<TDisplayCheck> failed;
        QByteArrayList offered;
        for (const bool waylandTurn : { true, false }) {
            const std::string& display = waylandTurn ? wayland : x11;
            if (display.empty())
                continue;
            TDisplayCheck check
                = waylandTurn ? CheckWaylandDisplay(display) : CheckXDisplay(display);
            if (check.Problem.empty())
                offered.push_back(waylandTurn ? "wayland" : "xcb");
            else
                failed.push_back(std::move(check));
        }
        if (qgetenv("XDG_SESSION_TYPE") == "x11")
            std::reverse(offered.begin(), offered.end());
        platform = offered.join(';');
        if (platform.isEmpty()) {
            std::string problems, advice;
            for (const TDisplayCheck& check : failed) {
                problems += (problems.empty() ? "" : " and ") + check.Problem;
                advice += (advice.empty() ? "" : ", or ") + check.Advice;
            }
            std::fprintf(stderr, "%s: cannot show the window: %s; %s\n", name, problems.c_str(),
                advice.c_str());
            std::exit(1);
        }
    }
    // A display that fails Qt all the same: one line, not Qt's abort.
    StartFailure = std::string(name)
        + ": cannot show the window: Qt could not start the window system \""
        + platform.toStdString() + "\" (DISPLAY \"" + x11 + "\", WAYLAND_DISPLAY \"" + wayland
        + "\"); set DISPLAY or WAYLAND_DISPLAY to a running display, or QT_QPA_PLATFORM to a "
          "platform Qt has";
    QtHandler = qInstallMessageHandler(StartMessageHandler);

    // Qt keeps the arguments for the application's life: the program's
    // name, the platform chosen here, the window system's own arguments.
    static QByteArray platformName = platform;
    static char platformOption[] = "-platform";
    if (choose)
        arguments.insert(arguments.begin() + 1, { platformOption, platformName.data() });
    static std::vector<char*> qtArguments;
    qtArguments = arguments;
    qtArguments.push_back(nullptr);
    static int qtArgc;
    qtArgc = static_cast<int>(qtArguments.size()) - 1;
    Native->App = std::make_unique<QApplication>(qtArgc, qtArguments.data());
    qInstallMessageHandler(QtHandler);
    Native->Watch = std::make_unique<TWindowWatch>();
    Native->App->installNativeEventFilter(Native->Watch.get());
}

void TApplication::Run()
{
    if (!MainForm)
        return;
    QObject::connect(static_cast<QDialog*>(QtWidget(MainForm->Handle())), &QDialog::finished,
        Native->App.get(), &QCoreApplication::quit);
    Native->App->setQuitOnLastWindowClosed(true);
    MainForm->Show();
    Native->App->exec();
    DestroyComponents();
    MainForm = nullptr;
    Native->App->removeNativeEventFilter(Native->Watch.get());
    Native->App.reset();
}

void TApplication::SetDesktopIdentity(const std::string& DesktopFileId, const std::string& IconName)
{
    // Qt's X11 windows take WM_CLASS from RESOURCE_NAME and the application
    // name, its Wayland windows the app id from the desktop file name.
    qputenv("RESOURCE_NAME", QByteArray::fromStdString(DesktopFileId));
    QCoreApplication::setApplicationName(ToQ(DesktopFileId));
    QGuiApplication::setDesktopFileName(ToQ(DesktopFileId));
    QApplication::setWindowIcon(
        QIcon::fromTheme(ToQ(IconName), QIcon(ToQ(":/icons/" + IconName + ".svg"))));
}

std::string TApplication::Title() const
{
    return program_invocation_short_name;
}

void NativeShowError(const std::string& Text)
{
    QMessageBox box(QMessageBox::Critical, ToQ(Application->Title()),
        QString::fromLocal8Bit(Text.c_str()), QMessageBox::Ok);
    if (TDialogFrame::Wanted())
        new TDialogFrame(&box);
    box.exec();
}

// ---- Message box and pointer

void ShowMessage(const std::string& Msg)
{
    QMessageBox box(QMessageBox::NoIcon, ToQ(Application->Title()), ToQ(Msg), QMessageBox::Ok);
    if (TDialogFrame::Wanted())
        new TDialogFrame(&box);
    box.exec();
}

TBusyCursor::TBusyCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor()
{
    QApplication::restoreOverrideCursor();
}

// ---- Work off the window's thread

namespace {

// Keeps keyboard and mouse input from every window but the modal box, if
// one is up, for its lifetime: dropped, never delivered later.
class TInputBlocker : public QObject {
public:
    TInputBlocker()
    {
        qApp->installEventFilter(this);
    }

    // Input that arrives as a run ends belongs to the run (a second press of
    // Stop, a key held down): it is dropped for a moment more, and what is
    // still queued with it, but a box that follows takes input at once.
    static void DropForAMoment(std::unique_ptr<TInputBlocker> blocker)
    {
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        QTimer::singleShot(AfterRunMilliseconds, blocker.release(), &QObject::deleteLater);
    }

    static constexpr int AfterRunMilliseconds = 300;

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

} // namespace

void RunInBackground(
    const std::function<void()>& Work, const std::function<void()>& OnTick, int TickMilliseconds)
{
    const std::chrono::milliseconds tick(TickMilliseconds);
    std::future<void> work = std::async(std::launch::async, Work);
    // Most runs end within a tick and show nothing, as if run right here.
    if (work.wait_for(tick) != std::future_status::ready) {
        auto blocker = std::make_unique<TInputBlocker>();
        QEventLoop loop;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (work.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                loop.quit();
            else
                Application->Dispatch(OnTick);
        });
        timer.start(tick);
        loop.exec();
        TInputBlocker::DropForAMoment(std::move(blocker));
    }
    work.get(); // waits, if the loop ended early, and raises what Work raised
}

// The Qt dialog behind a progress box.
class TProgressDialog : public QDialog {
public:
    TProgressDialog(TProgressBox* ABox, QWidget* AParent)
        : QDialog(AParent)
        , Box(ABox)
        , Text(new QLabel)
        , Bar(new QProgressBar)
        , Status(new QLabel)
        , Button(new QPushButton)
    {
        Text->setTextFormat(Qt::PlainText);
        Status->setTextFormat(Qt::PlainText);
        Bar->setRange(0, 100);
        // The text labels the bar for screen readers.
        Text->setBuddy(Bar);
        QObject::connect(Button, &QPushButton::clicked, [this] { Stop(); });
        Button->setDefault(true);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Text);
        layout->addWidget(Bar);
        layout->addWidget(Status);
        layout->addWidget(Button, 0, Qt::AlignRight);
        layout->setSizeConstraint(QLayout::SetFixedSize);

        if (AParent)
            setFont(AParent->font());
        setWindowTitle(QString::fromStdString(Application->Title()));
        setWindowFlags(
            Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        if (TDialogFrame::Wanted())
            new TDialogFrame(this);
        setWindowModality(Qt::ApplicationModal);
    }

    TProgressBox* Box;
    QLabel* Text;
    QProgressBar* Bar;
    QLabel* Status;
    QPushButton* Button;

protected:
    // Escape.
    void reject() override
    {
        Stop();
    }
    // The close button.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        Stop();
    }

private:
    void Stop()
    {
        if (Box->OnStop)
            Application->Dispatch(Box->OnStop);
    }
};

struct TProgressBox::TNative {
    TProgressDialog* Dialog;
};

TProgressBox::TProgressBox(const std::string& Text, const std::string& ButtonCaption)
    : Native(std::make_unique<TNative>())
{
    TProgressDialog* Dialog = new TProgressDialog(
        this, Application->MainForm ? QtWidget(Application->MainForm->Handle()) : nullptr);
    Native->Dialog = Dialog;
    Dialog->Text->setText(ToQ(Text));
    Dialog->Bar->setAccessibleName(ToQ(Text));
    Dialog->Button->setText(ToQ(ButtonCaption));
}

TProgressBox::~TProgressBox()
{
    if (Native->Dialog->isVisible() && QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    delete Native->Dialog;
}

void TProgressBox::SetPosition(int Percent)
{
    Native->Dialog->Bar->setValue(std::clamp(Percent, 0, 100));
}

void TProgressBox::SetStatus(const std::string& Status)
{
    Native->Dialog->Status->setText(ToQ(Status));
}

void TProgressBox::SetButtonEnabled(bool Enabled)
{
    Native->Dialog->Button->setEnabled(Enabled);
}

void TProgressBox::Show()
{
    Native->Dialog->show();
    Native->Dialog->raise();
    Native->Dialog->activateWindow();
    // Busy, but the box takes input.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::BusyCursor);
}

THandle TProgressBox::Handle() const
{
    return HandleOf(Native->Dialog);
}
