#pragma once
// Hand-offs between the SDK's threads without waiting: a call is queued for a thread's event loop
// and runs there in a later pass. The main thread and every network thread can receive calls;
// a call for any other thread (one without an event loop) goes to the main thread instead.
//
// Each receiving thread has a context object, made on that thread, that keeps the queued calls
// under a mutex and is woken through an eventfd: the hand-off's ordering is visible to thread
// checkers, which cannot see inside Qt's own event posting.

#include <functional>

class QObject;
class QThread;

namespace mv::betasdk {

// The main thread; on the main thread, also makes its context when there is none yet.
QThread* tf_main_thread();
// Queues call on thread's event loop (nullptr: the main thread).
void tf_perform_on_thread(QThread* thread, std::function<void()> call);
// A new context for the calling thread, registered until it is destroyed; objects that belong to
// the thread (its access manager) may be made its children.
QObject* tf_make_thread_context();
// The context object of thread, or nullptr.
QObject* tf_thread_context(QThread* thread);

}  // namespace mv::betasdk
