// The program's window: the first year and the number of years, Start and
// Cancel.  Start runs the Easter table of TableRun.h.
#pragma once

#include "Forms.h"

#include <string>

struct TRunProgress;
class TProgressView;

class TEasterForm : public TForm {
public:
    explicit TEasterForm(TComponent* Owner);

    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TEdit* Edit1;
    TEdit* Edit2;
    TButton* Button1;
    TButton* Button2;

    // Start: runs the table with the two texts, then shows "Finished".  The
    // run goes on another thread; one that lasts shows a progress box whose
    // Stop ends it and keeps the earlier table.
    void Button1Click(TObject* Sender);
    // Cancel: closes the window, which ends the program.
    void Button2Click(TObject* Sender);
    // Closing during a run hides the window at once, in whatever phase the
    // run is, stops the run, and closes once it has ended.
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    // A session that ends during a run stops it, as Stop does, unless its
    // table is being put in place, which holds the end back until it is.
    void FormQueryEndSession(TObject* Sender, bool& CanEnd, std::string& Reason);

private:
    // After a run, however it ended: a close asked for meanwhile goes ahead.
    void EndRun();

    TRunProgress* Running = nullptr; // the run under way, if any
    TProgressView* View = nullptr; // what it shows
    bool CloseAfterRun = false;
};

extern TEasterForm* EasterForm;
