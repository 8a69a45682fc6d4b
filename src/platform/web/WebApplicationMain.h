#pragma once
// The application loop for a program that shows web views: the engine's view is a widget, so
// the loop runs in a widget application.
#include "platform/ui/view/Application.h"

namespace mv {

int WebApplicationMain(int argc, char** argv, const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate,
                       const Value::Dictionary& launchOptions = {});

}  // namespace mv
