#include "platform/web/WebEngine.h"

#include "platform/foundation/Module.h"

#include <QCoreApplication>
#include <QOpenGLContext>

#include <atomic>

// Qt's own modules set the context that all others share with this call of Qt GUI.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace mv {
namespace {

std::atomic<WebEngineModule*> opened{nullptr};

// The engine draws in contexts shared with the application's. Made here, when the first web
// view needs the engine, rather than by the application object at start-up: a program that shows
// no page loads no OpenGL at all. It must exist before the engine's library is loaded, which
// checks for it then.
void shareDrawingContexts() {
    if (QOpenGLContext::globalShareContext()) return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
    // Let go while the display connection still stands, as the application object does with its
    // own.
    qAddPostRoutine([] {
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
}

}  // namespace

WebEngineModule& webEngine() {
    static WebEngineModule& engine = [&]() -> WebEngineModule& {
        shareDrawingContexts();
        WebEngineModule& module = openModule<WebEngineModule>("web");
        opened = &module;
        return module;
    }();
    return engine;
}

WebEngineModule* openedWebEngine() { return opened; }

}  // namespace mv
