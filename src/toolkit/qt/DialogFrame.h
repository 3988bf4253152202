// The frame of a dialog that the program draws itself where Qt's would not
// fit a dialog: on Wayland, Qt's own title bar offers minimise and maximise
// whatever the window's flags.
#pragma once

#include <QSize>
#include <QWidget>

class QToolButton;

// A title bar with the window's title and a close box, which drags the
// window, and a thin border; the window takes no frame from Qt or the
// compositor, and keeps its contents (its layout, or a client widget kept at
// its contents rectangle) inside it.
class TDialogFrame : public QWidget {
public:
    static constexpr int Border = 1;
    static constexpr int TitleHeight = 26;

    // Whether dialogs draw their own frame on this platform.
    static bool Wanted();

    // Frames a window that is not shown yet.
    explicit TDialogFrame(QWidget* AWindow, QWidget* AClient = nullptr);

    // The window's size for a client area of the given size.
    static QSize WindowSize(int ClientWidth, int ClientHeight)
    {
        return { ClientWidth + 2 * Border, ClientHeight + TitleHeight + 2 * Border };
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The whole window, under its contents; the close box at the right of
    // the title bar.
    void Fit();

    QWidget* Client;
    QToolButton* CloseBox;
};
