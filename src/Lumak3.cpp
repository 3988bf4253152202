// Lumak3: the astronomical date of Easter Sunday for a run of years.  The
// window, or the command line when the arguments ask for it.
#include "CommandLine.h"
#include "platform/Process.h"

#ifdef LUMAK3_WINDOW
#include "Lumak3Unit1Form.h"

#include <exception>
#endif
#include <cstdio>

int main(int argc, char** argv)
{
    // Before any file is written, whichever front end writes it.
    GuardNewFiles();
    if (WantsCommandLine(argc, argv))
        return RunCommandLine(argc, argv);
#ifdef LUMAK3_WINDOW
    // No window system to show the window on: the one line that says why.
    if (const TStartResult start = Application->Initialize(argc, argv); !start.Started) {
        std::fprintf(stderr, "%s\n", start.Failure.c_str());
        return 1;
    }
    Application->SetDesktopIdentity("invalid.lumak3.lumak3", "lumak3");
    try {
        Application->CreateForm(EasterForm);
    } catch (const std::exception& e) {
        // The window could not be made: said in a box, as any error is.
        Application->ShowException(e);
        return 1;
    }
    Application->Run();
    return 0;
#else
    std::fputs(
        "lumak3: this build has no window; write the table with --write, see --help\n", stderr);
    return 1;
#endif
}
