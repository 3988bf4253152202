// The part of the toolkit that every back end shares: ownership of
// components, the controls' places as given, the tab order and the active
// control, the boxes' texts and titles, the default error report, work off
// the window's thread and the application's life.  The back end does what
// the window system must, through the hooks of FormsNative.h.
#include "Forms.h"

#include "FormsNative.h"
#include "Process.h"
#include "SysUtils.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

// Lives to the end of the process: Run tears the window system down itself,
// and a static object would outlive the window system's own statics.
TApplication* Application = new TApplication;

// ---- TComponent

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->Components.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
}

void TComponent::DestroyComponents()
{
    while (!Components.empty()) {
        TComponent* last = Components.back();
        Components.pop_back();
        delete last;
    }
}

// ---- Controls

TControl::TControl(TForm* AOwner, THandle AHandle)
    : TComponent(AOwner)
    , NativeHandle(AHandle)
    , OwnerForm(AOwner)
{
    if (!NativeHandle)
        throw std::runtime_error("The window could not be created");
    OwnerForm->ControlList.push_back(this);
    NativeAddControl(OwnerForm, NativeHandle);
}

TControl::~TControl()
{
    std::erase(OwnerForm->ControlList, this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    Bounds.Left = ALeft;
    Bounds.Top = ATop;
    Bounds.Width = AWidth;
    Bounds.Height = AHeight;
    NativePlace(this);
}

TWinControl::TWinControl(TForm* AOwner, THandle AHandle)
    : TControl(AOwner, AHandle)
{
}

TWinControl::~TWinControl()
{
    if (Form()->ActiveControl == this)
        Form()->ActiveControl = nullptr;
}

void TWinControl::SetTabOrder(int ATabOrder)
{
    TabOrderValue = ATabOrder;
    Form()->ApplyTabOrder();
}

TLabel::TLabel(TForm* AOwner)
    : TControl(AOwner, NativeMakeLabel(AOwner))
{
}

void TLabel::SetCaption(const std::string& ACaption)
{
    NativeSetText(NativeHandle, ACaption);
    AdjustBounds();
}

void TLabel::SetFocusControl(TWinControl* AControl)
{
    NativeSetLabelFor(this, AControl);
}

void TLabel::AdjustBounds()
{
    Bounds.FitsCaption = true;
    NativePlace(this);
}

TEdit::TEdit(TForm* AOwner)
    : TWinControl(AOwner, NativeMakeEdit(AOwner))
{
}

void TEdit::SetText(const std::string& AText)
{
    NativeSetText(NativeHandle, AText);
}

std::string TEdit::Text() const
{
    return NativeText(NativeHandle);
}

TButton::TButton(TForm* AOwner)
    : TWinControl(AOwner, NativeMakeButton(AOwner, this))
{
}

void TButton::SetCaption(const std::string& ACaption)
{
    NativeSetText(NativeHandle, ACaption);
}

void TButton::SetDefault(bool ADefault)
{
    NativeSetDefault(this, ADefault);
}

namespace {

// Button handlers and work off the window's thread under way.
int Handling = 0;

class THandling {
public:
    THandling()
    {
        ++Handling;
    }
    ~THandling()
    {
        --Handling;
    }
    THandling(const THandling&) = delete;
    THandling& operator=(const THandling&) = delete;
};

} // namespace

void ButtonPressed(TButton* Button)
{
    // One handler at a time: a press that comes while a button's handler
    // runs (its work, a box it shows) or while work runs starts nothing,
    // however it came.  Assistive technology presses a button around the
    // input held back from the form, and a box's modal loop lets it through.
    if (!Button->OnClick || Handling > 0)
        return;
    const THandling handling;
    Application->Dispatch([Button] { Button->OnClick(Button); });
}

// ---- TForm

TForm::TForm(TComponent* AOwner)
    : TComponent(AOwner)
    , Window(NativeMakeForm(this))
{
    if (!Window)
        throw std::runtime_error("The window could not be created");
}

TForm::~TForm()
{
    DestroyComponents();
    NativeFreeForm(Window);
}

void TForm::SetCaption(const std::string& ACaption)
{
    NativeSetText(Window, ACaption);
}

void TForm::SetBorderStyle(TFormBorderStyle AStyle)
{
    switch (AStyle) {
    case TFormBorderStyle::bsDialog:
        NativeSetDialogFrame(this);
        break;
    }
}

void TForm::SetPosition(int ALeft, int ATop)
{
    LeftValue = ALeft;
    TopValue = ATop;
    NativeMoveForm(this);
}

void TForm::SetClientSize(int AWidth, int AHeight)
{
    ClientWidthValue = AWidth;
    ClientHeightValue = AHeight;
    NativeSizeForm(this);
}

void TForm::SetColor(TColor AColor)
{
    NativeSetColor(this, AColor);
}

void TForm::SetFont(const std::string& AName, int AHeight)
{
    FontNameValue = AName;
    FontHeightValue = std::abs(AHeight);
    NativeSetFont(this);
}

void TForm::ApplyTabOrder()
{
    std::vector<TWinControl*> ordered;
    for (TControl* c : ControlList)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->TabOrder() >= 0)
            ordered.push_back(w);
    std::stable_sort(ordered.begin(), ordered.end(),
        [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    NativeSetTabOrder(ordered);
}

void TForm::SetActiveControl(TWinControl* AControl)
{
    ActiveControl = AControl;
    NativeFocus(AControl);
}

void TForm::Show()
{
    NativeShowForm(this);
    if (ActiveControl)
        NativeFocus(ActiveControl);
}

void TForm::Close()
{
    NativeCloseForm(this);
}

TWinControl* TForm::FocusedControl() const
{
    for (TControl* control : ControlList)
        if (auto* w = dynamic_cast<TWinControl*>(control); w && NativeHasFocus(w->Handle()))
            return w;
    return nullptr;
}

bool FormMayClose(TForm* Form)
{
    bool canClose = true;
    if (Form->OnCloseQuery)
        Application->Dispatch([&] { Form->OnCloseQuery(Form, canClose); });
    return canClose;
}

void FormEscape(TForm* /*Form*/)
{
    // Bound to no button: nothing happens, where a dialog of the window
    // system would close.
}

namespace {

// The work under way off the window's thread, if any, and whether the
// session's end is held back until it has ended.
std::future<void>* CurrentWork = nullptr;
bool SessionHeld = false;

// The threads that work runs on, kept from one work to the next and joined
// once the windows have closed: the window's thread waits for a work's end,
// never for a thread's, which comes after it (the system's notices of a
// thread's end, the thread's own clean-up, oneTBB's of a thread that ran a
// pipeline) and may take any time.  One thread, and one more for each work
// let go after a stop that is still ending when the next starts.
class TWorkThreads {
public:
    // Runs the task on a thread that waits for one, else on a new thread;
    // raises std::system_error, and keeps the task, where none can be made.
    void Start(std::packaged_task<void()>& task)
    {
        const std::lock_guard hold(Lock);
        if (Tasks.size() >= Waiting) {
            Threads.reserve(Threads.size() + 1);
            Threads.emplace_back([this] { Serve(); });
        }
        Tasks.push_back(std::move(task));
        Ready.notify_one();
    }

    // Waits until every task has ended, and every thread with it.
    void JoinAll()
    {
        {
            const std::lock_guard hold(Lock);
            Ending = true;
        }
        Ready.notify_all();
        for (std::thread& thread : Threads)
            thread.join();
        Threads.clear();
        Ending = false;
    }

    ~TWorkThreads()
    {
        JoinAll();
    }

private:
    void Serve()
    {
        std::unique_lock hold(Lock);
        for (;;) {
            ++Waiting;
            Ready.wait(hold, [this] { return !Tasks.empty() || Ending; });
            --Waiting;
            if (Tasks.empty())
                return;
            std::packaged_task<void()> task = std::move(Tasks.front());
            Tasks.pop_front();
            hold.unlock();
            task();
            task = {}; // what the work holds goes with it
            hold.lock();
        }
    }

    std::mutex Lock;
    std::condition_variable Ready;
    std::deque<std::packaged_task<void()>> Tasks;
    std::size_t Waiting = 0; // threads waiting for a task
    bool Ending = false;
    std::vector<std::thread> Threads;
} WorkThreads;

} // namespace

void WaitForReleasedWork()
{
    WorkThreads.JoinAll();
}

bool FormMayEndSession(TForm* Form)
{
    bool canEnd = true;
    std::string reason;
    if (Form->OnQueryEndSession)
        Application->Dispatch([&] { Form->OnQueryEndSession(Form, canEnd, reason); });
    if (!canEnd && CurrentWork) {
        SessionHeld = true;
        NativeHoldSessionEnd(reason);
        return false;
    }
    return true;
}

void SessionEnds()
{
    if (CurrentWork)
        CurrentWork->wait();
}

namespace {
int EndSignalValue = 0;
// Far beyond the window system's usual end, which takes milliseconds.
constexpr std::chrono::seconds ShutdownBound { 5 };
} // namespace

void EndRequested(int Signal)
{
    if (!EndSignalValue)
        EndSignalValue = Signal;
    if (Application->MainForm)
        Application->MainForm->Close();
}

void EndWithinBound(
    const std::function<void()>& Teardown, std::chrono::milliseconds Bound, int Signal)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread watch;
    try {
        watch = std::thread([&] {
            std::unique_lock lock(mutex);
            if (ended.wait_for(lock, Bound, [&] { return done; }))
                return;
            if (Signal)
                EndAsSignal(Signal);
            std::fflush(stdout);
            std::_Exit(0);
        });
    } catch (const std::system_error&) {
        // No thread to watch with: the teardown alone.
    }
    Teardown();
    if (watch.joinable()) {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_one();
        watch.join();
    }
}

// ---- TApplication

TApplication::TApplication()
    : TComponent(nullptr)
{
}

TApplication::~TApplication()
{
    DestroyComponents();
}

namespace {

// The threads that the window system makes of its own, at once, with one to
// spare: Qt reads the X server's events on one and speaks to the session
// bus on another (whose accessibility bridge may take one more), and waits
// for ever where one cannot be made.
constexpr int WindowSystemThreads = 3;

// Whether the process can make that many threads at once now: a user may be
// held to a few (ulimit -u), or have too little memory for their stacks.
bool ThreadsCanBeMade(int count)
{
    std::mutex lock;
    std::condition_variable allMade;
    bool made = false;
    std::vector<std::thread> threads;
    const auto wait = [&] {
        std::unique_lock hold(lock);
        allMade.wait(hold, [&] { return made; });
    };
    bool ok = true;
    try {
        for (int i = 0; i < count; ++i)
            threads.emplace_back(wait);
    } catch (const std::system_error&) {
        ok = false;
    }
    {
        const std::lock_guard hold(lock);
        made = true;
    }
    allMade.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    return ok;
}

TStartResult Start(int argc, char** argv)
{
    if (!ThreadsCanBeMade(WindowSystemThreads))
        return { false,
            NativeProgramName()
                + ": cannot show the window: the window system needs threads of its own, and "
                  "this process may make none (ulimit -u); lumak3 --write writes the table "
                  "without a window",
            {} };
    TStartResult started = NativeInitialize(argc, argv);
    // A box or a button answers a fresh press, not a held key.
    if (started.Started)
        NativeDropHeldKeyRepeats();
    return started;
}

} // namespace

TStartResult TApplication::Initialize(int argc, char** argv)
{
    static const TStartResult started = Start(argc, argv);
    return started;
}

void TApplication::Run()
{
    if (!MainForm)
        return;
    MainForm->Show();
    NativeRunLoop(MainForm);
    // The windows are gone from the screen; work let go still ends.
    WaitForReleasedWork();
    DestroyComponents();
    MainForm = nullptr;
    EndWithinBound(NativeShutdown, ShutdownBound, EndSignalValue);
}

int TApplication::EndSignal() const
{
    return EndSignalValue;
}

void TApplication::SetDesktopIdentity(const std::string& DesktopFileId, const std::string& IconName)
{
    NativeSetDesktopIdentity(DesktopFileId, IconName);
}

std::string TApplication::Title() const
{
    return NativeProgramName();
}

// ---- Boxes and errors

namespace {

// The longest run of characters without a blank that a box shows whole: some
// eight lines of a box, far less than any screen holds.
constexpr std::size_t LongestRunShown = 240;

// The text as a box shows it: a longer run (a long path) keeps its start
// and its end, which name the place and the file, and "…" stands for its
// middle.  Counts characters, not bytes: a UTF-8 sequence is never split.
std::string ShownOnScreen(const std::string& text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const auto starts = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && blank(text[end]) == blank(text[at]))
            ++end;
        std::vector<std::size_t> characters; // where each character of the run starts
        for (std::size_t i = at; i < end; ++i)
            if (starts(text[i]))
                characters.push_back(i);
        if (blank(text[at]) || characters.size() <= LongestRunShown) {
            shown.append(text, at, end - at);
        } else {
            const std::size_t kept = LongestRunShown / 2;
            shown.append(text, at, characters[kept] - at);
            shown += "\u2026";
            const std::size_t tail = characters[characters.size() - (LongestRunShown - kept - 1)];
            shown.append(text, tail, end - tail);
        }
        at = end;
    }
    return shown;
}

} // namespace

void TApplication::ShowException(const std::exception& E)
{
    if (dynamic_cast<const EAbort*>(&E))
        return;
    NativeMessageBox(Title(), E.what(), ShownOnScreen(E.what()), true);
}

void TApplication::Dispatch(const std::function<void()>& Handler)
{
    // No exception may cross the window system's message loop: report it
    // here, as the platform's default handler would, and go back to waiting.
    try {
        Handler();
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
}

std::string WithBreaks(const std::string& Text, const std::string& Break)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // Counts characters, not bytes: a UTF-8 sequence is never split.
    const auto starts = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    std::string broken;
    std::size_t runStart = 0;
    while (runStart < Text.size()) {
        if (blank(Text[runStart])) {
            broken += Text[runStart++];
            continue;
        }
        std::size_t runEnd = runStart;
        int length = 0;
        for (; runEnd < Text.size() && !blank(Text[runEnd]); ++runEnd)
            length += starts(Text[runEnd]);
        if (length <= LongestUnbroken) {
            broken.append(Text, runStart, runEnd - runStart);
        } else {
            int sinceBreak = 0;
            for (std::size_t i = runStart; i < runEnd; ++i) {
                if (starts(Text[i]) && sinceBreak == LongestUnbroken) {
                    broken += Break;
                    sinceBreak = 0;
                }
                broken += Text[i];
                sinceBreak += starts(Text[i]);
                const bool separator = Text[i] == '/' || Text[i] == '\\';
                if (separator && i + 1 < runEnd) {
                    broken += Break;
                    sinceBreak = 0;
                }
            }
        }
        runStart = runEnd;
    }
    return broken;
}

void ShowMessage(const std::string& Msg)
{
    NativeMessageBox(Application->Title(), Msg, ShownOnScreen(Msg), false);
}

namespace {

int BusyCount = 0; // busy pointers alive

} // namespace

TBusyCursor::TBusyCursor()
{
    if (BusyCount++ == 0)
        NativeBusyPointer(true);
}

TBusyCursor::~TBusyCursor()
{
    if (--BusyCount == 0)
        NativeBusyPointer(false);
}

// ---- Work off the window's thread

namespace {

// Input that arrives just as work ends belongs to it (a second press of
// Stop, a key held down): dropped for this long after it.
constexpr int AfterWorkMilliseconds = 300;

// Waits for the work, the window's messages going on and OnTick called each
// tick, until it has ended or Release says to let it go; true for that.
bool WaitForWork(std::future<void>& work, const std::function<void()>& OnTick,
    const std::function<bool()>& Release, std::chrono::milliseconds tick)
{
    using Clock = std::chrono::steady_clock;
    const auto ended
        = [&work] { return work.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    const auto released = [&] { return Release && Release(); };
    auto next = Clock::now() + tick;
    while (!ended() && !released()) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        NativeProcessMessagesFor(static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ended() || released())
            break;
        if (Clock::now() >= next) {
            Application->Dispatch(OnTick);
            next += tick;
        }
    }
    return !ended() && released();
}

} // namespace

void RunInBackground(const std::function<void()>& Work, const std::function<void()>& OnTick,
    const std::function<bool()>& Release, int TickMilliseconds)
{
    const THandling handling;
    const std::chrono::milliseconds tick(TickMilliseconds);
    // Its future tells the work's end alone; one of std::async would wait
    // for the thread's end too.
    std::packaged_task<void()> task(Work);
    std::future<void> work = task.get_future();
    try {
        WorkThreads.Start(task);
    } catch (const std::system_error&) {
        // No thread can be made (a limit on processes): the work runs here,
        // the window waiting meanwhile, and shows no progress.
        Work();
        return;
    }
    CurrentWork = &work;
    // However the wait below ends, the work is no longer under way, and
    // what the session's end waited for is done.
    struct TWorkEnded {
        ~TWorkEnded()
        {
            CurrentWork = nullptr;
            if (std::exchange(SessionHeld, false))
                NativeHoldSessionEnd({});
        }
    } workEnded;
    // Most runs end within a tick and show nothing, as if run right here.
    if (work.wait_for(tick) == std::future_status::ready) {
        work.get();
        return;
    }
    // The forms take no keys or clicks meanwhile; windows repaint, and a
    // box the ticks show takes input.
    NativeHoldInput(true);
    const bool released = WaitForWork(work, OnTick, Release, tick);
    NativeHoldInput(false);
    NativeDropInputFor(AfterWorkMilliseconds);
    if (released)
        throw EAbort();
    work.get(); // raises what Work raised
}

// ---- TProgressBox

TProgressBox::TProgressBox(const std::string& Text, const std::string& ButtonCaption)
    : Window(NativeMakeProgressBox(
        this, Application->MainForm, Application->Title(), Text, ButtonCaption))
{
    if (!Window)
        throw std::runtime_error("The window could not be created");
}

TProgressBox::~TProgressBox()
{
    NativeFreeProgressBox(Window);
    // The focus back where it was, as a dialog's owner has it again when
    // the dialog closes: the window system gives it to no control where no
    // window manager does.
    if (Focused)
        NativeFocus(Focused);
}

void TProgressBox::SetPosition(int Percent)
{
    NativeSetProgress(Window, std::clamp(Percent, 0, 100));
}

void TProgressBox::SetStatus(const std::string& Status)
{
    NativeSetProgressStatus(Window, Status);
}

void TProgressBox::SetButtonEnabled(bool Enabled)
{
    NativeEnableProgressButton(Window, Enabled);
}

void TProgressBox::Show()
{
    if (Application->MainForm)
        Focused = Application->MainForm->FocusedControl();
    NativeShowProgressBox(Window);
}

void ProgressStopped(TProgressBox* Box)
{
    if (Box->OnStop)
        Application->Dispatch(Box->OnStop);
}
