// Lumak3: the astronomical date of Easter Sunday for a run of years.
#include "Lumak3Unit1Form.h"

int main()
{
    Application->Initialize();
    Application->SetDesktopIdentity("invalid.lumak3.lumak3", "lumak3");
    Application->CreateForm(EasterForm);
    Application->Run();
    return 0;
}
