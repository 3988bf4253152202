// Input kept from the program's windows, beyond the hooks of FormsNative.h.
#pragma once

// From now on, for the application's life: the repeats of a key held down
// press nothing (Enter, Escape, an access key): a box or a button answers
// a fresh press, not a held key.  Typing (a blank too: a button
// takes no repeat of it), the arrows and the like still repeat.  Once per application; calls after
// the first do nothing.
void DropHeldKeyRepeats();
