// The toolkit on Win32 alone: a form moved to a monitor of another density
// is laid out again at it; the focus and the default frame as in a dialog;
// the session's end.
#include "Forms.h"
#include "FormsNative.h"
#include "NativeLook.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(ToolkitWin32, FormMovedToDenserMonitorIsLaidOutAgain)
{
    TForm form(nullptr);
    form.SetBorderStyle(TFormBorderStyle::bsDialog);
    form.SetClientSize(300, 150);
    form.SetFont("MS Sans Serif", -11);
    auto* edit = new TEdit(&form);
    edit->SetBounds(10, 20, 100, 21);
    auto* label = new TLabel(&form);
    label->SetBounds(10, 60, 5, 5);
    label->SetCaption("A caption");
    form.Show();
    const TBounds captionBefore = ControlBounds(label->Handle());

    // What Windows sends as the form reaches a monitor of 192 dots per inch.
    RECT suggested { 50, 40, 700, 400 };
    ::SendMessageW(HwndOf(form.Handle()), WM_DPICHANGED, MAKEWPARAM(192, 192),
        reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(ControlBounds(edit->Handle()), (TBounds { 20, 40, 200, 42 }));
    const TBounds form2 = FormBounds(form.Handle());
    EXPECT_EQ(form2.Left, 50);
    EXPECT_EQ(form2.Top, 40);
    EXPECT_EQ(form2.Width, 600);
    // The frame is sized for the monitor's density; Wine, whose own monitor
    // has not changed, draws its title bar at the old one, so the client
    // area comes out a little taller there than on Windows.
    EXPECT_GE(form2.Height, 300);
    EXPECT_LE(form2.Height, 330);
    const TBounds caption = ControlBounds(label->Handle());
    EXPECT_EQ(caption.Left, 20);
    EXPECT_EQ(caption.Top, 120);
    EXPECT_GT(caption.Width, captionBefore.Width * 3 / 2); // the font is twice the size
    LOGFONTW font {};
    const auto handle
        = reinterpret_cast<HFONT>(::SendMessageW(HwndOf(edit->Handle()), WM_GETFONT, 0, 0));
    ASSERT_NE(::GetObjectW(handle, sizeof font, &font), 0);
    EXPECT_EQ(font.lfHeight, -22);
}

// A form with two fields and a button, shown: the first field has the
// focus.
struct TFieldsForm {
    TFieldsForm()
    {
        Form.SetBorderStyle(TFormBorderStyle::bsDialog);
        Form.SetClientSize(300, 150);
        Edit1->SetBounds(10, 10, 100, 21);
        Edit1->SetText("1950");
        Edit1->SetTabOrder(0);
        Edit2->SetBounds(10, 40, 100, 21);
        Edit2->SetText("100");
        Edit2->SetTabOrder(1);
        Button->SetBounds(150, 10, 75, 25);
        Button->SetCaption("&Start");
        Button->SetTabOrder(2);
        Form.SetActiveControl(Edit1);
        Form.Show();
    }
    TForm Form { nullptr };
    TEdit* Edit1 = new TEdit(&Form);
    TEdit* Edit2 = new TEdit(&Form);
    TButton* Button = new TButton(&Form);
};

DWORD Selection(TEdit* Edit)
{
    return static_cast<DWORD>(::SendMessageW(HwndOf(Edit->Handle()), EM_GETSEL, 0, 0));
}

// The first field's text is selected when the form opens, so that typing
// replaces it; the control with the focus has it again when the form is
// active again, after a message box and after another window.
TEST(ToolkitWin32, FocusAsInADialog)
{
    TFieldsForm f;
    const HWND form = HwndOf(f.Form.Handle());
    EXPECT_EQ(::GetFocus(), HwndOf(f.Edit1->Handle()));
    EXPECT_EQ(Selection(f.Edit1), static_cast<DWORD>(MAKELONG(0, 4)));

    ::SetFocus(HwndOf(f.Edit2->Handle()));
    const TBoxSeen box = ReadBoxOf([] { ShowMessage("Finished"); });
    EXPECT_TRUE(box.Shown);
    // Wine without a window manager does not always hand the activation
    // back to the box's owner: as a click on the form would.
    ::SetActiveWindow(form);
    EXPECT_EQ(::GetFocus(), HwndOf(f.Edit2->Handle())) << "after a box";

    TForm other(nullptr);
    other.SetClientSize(100, 50);
    other.Show();
    EXPECT_EQ(::GetActiveWindow(), HwndOf(other.Handle()));
    ::SetActiveWindow(form);
    EXPECT_EQ(::GetFocus(), HwndOf(f.Edit2->Handle())) << "after another window";
}

// A key pressed where the focus is, as the keyboard sends it: from the
// queue, where the program's loops meet it.
void PostKey(WPARAM Key)
{
    const HWND focus = ::GetFocus();
    ::PostMessageW(focus, WM_KEYDOWN, Key, 1);
    ::PostMessageW(focus, WM_KEYUP, Key, 1 | (1 << 30) | (1u << 31));
}

// A key pressed now, and taken: no earlier work or box fences it off.
void PressKey(WPARAM Key)
{
    PostKey(Key);
    NativeProcessMessagesFor(0);
}

bool Framed(TButton* Button)
{
    const auto style = ::GetWindowLongPtrW(HwndOf(Button->Handle()), GWL_STYLE);
    return (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

// The default button's frame follows the focus as in a dialog: on a push
// button while it has the focus, else on the default button; Tab into a
// field gives it back (Wine's IsDialogMessageW took it off), and so does a
// progress box stopped with Escape, after which the field that had the
// focus has it again, the form active without a click.
TEST(ToolkitWin32, DefaultFrameAndFocusFollowAsInADialog)
{
    TFieldsForm f;
    auto* cancel = new TButton(&f.Form);
    cancel->SetBounds(150, 40, 75, 25);
    cancel->SetCaption("&Cancel");
    cancel->SetTabOrder(3);
    f.Button->SetDefault(true);
    Application->MainForm = &f.Form;
    // Stopped from the box with Escape, as a user stops a run.
    const auto progressBoxStopped = [] {
        const auto stop = std::make_shared<TStopSwitch>();
        std::unique_ptr<TProgressBox> box;
        try {
            RunInBackground(
                [stop] {
                    while (!stop->Requested())
                        std::this_thread::yield();
                },
                [&] {
                    if (box)
                        return;
                    box = std::make_unique<TProgressBox>("Working", "Stop");
                    box->OnStop = [stop] { stop->Request(); };
                    box->Show();
                    PostKey(VK_ESCAPE);
                },
                stop);
        } catch (const EAbort&) {
        }
        box.reset();
        WaitForReleasedWork();
    };
    const struct {
        const char* what;
        std::function<void()> step;
        TWinControl* focused;
        TButton* framed;
    } steps[] = {
        { "Tab into the second field", [] { PressKey(VK_TAB); }, f.Edit2, f.Button },
        { "Tab onto the default button", [] { PressKey(VK_TAB); }, f.Button, f.Button },
        { "Tab onto another button", [] { PressKey(VK_TAB); }, cancel, cancel },
        { "Tab into the first field", [] { PressKey(VK_TAB); }, f.Edit1, f.Button },
        { "Tab into the second field again", [] { PressKey(VK_TAB); }, f.Edit2, f.Button },
        { "a progress box stopped", progressBoxStopped, f.Edit2, f.Button },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_EQ(::GetFocus(), HwndOf(s.focused->Handle()));
        EXPECT_EQ(::GetActiveWindow(), HwndOf(f.Form.Handle()));
        EXPECT_EQ(Framed(f.Button), s.framed == f.Button);
        EXPECT_EQ(Framed(cancel), s.framed == cancel);
    }
    Application->MainForm = nullptr;
}

// The visible box of this thread, if one is up.
HWND BoxUp()
{
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM out) CALLBACK -> BOOL {
            wchar_t cls[16] {};
            if (!::IsWindowVisible(window) || !::GetClassNameW(window, cls, 16)
                || std::wstring(cls) != L"#32770")
                return TRUE;
            *reinterpret_cast<HWND*>(out) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A long path in an error box breaks only where the line would not fit: a
// line in the box takes as much as fits, so that it, with the next line's
// first piece (to its first blank or separator), would not fit; each line
// fits.  MessageBoxW with a break after each folder put each on a line of
// its own.  The widths are measured in the box's own font, so the test
// holds whatever font Wine or Windows gives message boxes; the count of
// lines is what Wine measures, and Windows' message font, measured
// otherwise, may take a line more or fewer, well under six.
TEST(ToolkitWin32, ErrorBoxBreaksALongPathOnlyWhereItWouldNotFit)
{
    std::string path = "C:\\Users\\ann\\Documents";
    // Piece by piece: literal + temporary makes GCC 12 warn of overlapping copies, wrongly.
    for (int i = 0; i < 12; ++i)
        path.append("\\tables-of-").append(std::to_string(1900 + 100 * i));
    path += "\\LUMAK3.REZ";
    const std::string failure = "I/O error creating \"" + path + "\": Access denied";
    std::vector<std::wstring> lines;
    std::vector<int> widths; // of each line, and of each with the next line's first piece
    int room = 0;
    const TBoxSeen box = ReadBoxOf([&] { Application->ShowException(EInOutError(failure)); },
        [&](int) {
            const HWND text = ::GetDlgItem(BoxUp(), 0xFFFF);
            RECT client {};
            ::GetClientRect(text, &client);
            room = client.right;
            std::wstring all(static_cast<std::size_t>(::GetWindowTextLengthW(text)) + 1, L'\0');
            all.resize(static_cast<std::size_t>(
                ::GetWindowTextW(text, all.data(), static_cast<int>(all.size()))));
            for (std::size_t at = 0; at <= all.size();) {
                const std::size_t end = std::min(all.find(L"\r\n", at), all.size());
                lines.push_back(all.substr(at, end - at));
                at = end + 2;
            }
            const HDC dc = ::GetDC(text);
            const HGDIOBJ old = ::SelectObject(
                dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(text, WM_GETFONT, 0, 0)));
            const auto width = [&](std::wstring piece) {
                while (!piece.empty() && piece.back() == L' ')
                    piece.pop_back();
                SIZE size {};
                ::GetTextExtentPoint32W(dc, piece.c_str(), static_cast<int>(piece.size()), &size);
                return static_cast<int>(size.cx);
            };
            for (std::size_t i = 0; i < lines.size(); ++i) {
                widths.push_back(width(lines[i]));
                if (i + 1 == lines.size())
                    break;
                const std::wstring& next = lines[i + 1];
                std::size_t piece = 1;
                while (piece < next.size() && next[piece - 1] != L' ' && next[piece - 1] != L'\\')
                    ++piece;
                widths.push_back(width(lines[i] + next.substr(0, piece)));
            }
            ::SelectObject(dc, old);
            ::ReleaseDC(text, dc);
            return false;
        });
    ASSERT_TRUE(box.Shown);
    EXPECT_EQ(box.Text, failure);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_LT(lines.size(), 6u) << "a line for each of 16 folders, or nearly";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + Utf8Of(lines[i].c_str(), static_cast<int>(lines[i].size())));
        EXPECT_LE(widths[2 * i], room) << "the line does not fit";
        if (i + 1 < lines.size()) {
            EXPECT_GT(widths[2 * i + 1], room) << "the next line's first piece would fit too";
        }
    }
}

// A session's end during work: held back, with the form's reason, while the
// form says so, and waited for when it comes all the same; let go once the
// work has ended.
TEST(ToolkitWin32, SessionEndDuringWorkIsHeldAndWaitedFor)
{
    TFieldsForm f;
    const HWND form = HwndOf(f.Form.Handle());
    bool hold = true;
    f.Form.OnQueryEndSession = [&](TObject*, bool& CanEnd, std::string& Reason) {
        CanEnd = !hold;
        Reason = "Saving LUMAK3.REZ";
    };
    std::atomic<bool> workEnded { false };
    LRESULT held = -1, let = -1;
    bool endedBeforeEndSession = true, endedAfterEndSession = false;
    bool queried = false;
    RunInBackground(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            workEnded = true;
        },
        [&] {
            if (std::exchange(queried, true))
                return;
            held = ::SendMessageW(form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
            hold = false;
            let = ::SendMessageW(form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
            endedBeforeEndSession = workEnded;
            ::SendMessageW(form, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
            endedAfterEndSession = workEnded;
        });
    EXPECT_EQ(held, FALSE);
    EXPECT_EQ(let, TRUE);
    EXPECT_FALSE(endedBeforeEndSession);
    EXPECT_TRUE(endedAfterEndSession);
    // No work: the session may end, whatever the form says.
    hold = true;
    EXPECT_EQ(::SendMessageW(form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
}

} // namespace
