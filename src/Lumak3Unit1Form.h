// The program's window: the first year and the number of years, Start and
// Cancel.  Start runs the Easter table of Lumak3Unit1.h.
#pragma once

#include "platform/Forms.h"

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

    // Start: runs the table with the two texts, then shows "Finished".
    void Button1Click(TObject* Sender);
    // Cancel: closes the window, which ends the program.
    void Button2Click(TObject* Sender);
};

extern TEasterForm* EasterForm;
