// What a key does, for every back end: which keys press something, so that
// their repeats press nothing, Escape in a form, and copying a message
// box's text.  The back ends tell each key as it arrives and do what this
// says (FormsNative.h).
#include "FormsNative.h"

namespace {

using TKey = TKeyStroke::TKey;

// The keys that press something: Enter (the default button, or the button
// that has the focus), Escape (a box's cancel) and, with Alt, an access key.
bool Presses(const TKeyStroke& Key)
{
    return Key.Key == TKey::Enter || Key.Key == TKey::Escape || Key.Alt;
}

// The keys that copy, as Qt's and Windows' own: Ctrl+C, Ctrl+Insert and the
// keyboard's Copy key.
bool Copies(const TKeyStroke& Key)
{
    if (Key.Key == TKey::Copy)
        return true;
    return Key.Ctrl && !Key.Alt && (Key.Key == TKey::C || Key.Key == TKey::Insert);
}

} // namespace

TKeyAction KeyAction(const TKeyStroke& Key, TKeyPlace Place)
{
    // A key held down presses once, at its first press.
    if (Key.Repeat && Presses(Key))
        return TKeyAction::Drop;
    switch (Place) {
    case TKeyPlace::Form:
        // Bound to no button: nothing happens, where a dialog of the window
        // system would close.  (Alt+Escape stays the system's.)
        if (Key.Key == TKey::Escape && !Key.Alt)
            return TKeyAction::Drop;
        break;
    case TKeyPlace::Message:
        // The message whole, where the box may show it cut short.
        if (Copies(Key))
            return TKeyAction::CopyText;
        break;
    case TKeyPlace::AnyWindow:
        break;
    }
    return TKeyAction::Pass;
}
