// The Qt back end's handles: a toolkit object's handle is its widget.  For
// the back end, and for the tests of the window on Qt, which look at the
// widgets themselves.
#pragma once

#include "Forms.h"

#include <QString>
#include <QWidget>

#include <string>

inline QWidget* QtWidget(THandle Handle)
{
    return reinterpret_cast<QWidget*>(Handle);
}

inline THandle HandleOf(QWidget* Widget)
{
    return reinterpret_cast<THandle>(Widget);
}

// A text of the toolkit, UTF-8, as Qt's.
inline QString QtText(const std::string& Text)
{
    return QString::fromStdString(Text);
}
