#include "betasdk/TFThreadHandoff.h"

#include <map>
#include <mutex>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "platform/foundation/RunLoop.h"

namespace mv::betasdk {

namespace {

struct Contexts {
    std::mutex lock;
    std::map<QThread*, QObject*> byThread;
};

Contexts& contexts() {
    static Contexts instance;
    return instance;
}

}  // namespace

QThread* tf_main_thread() {
    mv::RunLoop::ensureApplication();
    return QCoreApplication::instance()->thread();
}

void tf_register_thread_context(QThread* thread, QObject* context) {
    std::lock_guard guard(contexts().lock);
    contexts().byThread[thread] = context;
}

void tf_unregister_thread_context(QThread* thread) {
    std::lock_guard guard(contexts().lock);
    contexts().byThread.erase(thread);
}

QObject* tf_thread_context(QThread* thread) {
    std::lock_guard guard(contexts().lock);
    const auto found = contexts().byThread.find(thread);
    return found != contexts().byThread.end() ? found->second : nullptr;
}

void tf_perform_on_thread(QThread* thread, std::function<void()> call) {
    QObject* context = tf_thread_context(thread);
    if (context == nullptr) {
        mv::RunLoop::ensureApplication();
        context = QCoreApplication::instance();
    }
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
}

}  // namespace mv::betasdk
