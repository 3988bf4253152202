// The progress box on Qt: a modal QDialog with a text, a bar, a status line
// and one button.
#include "DialogFrame.h"
#include "FormsNative.h"
#include "QtHandle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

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
        QObject::connect(Button, &QPushButton::clicked, [this] { ProgressStopped(Box); });
        Button->setDefault(true);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(Text);
        layout->addWidget(Bar);
        layout->addWidget(Status);
        layout->addWidget(Button, 0, Qt::AlignRight);
        layout->setSizeConstraint(QLayout::SetFixedSize);

        if (AParent)
            setFont(AParent->font());
        setWindowFlags(
            Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        if (TDialogFrame::Wanted())
            new TDialogFrame(this);
        setWindowModality(Qt::ApplicationModal);
    }

    ~TProgressDialog() override
    {
        // The busy pointer of the run again, which takes no input.
        if (isVisible() && QApplication::overrideCursor())
            QApplication::changeOverrideCursor(Qt::WaitCursor);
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
        ProgressStopped(Box);
    }
    // The close button.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        ProgressStopped(Box);
    }
};

TProgressDialog* DialogOf(THandle Box)
{
    return static_cast<TProgressDialog*>(QtWidget(Box));
}

} // namespace

THandle NativeMakeProgressBox(TProgressBox* Box, TForm* Over, const std::string& Caption,
    const std::string& Text, const std::string& ButtonCaption)
{
    auto* dialog = new TProgressDialog(Box, Over ? QtWidget(Over->Handle()) : nullptr);
    dialog->setWindowTitle(QtText(Caption));
    dialog->Text->setText(QtText(Text));
    dialog->Bar->setAccessibleName(QtText(Text));
    dialog->Button->setText(QtText(ButtonCaption));
    return HandleOf(dialog);
}

void NativeFreeProgressBox(THandle Box)
{
    delete DialogOf(Box);
}

void NativeSetProgress(THandle Box, int Percent)
{
    DialogOf(Box)->Bar->setValue(Percent);
}

void NativeSetProgressStatus(THandle Box, const std::string& Status)
{
    DialogOf(Box)->Status->setText(QtText(Status));
}

void NativeEnableProgressButton(THandle Box, bool Enabled)
{
    DialogOf(Box)->Button->setEnabled(Enabled);
}

void NativeShowProgressBox(THandle Box)
{
    TProgressDialog* dialog = DialogOf(Box);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // Busy, but the box takes input.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::BusyCursor);
}
