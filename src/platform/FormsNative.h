// What the shared part of the toolkit asks of a back end, beside the
// members of Forms.h that each back end defines itself.
#pragma once

#include "platform/Forms.h"

#include <string>
#include <vector>

// Puts the controls of one form into its tab order, in this order.
void NativeSetTabOrder(const std::vector<TWinControl*>& Controls);

// The default report of an error: a modal box with the error icon and the
// text, captioned with the application's title.
void NativeShowError(const std::string& Text);
