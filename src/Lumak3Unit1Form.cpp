// The window of the Easter table.
#include "Lumak3Unit1Form.h"

#include "RunPace.h"
#include "TableRun.h"

#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace {

// The bar and the status line change at most this often.
constexpr std::chrono::seconds StatusInterval(1);

} // namespace

// Shows a run in the progress box, from the window thread, once the watcher
// says so, and keeps it up to date, until it is hidden.
class TProgressView {
public:
    TProgressView(TRunProgress& AProgress, const TYearRange& AYears)
        : Progress(AProgress)
        , Years(AYears)
        , Watch(AProgress, AYears, ResultFileName)
    {
    }

    void Tick()
    {
        Watch.Tick();
        if (Hidden || !Watch.Due())
            return;
        if (!Box) {
            Box = std::make_unique<TProgressBox>("Computing the Easter dates of the years "
                    + std::to_string(Years.First) + " to " + std::to_string(Years.Last),
                "Stop");
            Box->OnStop = [this] {
                Progress.Stop.Request();
                Box->SetButtonEnabled(false);
                Box->SetStatus("Stopping...");
            };
            Box->Show();
        }
        if (Progress.Stop.Requested())
            return;
        // The bar and the status line from the same figure, changed together
        // about once a second, so that screen readers are not flooded.
        const auto now = std::chrono::steady_clock::now();
        if (StatusShown && now - *StatusShown < StatusInterval)
            return;
        StatusShown = now;
        Box->SetPosition(Watch.Percent());
        Box->SetStatus(Watch.Text());
    }

    // The box goes, and no other comes.
    void Hide()
    {
        Hidden = true;
        Box.reset();
    }

private:
    TRunProgress& Progress;
    const TYearRange Years;
    TRunWatch Watch;
    std::unique_ptr<TProgressBox> Box;
    bool Hidden = false;
    std::optional<std::chrono::steady_clock::time_point> StatusShown; // last change of the status
};

TEasterForm* EasterForm = nullptr;

TEasterForm::TEasterForm(TComponent* Owner)
    : TForm(Owner)
{
    // The form, first: its font is the one its controls take.
    SetCaption("EasterForm");
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetClientSize(443, 224);
    SetPosition(192, 107);
    SetColor(TColor::clBtnFace);
    SetFont("MS Sans Serif", -11);

    // Controls.
    Label1 = new TLabel(this);
    Label2 = new TLabel(this);
    Label3 = new TLabel(this);
    Label4 = new TLabel(this);
    Label5 = new TLabel(this);
    Edit1 = new TEdit(this);
    Edit2 = new TEdit(this);
    Button1 = new TButton(this);
    Button2 = new TButton(this);

    // Layout, texts and tab order.
    Label1->SetBounds(48, 32, 323, 13);
    Label1->SetCaption("Calculates the Easter Date accordingly to the astronomical algorithm ");
    Label2->SetBounds(48, 56, 339, 13);
    Label2->SetCaption("presented in the paper \"An Astronomical View-point on the Easter Date\"");
    Label3->SetBounds(48, 110, 45, 13);
    Label3->SetCaption("Start year");
    Label4->SetBounds(48, 140, 51, 13);
    Label4->SetCaption("Nr of years");
    Label5->SetBounds(112, 184, 120, 13);
    Label5->SetCaption("Output file: LUMAK3.REZ");

    Edit1->SetBounds(112, 104, 121, 21);
    Edit1->SetText("1950");
    Edit1->SetTabOrder(0);
    Edit2->SetBounds(112, 136, 121, 21);
    Edit2->SetText("100");
    Edit2->SetTabOrder(1);
    Label3->SetFocusControl(Edit1);
    Label4->SetFocusControl(Edit2);

    Button1->SetBounds(296, 96, 75, 25);
    Button1->SetCaption("&Start");
    Button1->SetDefault(true);
    Button1->SetTabOrder(2);
    Button2->SetBounds(296, 136, 75, 25);
    Button2->SetCaption("&Cancel");
    Button2->SetTabOrder(3);
    SetActiveControl(Edit1);

    // Handlers.
    Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };
    Button2->OnClick = [this](TObject* Sender) { Button2Click(Sender); };
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    OnQueryEndSession = [this](TObject* Sender, bool& CanEnd, std::string& Reason) {
        FormQueryEndSession(Sender, CanEnd, Reason);
    };
}

void TEasterForm::Button1Click(TObject* /*Sender*/)
{
    try {
        // The years as the texts stand at Start.
        const TYearRange years = ReadYears(Edit1->Text(), Edit2->Text());
        // Shared with the run, which a stop lets go to end on its own: the
        // window answers at once, however long the file system takes to
        // free what was written.
        const auto progress = std::make_shared<TRunProgress>();
        Running = progress.get();
        const TBusyCursor busy;
        TProgressView view(*progress, years);
        View = &view;
        RunInBackground([progress, years] { EasterTableRun(years, progress.get()); },
            [&] { view.Tick(); }, std::shared_ptr<TStopSwitch>(progress, &progress->Stop));
    } catch (const std::bad_alloc&) {
        // Beside the run, which says so itself: as it would.
        EndRun();
        throw ENotEnoughMemory(
            std::string("Not enough memory to compute the table for ") + Quoted(ResultFileName));
    } catch (...) {
        EndRun();
        throw;
    }
    EndRun();
    if (!CloseAfterRun)
        ShowMessage("Finished");
}

void TEasterForm::EndRun()
{
    Running = nullptr;
    View = nullptr;
    if (CloseAfterRun)
        Close();
}

void TEasterForm::Button2Click(TObject* /*Sender*/)
{
    Close();
}

void TEasterForm::FormCloseQuery(TObject* /*Sender*/, bool& CanClose)
{
    if (!Running)
        return;
    // Gone from the screen at once, though a run too far to stop (its table
    // being put in place) goes on to its end, unseen.
    Hide();
    if (View)
        View->Hide();
    Running->Stop.Request();
    CloseAfterRun = true;
    CanClose = false;
}

void TEasterForm::FormQueryEndSession(TObject* /*Sender*/, bool& CanEnd, std::string& Reason)
{
    // Too late to stop once the table is being put in place.
    if (Running && !Running->Stop.Request()) {
        CanEnd = false;
        Reason = std::string("Saving ") + ResultFileName;
    }
}
