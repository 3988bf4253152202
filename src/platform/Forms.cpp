// The part of the toolkit that every back end shares: ownership of
// components, the tab order, and the policy for errors that escape a
// handler.
#include "platform/Forms.h"

#include "platform/FormsNative.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <stdexcept>

// Lives to the end of the process: Run tears the window system down itself,
// and a static object would outlive the window system's own statics.
TApplication* Application = new TApplication;

// ---- TComponent

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner)
        AOwner->Components.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
}

void TComponent::DestroyComponents()
{
    while (!Components.empty()) {
        TComponent* last = Components.back();
        Components.pop_back();
        delete last;
    }
}

// ---- Tab order

void TWinControl::SetTabOrder(int ATabOrder)
{
    TabOrderValue = ATabOrder;
    Form->ApplyTabOrder();
}

void TForm::ApplyTabOrder()
{
    std::vector<TWinControl*> ordered;
    for (TWinControl* c : TabControls)
        if (c->TabOrder() >= 0)
            ordered.push_back(c);
    std::stable_sort(ordered.begin(), ordered.end(),
        [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    NativeSetTabOrder(ordered);
}

// ---- Errors that escape a handler

void TApplication::ShowException(const std::exception& E)
{
    if (dynamic_cast<const EAbort*>(&E))
        return;
    NativeShowError(E.what());
}

void TApplication::Dispatch(const std::function<void()>& Handler)
{
    // No exception may cross the window system's message loop: report it
    // here, as the platform's default handler would, and go back to waiting.
    try {
        Handler();
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
}
