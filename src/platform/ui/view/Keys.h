#pragma once
// The desktop's shortcuts that screens answer in their own keyPressed.
#include "platform/ui/view/Responder.h"

namespace mv {

// Escape with nothing held.
bool isEscapeKey(const UIKeyPress& key);
// Ctrl+C and Ctrl+X, the desktop's Copy and Cut.
bool isCopyKey(const UIKeyPress& key);
bool isCutKey(const UIKeyPress& key);

}  // namespace mv
