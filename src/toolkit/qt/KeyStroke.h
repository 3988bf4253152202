// A key event of Qt's as the toolkit's key policy reads it (KeyAction):
// the back end tells each key so, and does what the policy says.
#pragma once

#include "FormsNative.h"

#include <QKeyEvent>

inline TKeyStroke KeyStrokeOf(const QKeyEvent& Event)
{
    using TKey = TKeyStroke::TKey;
    TKeyStroke stroke;
    switch (Event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        stroke.Key = TKey::Enter;
        break;
    case Qt::Key_Escape:
        stroke.Key = TKey::Escape;
        break;
    case Qt::Key_C:
        stroke.Key = TKey::C;
        break;
    case Qt::Key_Insert:
        stroke.Key = TKey::Insert;
        break;
    case Qt::Key_Copy:
        stroke.Key = TKey::Copy;
        break;
    default:
        break;
    }
    stroke.Ctrl = (Event.modifiers() & Qt::ControlModifier) != 0;
    stroke.Alt = (Event.modifiers() & Qt::AltModifier) != 0;
    stroke.Repeat = Event.isAutoRepeat();
    return stroke;
}
