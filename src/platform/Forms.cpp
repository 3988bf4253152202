#include "platform/Forms.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

QString ToQ(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// The Qt window behind a form: a dialog, for its default-button handling.
class TFormWindow : public QDialog {
public:
    TFormWindow() = default;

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
};

// Lives to the end of the process: Run tears the window system down itself,
// and a static object would outlive Qt's own statics.
TApplication* Application = new TApplication;

// ---- TComponent

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->Components.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
}

void TComponent::DestroyComponents()
{
    while (!Components.empty()) {
        TComponent* last = Components.back();
        Components.pop_back();
        delete last;
    }
}

// ---- TControl

TControl::TControl(TForm* AOwner, QWidget* AWidget)
    : TComponent(AOwner)
    , Widget(AWidget)
{
    Widget->setParent(AOwner->Handle());
    Widget->show();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    Widget->setGeometry(ALeft, ATop, AWidth, AHeight);
}

// ---- TWinControl

TWinControl::TWinControl(TForm* AOwner, QWidget* AWidget)
    : TControl(AOwner, AWidget)
    , Form(AOwner)
{
    Widget->setFocusPolicy(Qt::StrongFocus);
    Form->TabControls.push_back(this);
}

void TWinControl::SetTabOrder(int ATabOrder)
{
    TabOrderValue = ATabOrder;
    Form->ApplyTabOrder();
}

// ---- TLabel

TLabel::TLabel(TForm* AOwner)
    : TControl(AOwner, new QLabel)
    , Label(static_cast<QLabel*>(Widget))
{
    Label->setFocusPolicy(Qt::NoFocus);
    Label->setTextFormat(Qt::PlainText);
    Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(const std::string& ACaption)
{
    Label->setText(ToQ(ACaption));
    AdjustBounds();
}

void TLabel::SetFocusControl(TWinControl* AControl)
{
    Label->setBuddy(AControl->Handle());
    AControl->Handle()->setAccessibleName(Label->text());
}

void TLabel::AdjustBounds()
{
    const QFontMetrics metrics(Label->font());
    // Advance of the whole text, and the glyphs' own extent where they reach past it.
    const int width = std::max(
        metrics.horizontalAdvance(Label->text()), metrics.boundingRect(Label->text()).right() + 1);
    Label->resize(width, metrics.height());
}

// ---- TEdit

TEdit::TEdit(TForm* AOwner)
    : TWinControl(AOwner, new QLineEdit)
    , Edit(static_cast<QLineEdit*>(Widget))
{
}

void TEdit::SetText(const std::string& AText)
{
    Edit->setText(ToQ(AText));
}

std::string TEdit::Text() const
{
    return Edit->text().toStdString();
}

// ---- TButton

TButton::TButton(TForm* AOwner)
    : TWinControl(AOwner, new QPushButton)
    , Button(static_cast<QPushButton*>(Widget))
{
    // Enter presses a button that has the focus.
    Button->setAutoDefault(true);
    QObject::connect(Button, &QPushButton::clicked, [this] {
        if (OnClick)
            Application->Dispatch([this] { OnClick(this); });
    });
}

void TButton::SetCaption(const std::string& ACaption)
{
    Button->setText(ToQ(ACaption));
}

void TButton::SetDefault(bool ADefault)
{
    Button->setDefault(ADefault);
}

// ---- TForm

TForm::TForm(TComponent* AOwner)
    : TComponent(AOwner)
    , Window(new TFormWindow)
{
    Window->setAttribute(Qt::WA_DeleteOnClose, false);
}

TForm::~TForm()
{
    DestroyComponents();
    delete Window;
}

QWidget* TForm::Handle() const
{
    return Window;
}

void TForm::SetCaption(const std::string& ACaption)
{
    Window->setWindowTitle(ToQ(ACaption));
}

void TForm::SetBorderStyle(TFormBorderStyle AStyle)
{
    switch (AStyle) {
    case TFormBorderStyle::bsDialog:
        Window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
        Window->setFixedSize(Window->size());
        Window->setSizeGripEnabled(false);
        break;
    }
}

void TForm::SetPosition(int ALeft, int ATop)
{
    Window->move(ALeft, ATop);
}

void TForm::SetClientSize(int AWidth, int AHeight)
{
    // A dialog frame keeps whatever size it is given.
    if (Window->minimumSize() == Window->maximumSize())
        Window->setFixedSize(AWidth, AHeight);
    else
        Window->resize(AWidth, AHeight);
}

void TForm::SetColor(TColor AColor)
{
    QPalette palette = Window->palette();
    switch (AColor) {
    case TColor::clBtnFace: // the face colour of buttons
        palette.setColor(QPalette::Window, palette.color(QPalette::Button));
        break;
    }
    Window->setPalette(palette);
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
    Window->setFont(font);
}

void TForm::SetActiveControl(TWinControl* AControl)
{
    ActiveControl = AControl;
    AControl->Handle()->setFocus();
}

void TForm::ApplyTabOrder()
{
    std::vector<TWinControl*> ordered;
    for (TWinControl* c : TabControls)
        if (c->TabOrder() >= 0)
            ordered.push_back(c);
    std::stable_sort(ordered.begin(), ordered.end(),
        [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (std::size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1]->Handle(), ordered[i]->Handle());
}

void TForm::Show()
{
    Window->show();
    if (ActiveControl) {
        Window->activateWindow();
        ActiveControl->Handle()->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TForm::Close()
{
    Window->close();
}

// ---- TApplication

TApplication::TApplication()
    : TComponent(nullptr)
{
}

TApplication::~TApplication()
{
    DestroyComponents();
}

void TApplication::Initialize()
{
    if (App)
        return;
    const bool platformChosen = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!platformChosen && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
            "%s: no display to show the window on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set); start it from a desktop session, "
            "or under xvfb-run\n",
            program_invocation_short_name);
        std::exit(1);
    }
    // The program reads no command line: Qt sees the program's name alone.
    static int argc = 1;
    static char* argv[] = { program_invocation_name, nullptr };
    App = std::make_unique<QApplication>(argc, argv);
}

void TApplication::Run()
{
    if (!MainForm)
        return;
    QObject::connect(static_cast<QDialog*>(MainForm->Handle()), &QDialog::finished, App.get(),
        &QCoreApplication::quit);
    App->setQuitOnLastWindowClosed(true);
    MainForm->Show();
    App->exec();
    DestroyComponents();
    MainForm = nullptr;
    App.reset();
}

std::string TApplication::Title() const
{
    return QCoreApplication::applicationName().toStdString();
}

void TApplication::ShowException(const std::exception& E)
{
    QMessageBox box(
        QMessageBox::Critical, ToQ(Title()), QString::fromLocal8Bit(E.what()), QMessageBox::Ok);
    box.exec();
}

void TApplication::Dispatch(const std::function<void()>& Handler)
{
    // No exception may cross Qt's event loop: report it here, as the
    // platform's default handler would, and go back to waiting.
    try {
        Handler();
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
}

// ---- Message box and pointer

void ShowMessage(const std::string& Msg)
{
    QMessageBox box(QMessageBox::NoIcon, ToQ(Application->Title()), ToQ(Msg), QMessageBox::Ok);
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
