// The dialog frame drawn by the program on Wayland.
#include "DialogFrame.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

bool TDialogFrame::Wanted()
{
    return QGuiApplication::platformName().startsWith("wayland");
}

TDialogFrame::TDialogFrame(QWidget* AWindow, QWidget* AClient)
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

void TDialogFrame::paintEvent(QPaintEvent* /*event*/)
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

void TDialogFrame::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->position().y() < Border + TitleHeight
        && window()->windowHandle())
        window()->windowHandle()->startSystemMove();
}

bool TDialogFrame::eventFilter(QObject* /*watched*/, QEvent* event)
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

void TDialogFrame::Fit()
{
    setGeometry(parentWidget()->rect());
    lower();
    if (Client)
        Client->setGeometry(parentWidget()->contentsRect());
    const int side = TitleHeight - 6;
    CloseBox->setGeometry(width() - Border - 3 - side, Border + 3, side, side);
}
