#include "platform/foundation/FileDescriptorSource.h"

#include <QSocketNotifier>

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <vector>

namespace mv {

namespace {

// The notifiers whose activation is being handled, innermost last (a callback may run a nested
// loop). Only these must outlive their source until control is back in the loop; any other is
// deleted at once, so that a source destroyed after the loop's last turn leaks nothing.
std::vector<const QSocketNotifier*>& dispatchingNotifiers() {
    static std::vector<const QSocketNotifier*> notifiers;
    return notifiers;
}

}  // namespace

FileDescriptorSource::FileDescriptorSource(int fd, Event event, std::function<void()> callback)
    : fd_(fd), event_(event), callback_(std::make_shared<std::function<void()>>(std::move(callback))) {
    RunLoop::main();
    notifier_ = new QSocketNotifier(fd, event == Event::Readable ? QSocketNotifier::Read : QSocketNotifier::Write);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [weak = std::weak_ptr(callback_), notifier = notifier_] {
        // Hold the callback for the call: it may destroy the source that owns it.
        auto callback = weak.lock();
        if (!callback || !*callback) return;
        struct Dispatching {
            explicit Dispatching(const QSocketNotifier* notifier) { dispatchingNotifiers().push_back(notifier); }
            ~Dispatching() { dispatchingNotifiers().pop_back(); }
        } dispatching(notifier);
        (*callback)();
    });
}

FileDescriptorSource::~FileDescriptorSource() {
    notifier_->setEnabled(false);
    // The notifier may be the sender of a signal being handled right now.
    const auto& dispatching = dispatchingNotifiers();
    if (std::find(dispatching.begin(), dispatching.end(), notifier_) != dispatching.end())
        notifier_->deleteLater();
    else
        delete notifier_;
}

void FileDescriptorSource::setEnabled(bool enabled) { notifier_->setEnabled(enabled); }

bool FileDescriptorSource::isEnabled() const { return notifier_->isEnabled(); }

}  // namespace mv
