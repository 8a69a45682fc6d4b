#include "platform/web/WebApplicationMain.h"

#include <QApplication>

namespace mv {

int WebApplicationMain(int argc, char** argv, const std::function<std::shared_ptr<UIApplicationDelegate>()>& makeDelegate,
                       const Value::Dictionary& launchOptions) {
    // The engine shares its drawing contexts with the application's; it must be said first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qt(argc, argv);
    return UIApplicationMain(argc, argv, makeDelegate, launchOptions);
}

}  // namespace mv
