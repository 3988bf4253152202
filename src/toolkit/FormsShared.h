// What the files of the toolkit's shared part give each other, and no back
// end: the one handler at a time (Forms.cpp, Work.cpp), the threads that
// work runs on (WorkThreads.cpp) and a box's text as the screen shows it
// (BoxText.cpp).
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
