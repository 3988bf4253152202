// The Qt back end's handles: a toolkit object's handle is its widget.  For
// the back end, and for the tests of the window on Qt, which look at the
// widgets themselves.
#pragma once

#include "platform/Forms.h"

#include <QWidget>

inline QWidget* QtWidget(THandle Handle)
{
    return reinterpret_cast<QWidget*>(Handle);
}

inline THandle HandleOf(QWidget* Widget)
{
    return reinterpret_cast<THandle>(Widget);
}
