// Which input the window takes, for every back end: by the time each key or
// click was made, not by when it reaches the window.  The forms take none
// while work runs off the window's thread, and none made before that work
// ended, a box over them closed or the handler that was under way
// returned: it was meant for what the window showed then (a second press
// of Stop, a key typed ahead into a run).  A box takes none made before it
// showed.  What comes after is taken at once.  The back ends tell each
// event's time on the window system's clock and that clock's now
// (FormsNative.h).
#include "FormsNative.h"
#include "FormsShared.h"

#include <cstdint>

namespace {

// A moment on the window system's clock, once one has been set.
struct TFence {
    bool Set = false;
    std::uint32_t Time = 0;
};

TFence FormsFence; // a handler returned, work ended, a box closed
TFence BoxFence; // the box up showed
bool Held = false; // work under way

// The clock wraps at 32 bits (some 50 days): times are compared by their
// difference, which holds for times less than 24 days apart.
bool MadeBefore(std::uint32_t Time, const TFence& Fence)
{
    return Fence.Set && static_cast<std::int32_t>(Time - Fence.Time) < 0;
}

} // namespace

void FenceForms()
{
    FormsFence = { true, NativeInputClock() };
}

void FenceBox()
{
    BoxFence = { true, NativeInputClock() };
}

void HoldInput(bool Hold)
{
    Held = Hold;
}

bool InputTaken(TInputPlace Place, std::uint32_t Time)
{
    if (Held && Place == TInputPlace::Form)
        return false;
    if (Time == 0)
        return true;
    return !MadeBefore(Time, Place == TInputPlace::Box ? BoxFence : FormsFence);
}
