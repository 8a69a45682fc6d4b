#include "platform/web/WebApplicationMain.h"

#include <QApplication>

namespace mv {

// The engine's drawing contexts are set up when the first web view opens the engine
// (WebEngine.cpp), not here: the first window is drawn without OpenGL.
int WebApplicationMain(int argc, char** argv, const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate,
                       const Value::Dictionary& launchOptions) {
    QApplication qt(argc, argv);
    return UIApplicationMain(argc, argv, makeDelegate, launchOptions);
}

}  // namespace mv
