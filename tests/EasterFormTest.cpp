// The window, in process on Qt's offscreen platform: layout, defaults, keys,
// the "Finished" box, the error report and Cancel, with key clicks sent into
// the real widgets.
#include "FormsNative.h"
#include "Lumak3Unit1Form.h"
#include "NativeLook.h"
#include "Process.h"
#include "ScratchDir.h"
#include "SlowTable.h"
#include "TableRun.h"
#include "qt/QtHandle.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

// The next allocation of a thread that asks for it fails, as it does where
// the memory has run out: for the case that starts a run so.
thread_local bool FailNextAllocation = false;

void* operator new(std::size_t size)
{
    if (FailNextAllocation) {
        FailNextAllocation = false;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size > 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

// What a modal box showed before it was dismissed.
struct BoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool busyPointer = false;
    bool modal = false;
    QPoint centre; // of the box
    QPoint screenCentre; // of the screen it is on
};

// Watches for the next modal message box, reads it and presses Enter in it.
// Returns the watching timer, which ends itself once it has seen a box.
QTimer* DismissNextBox(BoxSeen& seen)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text().remove(QChar(0x200B)); // the breaks it may hold aside
        seen.icon = box->icon();
        seen.busyPointer = QApplication::overrideCursor() != nullptr;
        seen.modal = box->isModal();
        seen.centre = box->frameGeometry().center();
        seen.screenCentre = box->screen()->availableGeometry().center();
        QTest::keyClick(box, Qt::Key_Return);
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
    return timer;
}

int LineCount(const std::string& text)
{
    int n = 0;
    for (std::size_t pos = 0; (pos = text.find("\r\n", pos)) != std::string::npos; pos += 2)
        ++n;
    return n;
}

// The window system's time now (NativeInputClock), for a key made now and
// delivered later; returns once the clock has passed it, so that whatever
// happens next happens later.
std::uint32_t InputTimeNow()
{
    const std::uint32_t now = NativeInputClock();
    while (NativeInputClock() == now)
        QTest::qSleep(1);
    return now;
}

// A key pressed at Time on the window system's clock and delivered now, as
// a window system delivers a key that waited in its queue, or one it sends
// to the window that has the focus by then.
void PressAt(QWidget* target, Qt::Key key, std::uint32_t time)
{
    for (const QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease }) {
        QKeyEvent event(type, key, Qt::NoModifier, key == Qt::Key_Return ? "\r" : "");
        event.setTimestamp(time);
        QApplication::sendEvent(target, &event);
    }
}

class EasterFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        form = new TEasterForm(nullptr);
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }
    void TearDown() override
    {
        // A stopped run still ending writes nothing more, and is gone
        // before the next case.
        WaitForReleasedWork();
        delete form;
    }
    QDialog* window() const
    {
        return static_cast<QDialog*>(QtWidget(form->Handle()));
    }
    QLineEdit* edit(TEdit* e) const
    {
        return static_cast<QLineEdit*>(QtWidget(e->Handle()));
    }
    QPushButton* button(TButton* b) const
    {
        return static_cast<QPushButton*>(QtWidget(b->Handle()));
    }

    // Does what starts a run and returns the box the run ended with.
    BoxSeen StartExpectingBox(const std::function<void()>& start)
    {
        BoxSeen seen;
        DismissNextBox(seen);
        start();
        // Access keys click a moment later; the box then runs its own loop.
        for (int i = 0; i < 100 && !seen.shown; ++i)
            QTest::qWait(10);
        return seen;
    }

    // Presses a key in a widget and returns the box the run ended with.
    BoxSeen PressExpectingBox(
        QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return StartExpectingBox([&] { QTest::keyClick(target, key, modifiers); });
    }

    TScratchDir scratch;
    TEasterForm* form = nullptr;
};

TEST_F(EasterFormTest, WindowIsAFixedDialog)
{
    EXPECT_EQ(window()->windowTitle(), "EasterForm");
    EXPECT_EQ(window()->minimumSize(), window()->size());
    EXPECT_EQ(window()->maximumSize(), window()->size());
    const Qt::WindowFlags flags = window()->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(
        window()->palette().color(QPalette::Window), window()->palette().color(QPalette::Button));
}

// The text a control shows: a label's caption, a field's text, a button's.
QString ShownText(TControl* control)
{
    QWidget* w = QtWidget(control->Handle());
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->text();
    return static_cast<QAbstractButton*>(w)->text();
}

TEST_F(EasterFormTest, ControlsShowTheirWholeTextsInsideTheWindowApart)
{
    struct Case {
        const char* name;
        TControl* control;
        QString text;
    } const cases[] = {
        { "Label1", form->Label1,
            "Calculates the Easter Date accordingly to the astronomical algorithm " },
        { "Label2", form->Label2,
            "presented in the paper \"An Astronomical View-point on the Easter Date\"" },
        { "Label3", form->Label3, "Start year" },
        { "Label4", form->Label4, "Nr of years" },
        { "Label5", form->Label5, "Output file: LUMAK3.REZ" },
        { "Edit1", form->Edit1, "1950" },
        { "Edit2", form->Edit2, "100" },
        { "Button1", form->Button1, "&Start" },
        { "Button2", form->Button2, "&Cancel" },
    };
    for (const Case& c : cases) {
        QWidget* w = QtWidget(c.control->Handle());
        EXPECT_EQ(ShownText(c.control), c.text) << c.name;
        // Wide and high enough for the text in the font it got, inside the
        // window, and clear of every other control.
        const QFontMetrics metrics(w->font());
        EXPECT_GE(w->width(), metrics.horizontalAdvance(QString(c.text).remove('&'))) << c.name;
        EXPECT_GE(w->height(), metrics.height()) << c.name;
        EXPECT_TRUE(window()->rect().contains(w->geometry())) << c.name;
        for (const Case& other : cases) {
            if (&other != &c) {
                EXPECT_FALSE(
                    w->geometry().intersects(QtWidget(other.control->Handle())->geometry()))
                    << c.name << " and " << other.name;
            }
        }
        if (qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << c.name;
        }
    }
    // Each field's label on its line, to its left; the buttons in a column
    // to the right of the fields, Start above Cancel.
    for (const auto& [label, field] :
        { std::pair { form->Label3, form->Edit1 }, std::pair { form->Label4, form->Edit2 } }) {
        const QRect l = QtWidget(label->Handle())->geometry(),
                    f = QtWidget(field->Handle())->geometry();
        EXPECT_LT(l.right(), f.left());
        EXPECT_TRUE(l.top() <= f.bottom() && f.top() <= l.bottom());
    }
    const QRect start = QtWidget(form->Button1->Handle())->geometry();
    const QRect cancel = QtWidget(form->Button2->Handle())->geometry();
    EXPECT_GT(start.left(), QtWidget(form->Edit1->Handle())->geometry().right());
    EXPECT_EQ(start.left(), cancel.left());
    EXPECT_LT(start.bottom(), cancel.top());
    EXPECT_TRUE(button(form->Button1)->isDefault());
    EXPECT_FALSE(button(form->Button2)->isDefault());
}

TEST_F(EasterFormTest, FontIsElevenPixelSansWithArialMetrics)
{
    const QFont font = QtWidget(form->Label2->Handle())->font();
    EXPECT_EQ(font.family(), "MS Sans Serif");
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(QFontInfo(font).family(), "Liberation Sans");
}

TEST_F(EasterFormTest, WindowShowsTheProgramsIcon)
{
    // The SVG drawn at a dock's size: Qt's SVG plugins are there.
    const QImage icon = window()->windowIcon().pixmap(48).toImage();
    ASSERT_FALSE(icon.isNull());
    EXPECT_NE(icon.pixelColor(24, 24).alpha(), 0);
}

TEST_F(EasterFormTest, FieldsAreNamedForScreenReaders)
{
    EXPECT_EQ(QtWidget(form->Edit1->Handle())->accessibleName(), "Start year");
    EXPECT_EQ(QtWidget(form->Edit2->Handle())->accessibleName(), "Nr of years");
}

TEST_F(EasterFormTest, FocusStartsInFirstFieldAndTabCycles)
{
    EXPECT_EQ(QApplication::focusWidget(), QtWidget(form->Edit1->Handle()));
    QWidget* const order[] = { QtWidget(form->Edit2->Handle()), QtWidget(form->Button1->Handle()),
        QtWidget(form->Button2->Handle()), QtWidget(form->Edit1->Handle()) };
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

// Each way to start a run, one after the other in one window: Enter in
// either field (Start is the default button), Alt+S, and a click on Start.
// Each runs the table and ends in "Finished", and the window is idle again
// with its texts unchanged.
TEST_F(EasterFormTest, EachWayToStartARunShowsFinished)
{
    const auto enterIn = [this](TEdit* field) {
        return [this, field] {
            edit(field)->setFocus();
            QTest::keyClick(edit(field), Qt::Key_Return);
        };
    };
    const struct {
        const char* name;
        std::function<void()> start;
    } ways[] = {
        { "Enter in Edit1", enterIn(form->Edit1) },
        { "Enter in Edit2", enterIn(form->Edit2) },
        { "Alt+S", [this] { QTest::keyClick(window(), Qt::Key_S, Qt::AltModifier); } },
        { "a click on Start",
            [this] { QTest::mouseClick(button(form->Button1), Qt::LeftButton); } },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        fs::remove(ResultFileName);
        // The offscreen platform has no window manager to hand activation
        // back when a modal box closes; a desktop does.
        window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        const BoxSeen box = StartExpectingBox(way.start);
        ASSERT_TRUE(box.shown);
        EXPECT_EQ(box.text, "Finished");
        EXPECT_EQ(box.title, "form_tests"); // the program's name, not the desktop entry's id
        EXPECT_EQ(box.icon, QMessageBox::NoIcon);
        EXPECT_FALSE(box.busyPointer);
        EXPECT_TRUE(box.modal);
        EXPECT_LE((box.centre - box.screenCentre).manhattanLength(), 4);
        EXPECT_EQ(LineCount(ReadFile(ResultFileName)), 108);
        // Idle again, texts unchanged.
        EXPECT_TRUE(window()->isVisible());
        EXPECT_EQ(edit(form->Edit1)->text(), "1950");
        EXPECT_EQ(edit(form->Edit2)->text(), "100");
    }
}

TEST_F(EasterFormTest, RunsWithTheTextsTyped)
{
    edit(form->Edit1)->clear();
    QTest::keyClicks(edit(form->Edit1), " 2024 ");
    edit(form->Edit2)->clear();
    QTest::keyClicks(edit(form->Edit2), "1");
    const BoxSeen box = PressExpectingBox(edit(form->Edit2), Qt::Key_Enter);
    ASSERT_TRUE(box.shown);
    const std::string file = ReadFile(ResultFileName);
    EXPECT_NE(file.find("\r\n      2024      24 March\r\n      2025      13 April\r\n"),
        std::string::npos);
    EXPECT_EQ(LineCount(file), 9);
}

TEST_F(EasterFormTest, EnterOnFocusedButtonPressesIt)
{
    std::ofstream(ResultFileName) << "kept";
    button(form->Button2)->setFocus();
    QTest::keyClick(button(form->Button2), Qt::Key_Return);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(ReadFile(ResultFileName), "kept");
}

TEST_F(EasterFormTest, EscapeDoesNothing)
{
    for (TWinControl* control :
        std::initializer_list<TWinControl*> { form->Edit1, form->Button1 }) {
        QtWidget(control->Handle())->setFocus();
        QTest::keyClick(QtWidget(control->Handle()), Qt::Key_Escape);
        EXPECT_TRUE(window()->isVisible());
    }
    EXPECT_FALSE(fs::exists(ResultFileName));
}

TEST_F(EasterFormTest, CancelAltCAndCloseBoxCloseWithoutTouchingFile)
{
    std::ofstream(ResultFileName) << "kept";
    auto closeBy = [&](int way) {
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        QSignalSpy finished(window(), &QDialog::finished);
        if (way == 0)
            QTest::mouseClick(button(form->Button2), Qt::LeftButton);
        else if (way == 1)
            QTest::keyClick(window(), Qt::Key_C, Qt::AltModifier);
        else
            window()->close(); // what the title bar's close box asks for
        for (int i = 0; i < 50 && window()->isVisible(); ++i)
            QTest::qWait(10);
        EXPECT_FALSE(window()->isVisible()) << way;
        EXPECT_EQ(finished.count(), 1) << way; // the signal that ends the program's loop
    };
    for (int way = 0; way < 3; ++way)
        closeBy(way);
    EXPECT_EQ(ReadFile(ResultFileName), "kept");
}

// In a directory whose name is not ASCII: the report shows the path as it
// is (UTF-8, as every text of the program).
TEST_F(EasterFormTest, IOFailureIsReportedAndWindowStays)
{
    const fs::path dir = scratch.Path()
        / "Jahrb\xc3\xbc"
          "cher";
    fs::create_directory(dir);
    fs::current_path(dir);
    fs::create_directory(ResultFileName);
    const BoxSeen error = PressExpectingBox(edit(form->Edit1), Qt::Key_Return);
    ASSERT_TRUE(error.shown);
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_TRUE(error.text.contains(QString::fromUtf8("/Jahrb\xc3\xbc"
                                                      "cher/LUMAK3.REZ")))
        << error.text.toStdString();
    EXPECT_TRUE(error.text.contains("Is a directory")) << error.text.toStdString();
    EXPECT_NE(error.text, "Finished");
    EXPECT_FALSE(error.busyPointer);
    // No "Finished" follows the report.
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The window goes on working once the way is clear.
    EXPECT_TRUE(window()->isVisible());
    fs::remove(ResultFileName);
    const BoxSeen box = PressExpectingBox(edit(form->Edit1), Qt::Key_Return);
    EXPECT_EQ(box.text, "Finished");
}

// Start where the memory has run out as the run begins: the box says so,
// as the command line does, and no "Finished"; the earlier table stays,
// and the window runs again once there is memory.
TEST_F(EasterFormTest, StartWithoutMemorySaysSoAndKeepsTheEarlierTable)
{
    std::ofstream(ResultFileName) << "kept";
    const BoxSeen error = StartExpectingBox([this] {
        FailNextAllocation = true;
        ButtonPressed(form->Button1);
    });
    FailNextAllocation = false;
    ASSERT_TRUE(error.shown);
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.text.toStdString(), "Not enough memory to compute the table for \"LUMAK3.REZ\"");
    EXPECT_EQ(ReadFile(ResultFileName), "kept");
    const BoxSeen box = PressExpectingBox(edit(form->Edit1), Qt::Key_Return);
    EXPECT_EQ(box.text, "Finished");
}

// A folder whose name holds a newline, a terminal's escape sequence and a
// byte that is not UTF-8: the error box names it quoted, on one line, as
// the command line does, where the raw name would break the line and hide
// its bytes.
TEST_F(EasterFormTest, IOFailureNamesAStrangeFolderQuoted)
{
    const std::string name = "a\nb\x1B[31m\xFF";
    fs::create_directory(scratch.Path() / name);
    fs::current_path(scratch.Path() / name);
    fs::create_directory(ResultFileName);
    const BoxSeen error = PressExpectingBox(edit(form->Edit1), Qt::Key_Return);
    ASSERT_TRUE(error.shown);
    EXPECT_EQ(error.text.toStdString(),
        "I/O error creating $'" + scratch.Path().string()
            + "/a\\nb\\x1B[31m\\xFF/LUMAK3.REZ': Is a directory");
    fs::current_path(scratch.Path());
}

// What a watcher saw of a long run, from a timer running inside it.
struct RunSeen {
    bool waitPointerBeforeBox = false;
    bool boxShown = false;
    QString title, text, button;
    bool modal = false;
    bool busyPointerWithBox = false;
    QVariant barValue; // as a screen reader reads it
    int barMaximum = 0;
    QString barName; // the same way
    QString barLabel; // the text of the label a screen reader ties to the bar
};

// The progress box, if one is up: the modal dialog with a progress bar.
QDialog* ProgressBox()
{
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return box && box->isVisible() && box->findChild<QProgressBar*>() ? box : nullptr;
}

// Watches the next run every 10 ms: does what early says once, notes the
// pointer until the progress box shows, reads the box once its bar has
// moved, then does what act says.
void WatchRun(RunSeen& seen, std::function<void()> early, std::function<void(QDialog*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, early, act]() mutable {
        QDialog* box = ProgressBox();
        if (!box) {
            const QCursor* pointer = QApplication::overrideCursor();
            seen.waitPointerBeforeBox = pointer && pointer->shape() == Qt::WaitCursor;
            if (early)
                std::exchange(early, nullptr)();
            return;
        }
        auto* bar = box->findChild<QProgressBar*>();
        if (bar->value() <= 0)
            return;
        seen.boxShown = true;
        seen.title = box->windowTitle();
        seen.text = box->findChild<QLabel*>()->text();
        seen.button = box->findChild<QPushButton*>()->text();
        seen.modal = box->isModal();
        seen.busyPointerWithBox = QApplication::overrideCursor()
            && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar)) {
            if (QAccessibleValueInterface* v = a->valueInterface()) {
                seen.barValue = v->currentValue();
                seen.barMaximum = v->maximumValue().toInt();
            }
            seen.barName = a->text(QAccessible::Name);
            for (const auto& [label, relation] : a->relations(QAccessible::Label))
                seen.barLabel = label->text(QAccessible::Name);
        }
        timer->stop();
        timer->deleteLater();
        act(box);
    });
    timer->start();
}

const std::string EarlierTable = "the earlier table\r\n";

// Each way to end a long run: Stop, Escape and the close box of the
// progress box, and the form's close box.  The box shows what it should;
// the form takes no input meanwhile; the run stops with no box after it,
// and the earlier table stays, alone.  Ending by the box leaves the window
// idle, where an Enter made while the box was up (a second press of Stop)
// starts nothing, though it comes once the box has gone, and one made
// after the stop starts a run at once; the form's close box closes the
// window once the run has stopped.
TEST_F(EasterFormTest, EachWayToEndALongRunKeepsTheEarlierTable)
{
    const struct {
        const char* name;
        std::function<void(QDialog* box)> end;
        bool closesForm;
    } ways[] = {
        { "Stop",
            [](QDialog* box) { QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton); },
            false },
        { "Escape", [](QDialog* box) { QTest::keyClick(box, Qt::Key_Escape); }, false },
        { "the box's close box", [](QDialog* box) { box->close(); }, false },
        // What the form's close box asks for; last, as it ends the window.
        { "the form's close box", [this](QDialog*) { window()->close(); }, true },
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        std::ofstream(ResultFileName, std::ios::binary) << EarlierTable;
        edit(form->Edit1)->setText(FarFirstYear);
        edit(form->Edit2)->setText(FarYearCount);
        QSignalSpy finished(window(), &QDialog::finished);
        RunSeen seen;
        std::uint32_t whileBoxUp = 0;
        // Alt+C and a click on Cancel would close the form once the run had
        // ended, if it took them.
        WatchRun(
            seen, [&] { QTest::keyClick(window(), Qt::Key_C, Qt::AltModifier); },
            [&](QDialog* box) {
                QTest::mouseClick(button(form->Button2), Qt::LeftButton);
                whileBoxUp = InputTimeNow();
                way.end(box);
            });
        BoxSeen after;
        const QPointer<QTimer> noBox = DismissNextBox(after); // none may come
        QTest::keyClick(edit(form->Edit1), Qt::Key_Return);

        EXPECT_TRUE(seen.waitPointerBeforeBox);
        ASSERT_TRUE(seen.boxShown);
        EXPECT_EQ(seen.title, "form_tests");
        EXPECT_EQ(seen.text, "Computing the Easter dates of the years -2000000000 to -1800000000");
        EXPECT_EQ(seen.button, "Stop");
        EXPECT_TRUE(seen.modal);
        EXPECT_TRUE(seen.busyPointerWithBox);
        EXPECT_GT(seen.barValue.toInt(), 0);
        EXPECT_EQ(seen.barMaximum, 100);
        EXPECT_EQ(seen.barName, seen.text);
        EXPECT_EQ(seen.barLabel, seen.text);

        // No box, no pointer, the earlier table and nothing else.
        QTest::qWait(100);
        EXPECT_FALSE(after.shown) << after.text.toStdString();
        delete noBox;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(ReadFile(ResultFileName), EarlierTable);
        EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
        EXPECT_EQ(window()->isVisible(), !way.closesForm);
        EXPECT_EQ(
            finished.count(), way.closesForm ? 1 : 0); // the signal that ends the program's loop
        if (way.closesForm)
            continue;

        edit(form->Edit1)->setText("2024");
        edit(form->Edit2)->setText("1");
        // Enter made while the box was up (a second press of Stop) starts
        // nothing; one made now starts a run at once.
        BoxSeen none;
        const QPointer<QTimer> watching = DismissNextBox(none);
        PressAt(edit(form->Edit1), Qt::Key_Return, whileBoxUp);
        QTest::qWait(300);
        EXPECT_FALSE(none.shown) << none.text.toStdString();
        delete watching;
        EXPECT_EQ(ReadFile(ResultFileName), EarlierTable);
        const BoxSeen box = PressExpectingBox(edit(form->Edit1), Qt::Key_Return);
        EXPECT_EQ(box.text, "Finished");
        EXPECT_EQ(ReadFile(ResultFileName), ReadFile(LUMAK3_FIXTURES "/LUMAK3-2024-2025.REZ"));
    }
}

// A box takes no key made before it showed, though the key comes to it (as
// a window system can send a key waiting in its queue to the window that has
// the focus by then): an Enter made while a run computed, before its
// progress box showed (a quick second press of Start), stops nothing, and
// one made before "Finished" showed leaves it up; a key made once each box
// is up answers it.
TEST_F(EasterFormTest, BoxesTakeNoKeyMadeBeforeTheyShowed)
{
    std::ofstream(ResultFileName, std::ios::binary) << EarlierTable;
    edit(form->Edit1)->setText(FarFirstYear);
    edit(form->Edit2)->setText(FarYearCount);
    std::uint32_t duringRun = 0;
    bool progressStayed = false;
    RunSeen seen;
    WatchRun(
        seen, [&] { duringRun = InputTimeNow(); },
        [&](QDialog* box) {
            // To Stop, which has the focus where a window manager gives it.
            PressAt(box->findChild<QPushButton*>(), Qt::Key_Return, duringRun);
            QTimer::singleShot(300, box, [&progressStayed, box] {
                progressStayed = ProgressBox() == box;
                QTest::keyClick(box, Qt::Key_Escape);
            });
        });
    QTest::keyClick(edit(form->Edit1), Qt::Key_Return);
    ASSERT_TRUE(seen.boxShown);
    EXPECT_NE(duringRun, 0u);
    EXPECT_TRUE(progressStayed) << "an Enter made before the progress box showed stopped the run";
    EXPECT_EQ(ReadFile(ResultFileName), EarlierTable);

    edit(form->Edit1)->setText("1950");
    edit(form->Edit2)->setText("100");
    const std::uint32_t beforeBox = InputTimeNow();
    QElapsedTimer up;
    bool finishedStayed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (!up.isValid()) {
            up.start();
            PressAt(box->button(QMessageBox::Ok), Qt::Key_Return, beforeBox);
        } else if (up.elapsed() >= 300) {
            finishedStayed = true;
            watch.stop();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    watch.start(10);
    QTest::keyClick(edit(form->Edit1), Qt::Key_Return);
    watch.stop();
    EXPECT_TRUE(finishedStayed) << "an Enter made before \"Finished\" showed dismissed it";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(LineCount(ReadFile(ResultFileName)), 108);
}

// SIGTERM during a long run (as a session manager or kill sends it) ends
// the window as its close box does: the run stops, the earlier table stays,
// the form closes, and the application gives the signal for the program to
// end by once its threads are joined; the process is not ended at once.
TEST_F(EasterFormTest, EndingSignalStopsTheRunAndClosesTheWindow)
{
    std::ofstream(ResultFileName, std::ios::binary) << EarlierTable;
    edit(form->Edit1)->setText(FarFirstYear);
    edit(form->Edit2)->setText(FarYearCount);
    Application->MainForm = form;
    QSignalSpy finished(window(), &QDialog::finished);
    RunSeen seen;
    WatchRun(seen, nullptr, [](QDialog*) { std::raise(SIGTERM); });
    QTest::keyClick(edit(form->Edit1), Qt::Key_Return);
    Application->MainForm = nullptr;

    ASSERT_TRUE(seen.boxShown);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(Application->EndSignal(), SIGTERM);
    WaitForReleasedWork();
    EXPECT_EQ(ReadFile(ResultFileName), EarlierTable);
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
}

// Start pressed during a long run as assistive technology presses it
// (AT-SPI's press action, which goes around the input held back from the
// form): no second run, and Stop ends the one there is, keeping the
// earlier table.
TEST_F(EasterFormTest, StartPressedByAssistiveTechnologyDuringARunStartsNothing)
{
    std::ofstream(ResultFileName, std::ios::binary) << EarlierTable;
    edit(form->Edit1)->setText(FarFirstYear);
    edit(form->Edit2)->setText(FarYearCount);
    // The most progress boxes up at once; a second run would show its own.
    int mostBoxes = 0;
    QTimer count;
    QObject::connect(&count, &QTimer::timeout, [&] {
        int boxes = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            boxes += w->isVisible() && w->findChild<QProgressBar*>() != nullptr;
        mostBoxes = std::max(mostBoxes, boxes);
    });
    count.start(10);
    RunSeen seen;
    WatchRun(seen, nullptr, [&](QDialog*) {
        // A second run's box would be up by then: Escape in every box, as
        // long as any is up.
        auto* stop = new QTimer(&count);
        QObject::connect(stop, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->findChild<QProgressBar*>())
                    static_cast<QDialog*>(w)->reject();
        });
        stop->start(1000);
        PressAsAssistiveTechnology(form->Button1->Handle());
    });
    // None may come; any that does is counted and dismissed.
    int messageBoxes = 0;
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++messageBoxes;
            box->done(QMessageBox::Ok);
        }
    });
    dismiss.start(10);
    QTest::keyClick(edit(form->Edit1), Qt::Key_Return);
    QTest::qWait(1200);
    count.stop();
    dismiss.stop();
    ASSERT_TRUE(seen.boxShown);
    EXPECT_EQ(mostBoxes, 1);
    EXPECT_EQ(messageBoxes, 0);
    EXPECT_EQ(ReadFile(ResultFileName), EarlierTable);
    EXPECT_EQ(edit(form->Edit1)->text(), FarFirstYear);
}

// A session that ends during a run, before its table is put in place,
// stops it as Stop does: it may end, the earlier table stays alone, no box
// follows, and the window stays until the session closes it.
TEST_F(EasterFormTest, SessionEndDuringARunStopsIt)
{
    std::ofstream(ResultFileName, std::ios::binary) << EarlierTable;
    edit(form->Edit1)->setText(FarFirstYear);
    edit(form->Edit2)->setText(FarYearCount);
    RunSeen seen;
    bool mayEnd = false;
    QElapsedTimer sinceQuery;
    WatchRun(seen, nullptr, [&](QDialog* box) {
        // Escape, should the run go on.
        QTimer::singleShot(3000, box, [box] { static_cast<QDialog*>(box)->reject(); });
        sinceQuery.start();
        mayEnd = FormMayEndSession(form);
    });
    BoxSeen after;
    const QPointer<QTimer> noBox = DismissNextBox(after); // none may come
    QTest::keyClick(edit(form->Edit1), Qt::Key_Return);
    const qint64 stoppedAfter = sinceQuery.elapsed();
    QTest::qWait(100);
    ASSERT_TRUE(seen.boxShown);
    EXPECT_TRUE(mayEnd);
    EXPECT_LT(stoppedAfter, 2000);
    EXPECT_FALSE(after.shown) << after.text.toStdString();
    delete noBox;
    EXPECT_EQ(ReadFile(ResultFileName), EarlierTable);
    EXPECT_EQ(Entries(), std::vector<std::string> { ResultFileName });
    EXPECT_TRUE(window()->isVisible());
}

// Enter held down for two and a half seconds, its repeats every 30 ms: one
// run, whose "Finished" stays through the repeats until a fresh press
// answers it; the repeats start no other run.
TEST_F(EasterFormTest, HeldEnterStartsOneRun)
{
    int boxes = 0; // "Finished" boxes that came
    bool boxUp = false;
    bool answered = false;
    QElapsedTimer held;
    QTimer repeats;
    QObject::connect(&repeats, &QTimer::timeout, [&] {
        const bool up = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        boxes += up && !boxUp;
        boxUp = up;
        // As a desktop hands the activation back when a box closes.
        if (!up && !window()->isActiveWindow())
            window()->activateWindow();
        // A fresh press at 1.5 s; after the key is let go, boxes still up
        // are answered too.  Sent from a timer of their own, so that a box
        // a press shows does not hold this one up.
        if (up && ((!answered && held.elapsed() >= 1500) || held.elapsed() >= 2500)) {
            answered = true;
            QTimer::singleShot(0, [] { PressEnter(false); });
        } else if (held.elapsed() < 2500)
            QTimer::singleShot(0, [] { PressEnter(true); });
    });
    held.start();
    repeats.start(30);
    QTest::keyClick(edit(form->Edit1), Qt::Key_Return);
    while (held.elapsed() < 2600)
        QTest::qWait(10);
    repeats.stop();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(LineCount(ReadFile(ResultFileName)), 108);
}

// The status line of the progress box changes about once a second, so that
// screen readers are not flooded with its changes; the bar follows every
// tick.  The table goes to a FIFO read at 1 MB/s: about 3 % of it a second.
TEST_F(EasterFormTest, StatusLineChangesAboutOnceASecond)
{
    const TSlowReader reader(ResultFileName);
    edit(form->Edit1)->setText(FarFirstYear);
    edit(form->Edit2)->setText("3000000");
    // Each change of the status line's text is a change of its name that a
    // screen reader is told of; the bar's value is told of apart from it.
    // Read every 10 ms, a fifth of the box's tick.
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> statusChanges; // when, in ms
    int barChanges = 0;
    QString status;
    int bar = -1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QDialog* box = ProgressBox();
        if (!box)
            return;
        const QString nowStatus = box->findChildren<QLabel*>().last()->text();
        const int nowBar = box->findChild<QProgressBar*>()->value();
        if (nowStatus != status && nowStatus != "Stopping...")
            statusChanges.push_back(clock.elapsed());
        barChanges += bar >= 0 && nowBar != bar;
        status = nowStatus;
        bar = nowBar;
    });
    watch.start(10);
    RunSeen seen;
    // Three seconds of the box, then Stop.
    WatchRun(seen, nullptr, [](QDialog* box) {
        QTimer::singleShot(3000, box,
            [box] { QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton); });
    });
    QTest::keyClick(edit(form->Edit1), Qt::Key_Return);
    watch.stop();
    WaitForReleasedWork(); // before its reader goes
    ASSERT_TRUE(seen.boxShown);
    // Once when the box shows and about every second after that: a change
    // every 50 ms tick would be some sixty, and come 50 ms apart.
    EXPECT_GE(statusChanges.size(), 3u);
    for (std::size_t i = 1; i < statusChanges.size(); ++i)
        EXPECT_GE(statusChanges[i] - statusChanges[i - 1], 900) << "change " << i;
    EXPECT_GT(barChanges, 0);
}

TEST_F(EasterFormTest, DefaultRunShowsNoProgressBox)
{
    // Any progress bar shown on the way is seen here.
    struct ShowWatch : QObject {
        bool progressShown = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<QProgressBar*>(watched))
                progressShown = true;
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    const BoxSeen box = PressExpectingBox(edit(form->Edit1), Qt::Key_Return);
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(box.text, "Finished");
    EXPECT_FALSE(watch.progressShown);
    EXPECT_EQ(LineCount(ReadFile(ResultFileName)), 108);
}

TEST_F(EasterFormTest, PastedTextOfAnyLengthIsKept)
{
    // 99,996 zeros and then 1950 is the year 1950, not a text cut short.
    const QString year = QString(99996, '0') + "1950";
    edit(form->Edit1)->clear();
    edit(form->Edit1)->insert(year); // as a paste does
    EXPECT_EQ(edit(form->Edit1)->text(), year);
    edit(form->Edit2)->setText("0");
    const BoxSeen box = PressExpectingBox(edit(form->Edit1), Qt::Key_Return);
    EXPECT_EQ(box.text, "Finished");
    EXPECT_NE(ReadFile(ResultFileName).find("\r\n      1950       2 April\r\n"), std::string::npos);
}

// On Wayland, run by tests/under_weston.sh: the window, the "Finished" box
// and the progress box each draw their own frame, with no frame from Qt
// (whose title bar there would offer minimise and maximise): the title and
// one box in it, which closes the window as a close box does.
TEST(DialogFrame, OnWaylandTitleAndCloseBoxOnly)
{
    if (!QGuiApplication::platformName().startsWith("wayland"))
        GTEST_SKIP() << "only on Wayland";
    const TScratchDir scratch;
    TEasterForm form(nullptr);
    form.Show();
    auto* window = static_cast<QDialog*>(QtWidget(form.Handle()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The boxes of a window's frame, and that it has no other frame.
    auto frameBoxes = [](QWidget* w) {
        EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint) << w->windowTitle().toStdString();
        return w->findChildren<QToolButton*>();
    };

    // The form: its controls below the title bar, inside the frame.
    const QList<QToolButton*> formBoxes = frameBoxes(window);
    ASSERT_EQ(formBoxes.size(), 1);
    EXPECT_EQ(formBoxes[0]->accessibleName(), "Close");
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const QRect client = QtWidget(form.Edit1->Handle())->parentWidget()->geometry();
    EXPECT_GT(client.top(), formBoxes[0]->geometry().bottom());
    EXPECT_TRUE(window->rect().contains(client));

    // "Finished": its close box dismisses it.
    int finishedBoxes = -1;
    QTimer pollFinished;
    QObject::connect(&pollFinished, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || finishedBoxes >= 0)
            return;
        const QList<QToolButton*> boxes = frameBoxes(box);
        finishedBoxes = static_cast<int>(boxes.size());
        if (boxes.isEmpty())
            QTest::keyClick(box, Qt::Key_Return);
        else
            QTest::mouseClick(boxes[0], Qt::LeftButton);
    });
    pollFinished.start(10);
    QTest::mouseClick(static_cast<QPushButton*>(QtWidget(form.Button1->Handle())), Qt::LeftButton);
    pollFinished.stop();
    EXPECT_EQ(finishedBoxes, 1);

    // The progress box: its close box stops the run.
    fs::remove(ResultFileName);
    const TSlowReader reader(ResultFileName);
    static_cast<QLineEdit*>(QtWidget(form.Edit1->Handle()))->setText(FarFirstYear);
    static_cast<QLineEdit*>(QtWidget(form.Edit2->Handle()))->setText("3000000");
    int progressBoxes = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QDialog* box = ProgressBox();
        if (!box || progressBoxes >= 0)
            return;
        const QList<QToolButton*> boxes = frameBoxes(box);
        progressBoxes = static_cast<int>(boxes.size());
        QTest::mouseClick(boxes.isEmpty()
                ? static_cast<QAbstractButton*>(box->findChild<QPushButton*>())
                : boxes[0],
            Qt::LeftButton);
    });
    poll.start(10);
    QTest::mouseClick(static_cast<QPushButton*>(QtWidget(form.Button1->Handle())), Qt::LeftButton);
    poll.stop();
    EXPECT_EQ(progressBoxes, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    WaitForReleasedWork(); // before its reader goes

    // The form's close box closes it as the title bar's would.
    QSignalSpy finished(window, &QDialog::finished);
    QTest::mouseClick(formBoxes[0], Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // As the program: a reader of the table that goes away makes a write
    // fail, and ends nothing.
    GuardNewFiles();
    // Off screen unless told otherwise: no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (const TStartResult start = Application->Initialize(); !start.Started) {
        std::fprintf(stderr, "%s\n", start.Failure.c_str());
        return 1;
    }
    Application->SetDesktopIdentity("invalid.lumak3.lumak3", "lumak3");
    return RUN_ALL_TESTS();
}
