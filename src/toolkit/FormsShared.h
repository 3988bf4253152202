// What the files of the toolkit's shared part give each other, and no back
// end: the one handler at a time (Forms.cpp, Work.cpp), the input taken by
// its time (Input.cpp), the threads that work runs on (WorkThreads.cpp) and
// a box's text as the screen shows it (BoxText.cpp).
#pragma once

#include <future>
#include <string>
#include <string_view>

// Button handlers and work off the window's thread under way: while one of
// these lives, a button's press starts nothing (ButtonPressed).
class THandling {
public:
    THandling()
    {
        ++Count;
    }
    ~THandling()
    {
        --Count;
    }
    THandling(const THandling&) = delete;
    THandling& operator=(const THandling&) = delete;

    static bool UnderWay()
    {
        return Count > 0;
    }

private:
    static inline int Count = 0; // on the window's thread alone
};

// The moments that input made before them is not taken for (Input.cpp):
// by the forms, once a handler has returned, work has ended or a box over
// them has closed; by a box, once it shows.  And the forms' input held
// back while work runs.
void FenceForms();
void FenceBox();
void HoldInput(bool Hold);

// A modal box up, for its lifetime: it takes no input made before it
// showed, and the forms none made before it closed.
class TBoxUp {
public:
    TBoxUp()
    {
        FenceBox();
    }
    ~TBoxUp()
    {
        FenceForms();
    }
    TBoxUp(const TBoxUp&) = delete;
    TBoxUp& operator=(const TBoxUp&) = delete;
};

// Runs Task on a thread that waits for one, else on a new thread; raises
// std::system_error, and keeps the task, where none can be made.  The
// threads are joined by WaitForReleasedWork (FormsNative.h).
void StartWork(std::packaged_task<void()>& Task);

// The text as a box shows it: a run of more than some eight lines of a box
// without a blank (a long path) keeps its start and its end, which name the
// place and the file, and "…" stands for its middle.  Counts characters,
// not bytes: a UTF-8 sequence is never split.
std::string ShownOnScreen(const std::string& Text);

// A box's text: the text without the line ends it may end with (the
// command line's words end with one), which would show as an empty last
// line and be copied.
std::string BoxText(std::string_view Text);
