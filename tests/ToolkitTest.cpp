// The toolkit's behaviour on whichever back end it is built with (Qt on
// Linux, Win32 on Windows): sizes and positions given, text kept whole,
// fields named by their labels, ownership, the boxes, the busy pointer, and
// work off the window's thread.
#include "Forms.h"
#include "FormsNative.h"
#include "NativeLook.h"
#include "Process.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A control takes the bounds it is given, a dialog frame the client size it
// is given whichever is set first and keeps it, and a label sizes itself
// to its caption from the top left it was given.
TEST(Toolkit, ControlsAndDialogFrameTakeTheSizesGiven)
{
    for (const bool frameFirst : { true, false }) {
        TForm form(nullptr);
        if (frameFirst)
            form.SetBorderStyle(TFormBorderStyle::bsDialog);
        form.SetClientSize(300, 150);
        if (!frameFirst)
            form.SetBorderStyle(TFormBorderStyle::bsDialog);
        form.SetPosition(40, 30);
        form.SetFont("MS Sans Serif", -11);
        auto* edit = new TEdit(&form);
        edit->SetBounds(10, 20, 100, 21);
        auto* label = new TLabel(&form);
        label->SetBounds(10, 60, 5, 5);
        label->SetCaption("A caption wider than five pixels");
        form.Show();
        EXPECT_EQ(FormBounds(form.Handle()),
            (TBounds { Pixels(40), Pixels(30), Pixels(300), Pixels(150) }))
            << frameFirst;
        EXPECT_TRUE(KeepsItsSize(form.Handle())) << frameFirst;
        EXPECT_EQ(ControlBounds(edit->Handle()),
            (TBounds { Pixels(10), Pixels(20), Pixels(100), Pixels(21) }))
            << frameFirst;
        const TBounds caption = ControlBounds(label->Handle());
        EXPECT_EQ(caption.Left, Pixels(10)) << frameFirst;
        EXPECT_EQ(caption.Top, Pixels(60)) << frameFirst;
        EXPECT_GT(caption.Width, Pixels(100)) << frameFirst;
    }
}

// Text beyond the controls' default limits (30,000 characters for Windows'
// edit control, 32,767 for Qt's) and beyond ASCII.
TEST(Toolkit, EditKeepsTextOfAnyLengthAndScript)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    for (const std::string& text : { std::string(), std::string("1950"),
             std::string("Jahrb\xc3\xbc\x63her \xe2\x82\xac \xce\xa9"), std::string(33000, '9') }) {
        edit->SetText(text);
        EXPECT_EQ(edit->Text(), text) << text.size() << " bytes";
    }
}

// Screen readers name a field by its label, whatever the tab order does to
// the controls afterwards.
TEST(Toolkit, FieldsAreNamedByTheirLabels)
{
    TForm form(nullptr);
    auto* other = new TLabel(&form);
    other->SetCaption("Another text");
    auto* first = new TLabel(&form);
    auto* second = new TLabel(&form);
    auto* edit1 = new TEdit(&form);
    auto* edit2 = new TEdit(&form);
    auto* button = new TButton(&form);
    first->SetCaption("Start year");
    second->SetCaption("Nr of years");
    edit1->SetTabOrder(0);
    edit2->SetTabOrder(1);
    first->SetFocusControl(edit1);
    second->SetFocusControl(edit2);
    button->SetTabOrder(2);
    EXPECT_EQ(AccessibleName(edit1->Handle()), "Start year");
    EXPECT_EQ(AccessibleName(edit2->Handle()), "Nr of years");
}

// Components are destroyed with their owner, the last created first.
TEST(Toolkit, OwnerDestroysItsComponentsLastFirst)
{
    std::vector<int> destroyed;
    struct TCounted : TComponent {
        TCounted(TComponent* AOwner, int AId, std::vector<int>& ALog)
            : TComponent(AOwner)
            , Id(AId)
            , Log(ALog)
        {
        }
        ~TCounted() override
        {
            Log.push_back(Id);
        }
        int Id;
        std::vector<int>& Log;
    };
    {
        TComponent owner(nullptr);
        new TCounted(&owner, 1, destroyed);
        auto* second = new TCounted(&owner, 2, destroyed);
        new TCounted(second, 3, destroyed);
    }
    EXPECT_EQ(destroyed, (std::vector<int> { 2, 3, 1 }));
}

// Work off the window's thread: the ticks come while it runs (none for work
// shorter than a tick), and what it raises is raised again.
TEST(Toolkit, RunInBackgroundTicksWhileWorkRunsAndRaisesWhatItRaised)
{
    struct TCase {
        int workMilliseconds;
        bool fails;
        int fewestTicks, mostTicks;
    };
    for (const TCase& c : { TCase { 0, false, 0, 0 }, TCase { 400, false, 3, 40 },
             TCase { 400, true, 3, 40 }, TCase { 0, true, 0, 0 } }) {
        int ticks = 0;
        std::thread::id workThread;
        const auto work = [&] {
            workThread = std::this_thread::get_id();
            std::this_thread::sleep_for(std::chrono::milliseconds(c.workMilliseconds));
            if (c.fails)
                throw std::runtime_error("the work failed");
        };
        std::string raised;
        try {
            RunInBackground(
                work, [&] { ++ticks; }, {}, 50);
        } catch (const std::runtime_error& e) {
            raised = e.what();
        }
        EXPECT_EQ(raised, c.fails ? "the work failed" : "") << c.workMilliseconds;
        EXPECT_NE(workThread, std::this_thread::get_id());
        EXPECT_GE(ticks, c.fewestTicks) << c.workMilliseconds;
        EXPECT_LE(ticks, c.mostTicks) << c.workMilliseconds;
    }
}

// Work asked to stop, which it will: let go at the next tick, the caller
// told with EAbort at once, while the work ends on its own.
TEST(Toolkit, RunInBackgroundLetsStoppedWorkEndOnItsOwn)
{
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    const auto work = [ended] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        *ended = true;
    };
    int ticks = 0;
    bool aborted = false;
    const auto stop = std::make_shared<TStopSwitch>();
    try {
        RunInBackground(
            work,
            [&] {
                if (++ticks == 2)
                    stop->Request();
            },
            stop);
    } catch (const EAbort&) {
        aborted = true;
    }
    EXPECT_TRUE(aborted);
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(*ended) << "the call waited for the work";
}

// The end of a work's thread, held until the test lets it go, or ten seconds
// at most, so that a caller that waits for it fails rather than hangs.
struct TThreadEnd {
    std::mutex Lock;
    std::condition_variable LetGo;
    bool Go = false;
    std::atomic<bool> Ended { false };
} ThreadEnd;

// Made on a work's thread, so that the thread's end waits (as the thread's
// own clean-up may, and the system's).  Its destructor reads no member:
// mingw-w64 may free a thread's thread_local storage before it runs it.
struct THeldThreadEnd {
    ~THeldThreadEnd()
    {
        std::unique_lock hold(ThreadEnd.Lock);
        ThreadEnd.LetGo.wait_for(hold, std::chrono::seconds(10), [] { return ThreadEnd.Go; });
        ThreadEnd.Ended = true;
    }
};

// Work whose thread takes long to end after the work has: the window's
// thread is back at once, told how the work ended, whether within the first
// tick or after some, and the thread is joined later.
TEST(Toolkit, RunInBackgroundDoesNotWaitForTheEndOfTheWorksThread)
{
    struct TCase {
        const char* what;
        int ticks; // that the work waits for
        bool fails;
    };
    for (const TCase& c : { TCase { "within a tick", 0, false }, TCase { "after ticks", 2, false },
             TCase { "failing", 0, true } }) {
        SCOPED_TRACE(c.what);
        ThreadEnd.Go = false;
        ThreadEnd.Ended = false;
        std::atomic<int> ticks { 0 };
        const auto work = [&ticks, c] {
            thread_local const THeldThreadEnd held;
            (void)held;
            while (ticks < c.ticks)
                std::this_thread::yield();
            if (c.fails)
                throw std::runtime_error("the work failed");
        };
        std::string raised;
        try {
            RunInBackground(work, [&] { ++ticks; });
        } catch (const std::runtime_error& e) {
            raised = e.what();
        }
        EXPECT_FALSE(ThreadEnd.Ended) << "the caller waited for the thread to end";
        EXPECT_EQ(raised, c.fails ? "the work failed" : "");
        {
            const std::lock_guard hold(ThreadEnd.Lock);
            ThreadEnd.Go = true;
        }
        ThreadEnd.LetGo.notify_all();
        WaitForReleasedWork();
        EXPECT_TRUE(ThreadEnd.Ended);
    }
}

// The window system's end returns as it is once it has; one that hangs
// (as Qt 6.4's Wayland display can) ends the process within the bound, as
// the program would have ended: with status 0, or as the ending signal.
TEST(Toolkit, WindowSystemsEndThatHangsEndsTheProgramAsItWouldHave)
{
    bool ended = false;
    EndWithinBound([&] { ended = true; }, std::chrono::seconds(30), 0);
    EXPECT_TRUE(ended);
#ifndef _WIN32
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto hang = [] {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    };
    EXPECT_EXIT(
        EndWithinBound(hang, std::chrono::milliseconds(200), 0), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(EndWithinBound(hang, std::chrono::milliseconds(200), SIGTERM),
        testing::KilledBySignal(SIGTERM), "");
#endif
}

// The message box and the default error report: captioned with the
// program's name, the text as it is (UTF-8, beyond ASCII too), and nothing
// for EAbort, the silent error.
TEST(Toolkit, BoxesShowTheirTextsUnderTheProgramsName)
{
#ifdef _WIN32
    const std::string program = "toolkit_tests";
#else
    const std::string program = "form_tests";
#endif
    const std::string failure = "I/O error creating \"/tmp/Jahrb\xc3\xbc"
                                "cher/LUMAK3.REZ\": Is a directory";
    const struct {
        const char* name;
        std::function<void()> show;
        bool shown;
        std::string text;
    } cases[] = {
        { "ShowMessage", [] { ShowMessage("Finished"); }, true, "Finished" },
        { "an I/O error", [&] { Application->ShowException(EInOutError(failure)); }, true,
            failure },
        { "an I/O error escaping a handler",
            [&] { Application->Dispatch([&] { throw EInOutError(failure); }); }, true, failure },
        { "something else escaping a handler", [] { Application->Dispatch([] { throw 42; }); },
            true, "Unknown error" },
        { "EAbort", [] { Application->ShowException(EAbort()); }, false, "" },
        { "EAbort escaping a handler", [] { Application->Dispatch([] { throw EAbort(); }); }, false,
            "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TBoxSeen box = ReadBoxOf(c.show);
        EXPECT_EQ(box.Shown, c.shown);
        EXPECT_EQ(box.Text, c.text);
        EXPECT_EQ(box.Caption, c.shown ? program : "");
    }
}

// A long path in an error: the box wraps it where it must, inside a
// segment too, and shows all of it.  A directory 5,040 characters deep, of
// segments of 200 characters.
// An error naming a path of 5,040 characters: the box keeps on the screen,
// showing the path's start and end with its middle left out, while Ctrl+C
// copies the message whole and a screen reader reads it as it is (on Qt; on
// Windows a screen reader reads what the box shows).  A path of 200
// characters shows whole.
TEST(Toolkit, ErrorBoxKeepsALongPathOnScreenAndCopiesItWhole)
{
    std::string path = "/tmp";
    for (int i = 0; i < 25; ++i)
        path += "/" + std::string(200, static_cast<char>('a' + i));
    path += "/LUMAK3.REZ";
    ASSERT_EQ(path.size(), 5040u);
    const std::string failure = "I/O error creating \"" + path + "\": Permission denied";
    const TBoxSeen box = ReadBoxOf([&] { Application->ShowException(EInOutError(failure)); });
    ASSERT_TRUE(box.Shown);
    EXPECT_TRUE(box.Fits);
    EXPECT_TRUE(box.OnScreen);
    EXPECT_LT(box.Text.size(), 400u);
    EXPECT_EQ(box.Text.substr(0, 40), failure.substr(0, 40));
    EXPECT_EQ(box.Text.substr(box.Text.size() - 40), failure.substr(failure.size() - 40));
    EXPECT_NE(box.Text.find("\u2026"), std::string::npos) << box.Text;
    EXPECT_EQ(box.Copied, failure);
#ifndef _WIN32
    EXPECT_EQ(box.Read, failure);
#endif

    const std::string shorter
        = "I/O error creating \"/tmp/" + std::string(200, 'a') + "\": Is a directory";
    const TBoxSeen whole = ReadBoxOf([&] { Application->ShowException(EInOutError(shorter)); });
    EXPECT_EQ(whole.Text, shorter);
    EXPECT_TRUE(whole.Fits);
}

// A box's text ends with its last line: the line end that the command
// line's words end with shows no empty line, and Ctrl+C does not copy it.
TEST(Toolkit, BoxesEndWithTheirLastLine)
{
    const std::string refusal
        = "lumak3: unexpected argument 'x'\nTry 'lumak3 --help' for more information.";
    const struct {
        const char* name;
        std::function<void()> show;
        std::vector<std::string> lines;
        std::string copied;
    } cases[] = {
        { "a message", [] { ShowMessage("Finished\n"); }, { "Finished" }, "Finished" },
        { "an error of two lines",
            [&] { Application->ShowException(std::runtime_error(refusal + "\n")); },
            { "lumak3: unexpected argument 'x'", "Try 'lumak3 --help' for more information." },
            refusal },
        { "line ends of both kinds", [] { ShowMessage("Finished\r\n\n"); }, { "Finished" },
            "Finished" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TBoxSeen box = ReadBoxOf(c.show);
        ASSERT_TRUE(box.Shown);
        EXPECT_EQ(box.Lines, c.lines);
        EXPECT_EQ(box.ShownLines, static_cast<int>(c.lines.size()));
        EXPECT_EQ(box.Copied, c.copied);
    }
}

// A path in an error that fits the box shows on one line: no break is put
// after each of its folders.  Whether it fits depends on the machine's
// fonts; where it does not, it is broken only where its line is full.
TEST(Toolkit, ErrorBoxKeepsAPathThatFitsOnOneLine)
{
    for (const std::string failure : { "Read-only: \"C:\\Users\\ann\\Documents\\LUMAK3.REZ\"",
             "Read-only: \"/home/ann/Jahrb\xc3\xbc"
             "cher/LUMAK3.REZ\"" }) {
        SCOPED_TRACE(failure);
        const TBoxSeen box = ReadBoxOf([&] { Application->ShowException(EInOutError(failure)); });
        ASSERT_TRUE(box.Shown);
        EXPECT_EQ(box.Lines, std::vector<std::string> { failure });
        if (box.OneLineFits)
            EXPECT_EQ(box.ShownLines, 1);
        else
            EXPECT_LE(box.ShownLines, 2) << "a text a little wider than its box is broken where a line is full";
        EXPECT_TRUE(box.Fits);
    }
}

// Lines for a box that breaks none itself, against a width counted in
// characters: broken only where a line would not fit, at its last chance
// (a blank, a path separator), else after the last character that fits;
// the text's own lines kept; a UTF-8 sequence never split.
TEST(Toolkit, LinesBreakOnlyWhereTheyWouldNotFit)
{
    const auto characters = [](std::string_view piece) {
        return static_cast<int>(std::count_if(piece.begin(), piece.end(),
            [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    };
    const struct {
        std::string text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        { "/home/ann/x.rez", 20, { "/home/ann/x.rez" } },
        { "/home/ann/x.rez", 15, { "/home/ann/x.rez" } },
        { "aaaa/bbbb/cccc", 10, { "aaaa/bbbb/", "cccc" } },
        { "aaaa/bbbb/cccc", 9, { "aaaa/", "bbbb/cccc" } },
        { "C:\\a\\bb\\ccc", 7, { "C:\\a\\", "bb\\ccc" } },
        { "abcdefghij", 4, { "abcd", "efgh", "ij" } },
        { "one two/three", 9, { "one two/", "three" } },
        { "one/two three", 9, { "one/two ", "three" } },
        { "abcd efgh", 4, { "abcd ", "efgh" } },
        { "ab   cd", 3, { "ab   ", "cd" } },
        { "/abcdef", 3, { "/ab", "cde", "f" } },
        { "a\nbb", 10, { "a", "bb" } },
        { "a\r\nb", 10, { "a", "b" } },
        { "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4", 2,
            { "\xc3\xa4\xc3\xa4", "\xc3\xa4\xc3\xa4" } },
        { "", 5, { "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinesToFit(c.text, c.width, characters), c.lines)
            << '"' << c.text << "\" in " << c.width;
}

// A text of lines and columns (a program's help) shows as it is given:
// each line on a line of its own, none wrapped, in a fixed-pitch font, the
// box on the screen; Ctrl+C copies it.
TEST(Toolkit, TextBoxShowsItsLinesUnwrappedInAFixedPitch)
{
    const std::vector<std::string> lines = {
        "Usage: lumak3                      open the window",
        "  or:  lumak3 --write [OPTION...]  write the table without a window",
        "",
        "  -f, --first=YEAR     first year (default 1950)",
        "  -n, --count=N        number of years after the first (default 100); 0 or",
        "                       below gives the first year alone",
        "----+----1----+----2----+----3----+----4----+----5----+----6----+----7----+----8", // 80 columns
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    const TBoxSeen box = ReadBoxOf([&] { ShowText(text); });
    ASSERT_TRUE(box.Shown);
    EXPECT_EQ(box.Lines, lines);
    EXPECT_EQ(box.ShownLines, static_cast<int>(lines.size()));
    EXPECT_TRUE(box.FixedPitch);
    EXPECT_TRUE(box.Fits);
    EXPECT_TRUE(box.OnScreen);
    EXPECT_EQ(box.Copied + "\n", text);
}

// A button's handler does not start again while one runs, with its work
// off the window's thread and the box it shows, nor while other work runs:
// a press that goes around the input held back from the form (assistive
// technology's) starts nothing then, and does once the handler has ended.
TEST(Toolkit, ButtonPressedWhileAHandlerRunsStartsNothing)
{
    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetBounds(10, 10, 75, 25);
    button->SetCaption("&Start");
    form.Show();
    int started = 0;
    const auto press = [&] { PressAsAssistiveTechnology(button->Handle()); };
    const auto work = [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); };
    button->OnClick = [&](TObject*) {
        if (++started > 1)
            return;
        bool pressed = false;
        RunInBackground(work, [&] {
            if (!std::exchange(pressed, true))
                press();
        });
        ShowMessage("Finished");
    };
    const TBoxSeen box = ReadBoxOf(press, [&](int) {
        press();
        return false;
    });
    EXPECT_TRUE(box.Shown);
    EXPECT_EQ(started, 1);

    button->OnClick = [&](TObject*) { ++started; };
    bool pressed = false;
    RunInBackground(work, [&] {
        if (!std::exchange(pressed, true))
            press();
    });
    EXPECT_EQ(started, 1);
    press();
    EXPECT_EQ(started, 2);
}

// A box answers a fresh press of Enter, not the repeats of a key held
// down: it stays through the repeats, and goes at the next press.
TEST(Toolkit, MessageBoxTakesNoHeldKey)
{
    const TBoxSeen box = ReadBoxOf([] { ShowMessage("Finished"); },
        [](int look) {
            if (look < 5)
                PressEnter(true);
            else if (look == 10)
                PressEnter(false);
            return look < 30;
        });
    EXPECT_TRUE(box.Shown);
    EXPECT_GT(box.Looks, 10);
    EXPECT_LT(box.Looks, 30);
}

// Processes the window system's messages for this long.
void ProcessMessagesFor(int Milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
    for (auto now = std::chrono::steady_clock::now(); now < end;
         now = std::chrono::steady_clock::now())
        NativeProcessMessagesFor(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()));
}

// The default button answers a fresh Enter in a field, not the repeats of
// a held one.
TEST(Toolkit, DefaultButtonTakesNoHeldEnter)
{
    TForm form(nullptr);
    form.SetBorderStyle(TFormBorderStyle::bsDialog);
    form.SetClientSize(200, 100);
    auto* edit = new TEdit(&form);
    edit->SetBounds(10, 10, 100, 21);
    edit->SetTabOrder(0);
    auto* button = new TButton(&form);
    button->SetBounds(10, 50, 75, 25);
    button->SetCaption("&Start");
    button->SetDefault(true);
    button->SetTabOrder(1);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    form.SetActiveControl(edit);
    form.Show();
    ProcessMessagesFor(300);
    for (int i = 0; i < 5; ++i)
        PressEnter(true, edit->Handle());
    ProcessMessagesFor(300);
    EXPECT_EQ(clicks, 0);
    PressEnter(false, edit->Handle());
    ProcessMessagesFor(300);
    EXPECT_EQ(clicks, 1);
}

// The window system's time now, once its clock has moved on, and before
// it moves again: what happened before the call is earlier than it, what
// happens after the call later.
std::uint32_t Moment()
{
    const auto movedOn = [](std::uint32_t from) {
        while (NativeInputClock() == from)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return NativeInputClock();
    };
    const std::uint32_t moment = movedOn(NativeInputClock());
    movedOn(moment);
    return moment;
}

// What the window is given is taken by the time it was made.  Input made
// while work ran, a button's handler ran or a box was up does not reach the
// forms after it, though it comes then (a second press of Stop, keys typed
// ahead); input made after each is taken at once, and so is input with no
// time of its own (a test's).
TEST(Toolkit, FormsTakeNoInputMadeBeforeWorkEndedAHandlerReturnedOrABoxClosed)
{
    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetBounds(10, 10, 75, 25);
    button->SetCaption("&Start");
    form.Show();
    const struct {
        const char* what;
        // Does it; returns a moment made while it was under way.
        std::function<std::uint32_t()> during;
    } cases[] = {
        { "work off the window's thread",
            [] {
                std::uint32_t made = 0;
                RunInBackground([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); },
                    [&] {
                        if (!made)
                            made = Moment();
                    });
                return made;
            } },
        { "a button's handler",
            [button] {
                std::uint32_t made = 0;
                button->OnClick = [&](TObject*) { made = Moment(); };
                PressAsAssistiveTechnology(button->Handle());
                button->OnClick = nullptr;
                return made;
            } },
        { "a message box",
            [] {
                std::uint32_t made = 0;
                ReadBoxOf([] { ShowMessage("Finished"); },
                    [&](int) {
                        made = Moment();
                        return false;
                    });
                return made;
            } },
        { "the progress box",
            [] {
                TProgressBox box("Working", "Stop");
                box.Show();
                return Moment();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t madeDuring = c.during();
        ASSERT_NE(madeDuring, 0u);
        for (const TInputPlace place : { TInputPlace::Form, TInputPlace::Frame })
            EXPECT_FALSE(InputTaken(place, madeDuring)) << static_cast<int>(place);
        EXPECT_TRUE(InputTaken(TInputPlace::Form, Moment()));
        EXPECT_TRUE(InputTaken(TInputPlace::Form, 0));
    }
}

// A box takes no input made before it showed, and all made after, while
// the forms take none while work runs, their frame (a close box) all the
// same.
TEST(Toolkit, BoxTakesNoInputMadeBeforeItShowedAndWorkHoldsTheForms)
{
    const std::uint32_t beforeMessage = Moment();
    bool messageTookEarlier = true, messageTookLater = false;
    const TBoxSeen box = ReadBoxOf([] { ShowMessage("Finished"); },
        [&](int) {
            messageTookEarlier = InputTaken(TInputPlace::Box, beforeMessage);
            messageTookLater = InputTaken(TInputPlace::Box, Moment());
            return false;
        });
    EXPECT_TRUE(box.Shown);
    EXPECT_FALSE(messageTookEarlier);
    EXPECT_TRUE(messageTookLater);

    const std::uint32_t beforeWork = Moment();
    std::unique_ptr<TProgressBox> progress;
    bool looked = false, formHeld = false, frameTaken = false, boxTookEarlier = true,
         boxTookLater = false;
    RunInBackground([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); },
        [&] {
            if (std::exchange(looked, true))
                return;
            const std::uint32_t duringWork = Moment();
            progress = std::make_unique<TProgressBox>("Working", "Stop");
            progress->Show();
            formHeld
                = !InputTaken(TInputPlace::Form, Moment()) && !InputTaken(TInputPlace::Form, 0);
            frameTaken = InputTaken(TInputPlace::Frame, Moment());
            boxTookEarlier = InputTaken(TInputPlace::Box, duringWork)
                || InputTaken(TInputPlace::Box, beforeWork);
            boxTookLater = InputTaken(TInputPlace::Box, Moment());
        });
    progress.reset();
    EXPECT_TRUE(formHeld);
    EXPECT_TRUE(frameTaken);
    EXPECT_FALSE(boxTookEarlier);
    EXPECT_TRUE(boxTookLater);
}

// The busy pointer shows while any busy cursor lives: the end of an inner
// one leaves the outer one's.
TEST(Toolkit, BusyPointerShowsWhileAnyBusyCursorLives)
{
    EXPECT_FALSE(BusyPointerShown());
    {
        const TBusyCursor outer;
        EXPECT_TRUE(BusyPointerShown());
        {
            const TBusyCursor inner;
            EXPECT_TRUE(BusyPointerShown());
        }
        EXPECT_TRUE(BusyPointerShown());
    }
    EXPECT_FALSE(BusyPointerShown());
}

} // namespace
