// The toolkit on Win32 alone: a form moved to a monitor of another density
// is laid out again at it.
#include "NativeLook.h"
#include "platform/Forms.h"

#include <gtest/gtest.h>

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

} // namespace
