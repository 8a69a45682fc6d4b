#pragma once
// Hand-offs between the SDK's threads without waiting: a call is queued on a thread's event loop
// and runs there in a later pass. The main thread and every network thread can receive calls;
// a call for any other thread (one without an event loop) goes to the main thread instead.

#include <functional>

class QObject;
class QThread;

namespace mv::betasdk {

QThread* tf_main_thread();
// Queues call on thread's event loop (nullptr: the main thread).
void tf_perform_on_thread(QThread* thread, std::function<void()> call);
// Makes thread able to receive calls through context, an object living on it.
void tf_register_thread_context(QThread* thread, QObject* context);
void tf_unregister_thread_context(QThread* thread);
// The context object of thread, or nullptr.
QObject* tf_thread_context(QThread* thread);

}  // namespace mv::betasdk
