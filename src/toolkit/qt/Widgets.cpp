// The forms and their controls on Qt Widgets: a form is a QDialog (for its
// default-button handling), its controls QLabel, QLineEdit and QPushButton.
// Qt's pixels are the design's: Qt scales them itself on a dense screen.
#include "DialogFrame.h"
#include "FormsNative.h"
#include "KeyStroke.h"
#include "QtHandle.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace {

// The Qt window behind a form.
class TFormWindow : public QDialog {
public:
    explicit TFormWindow(TForm* AForm)
        : Form(AForm)
    {
    }

    TForm* Form;
    // Where the controls go: the window, or inside the frame the form draws.
    QWidget* Client = this;
    TDialogFrame* Frame = nullptr;

protected:
    // A key that no control of the form took (Escape, where a QDialog would
    // close), as the key policy says.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (KeyAction(KeyStrokeOf(*event), TKeyPlace::Form) == TKeyAction::Drop) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        if (!FormMayClose(Form)) {
            event->ignore();
            return;
        }
        // A form hidden before it closes (its close asked during a run)
        // ends as a shown one: a QDialog would close it without finishing.
        if (isHidden()) {
            event->accept();
            done(QDialog::Rejected);
            return;
        }
        QDialog::closeEvent(event);
    }
};

TFormWindow* WindowOf(TForm* Form)
{
    return static_cast<TFormWindow*>(QtWidget(Form->Handle()));
}

template <class T> T* Widget(THandle Handle)
{
    return static_cast<T*>(QtWidget(Handle));
}

} // namespace

// ---- Forms

THandle NativeMakeForm(TForm* Form)
{
    auto* window = new TFormWindow(Form);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    return HandleOf(window);
}

void NativeFreeForm(THandle Window)
{
    delete QtWidget(Window);
}

void NativeSetDialogFrame(TForm* Form)
{
    TFormWindow* window = WindowOf(Form);
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    if (TDialogFrame::Wanted() && !window->Frame) {
        // The controls go into a client widget inside the frame.
        const QSize clientSize = window->size();
        window->Client = new QWidget(window);
        for (QObject* child : window->children())
            if (auto* control = qobject_cast<QWidget*>(child); control && control != window->Client)
                control->setParent(window->Client);
        window->Frame = new TDialogFrame(window, window->Client);
        window->resize(TDialogFrame::WindowSize(clientSize.width(), clientSize.height()));
    }
    window->setFixedSize(window->size());
    window->setSizeGripEnabled(false);
}

void NativeMoveForm(TForm* Form)
{
    WindowOf(Form)->move(Form->Left(), Form->Top());
}

void NativeSizeForm(TForm* Form)
{
    TFormWindow* window = WindowOf(Form);
    const QSize size = window->Frame
        ? TDialogFrame::WindowSize(Form->ClientWidth(), Form->ClientHeight())
        : QSize(Form->ClientWidth(), Form->ClientHeight());
    // A dialog frame keeps whatever size it is given.
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(size);
    else
        window->resize(size);
}

void NativeSetColor(TForm* Form, TColor Color)
{
    QPalette palette = WindowOf(Form)->palette();
    switch (Color) {
    case TColor::clBtnFace: // the face colour of buttons
        palette.setColor(QPalette::Window, palette.color(QPalette::Button));
        break;
    }
    WindowOf(Form)->setPalette(palette);
}

void NativeSetFont(TForm* Form)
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
    QFont font(QtText(Form->FontName()));
    if (Form->FontHeight() > 0)
        font.setPixelSize(Form->FontHeight());
    font.setStyleHint(QFont::SansSerif);
    WindowOf(Form)->setFont(font);
}

void NativeShowForm(TForm* Form)
{
    WindowOf(Form)->show();
}

void NativeHideForm(TForm* Form)
{
    WindowOf(Form)->hide();
}

void NativeCloseForm(TForm* Form)
{
    WindowOf(Form)->close();
}

// ---- Controls

THandle NativeMakeLabel(TForm* Form)
{
    auto* label = new QLabel(WindowOf(Form)->Client);
    label->setFocusPolicy(Qt::NoFocus);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return HandleOf(label);
}

THandle NativeMakeEdit(TForm* Form)
{
    auto* edit = new QLineEdit(WindowOf(Form)->Client);
    edit->setFocusPolicy(Qt::StrongFocus);
    // Qt cuts text at 32767 characters unless told otherwise.
    edit->setMaxLength(std::numeric_limits<int>::max());
    return HandleOf(edit);
}

THandle NativeMakeButton(TForm* Form, TButton* Button)
{
    auto* button = new QPushButton(WindowOf(Form)->Client);
    button->setFocusPolicy(Qt::StrongFocus);
    // Enter presses a button that has the focus.
    button->setAutoDefault(true);
    QObject::connect(button, &QPushButton::clicked, [Button] { ButtonPressed(Button); });
    return HandleOf(button);
}

void NativeAddControl(TForm* /*Form*/, THandle Control)
{
    QtWidget(Control)->show();
}

void NativePlace(TControl* Control)
{
    const TDesignBounds& b = Control->DesignBounds();
    QWidget* widget = QtWidget(Control->Handle());
    if (!b.FitsCaption) {
        widget->setGeometry(b.Left, b.Top, b.Width, b.Height);
        return;
    }
    const QString text = static_cast<QLabel*>(widget)->text();
    const QFontMetrics metrics(widget->font());
    // Advance of the whole text, and the glyphs' own extent where they reach past it.
    const int width
        = std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
    widget->setGeometry(b.Left, b.Top, width, metrics.height());
}

void NativeSetText(THandle Object, const std::string& Text)
{
    QWidget* widget = QtWidget(Object);
    if (widget->isWindow())
        widget->setWindowTitle(QtText(Text));
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(QtText(Text));
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(QtText(Text));
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(QtText(Text));
}

std::string NativeText(THandle Object)
{
    QWidget* widget = QtWidget(Object);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text().toStdString();
    return widget->windowTitle().toStdString();
}

void NativeSetDefault(TButton* Button, bool Default)
{
    Widget<QPushButton>(Button->Handle())->setDefault(Default);
}

void NativeSetLabelFor(TLabel* Label, TWinControl* Control)
{
    auto* label = Widget<QLabel>(Label->Handle());
    label->setBuddy(QtWidget(Control->Handle()));
    QtWidget(Control->Handle())->setAccessibleName(label->text());
}

void NativeSetTabOrder(const std::vector<TWinControl*>& Controls)
{
    for (std::size_t i = 1; i < Controls.size(); ++i)
        QWidget::setTabOrder(QtWidget(Controls[i - 1]->Handle()), QtWidget(Controls[i]->Handle()));
}

bool NativeHasFocus(THandle Control)
{
    // The window's own idea, whether or not it is the active one.
    QWidget* widget = QtWidget(Control);
    return widget->window()->focusWidget() == widget;
}

void NativeFocus(TWinControl* Control)
{
    QWidget* widget = QtWidget(Control->Handle());
    // A hidden form's focus widget takes the focus when the form shows.
    if (!widget->window()->isVisible()) {
        widget->setFocus();
        return;
    }
    widget->window()->activateWindow();
    widget->setFocus(Qt::ActiveWindowFocusReason);
}
