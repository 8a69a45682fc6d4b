#include "platform/foundation/FileDescriptorSource.h"

#include <QSocketNotifier>

#include "platform/foundation/RunLoop.h"

namespace mv {

FileDescriptorSource::FileDescriptorSource(int fd, Event event, std::function<void()> callback)
    : fd_(fd), event_(event), callback_(std::make_shared<std::function<void()>>(std::move(callback))) {
    RunLoop::main();
    notifier_ = new QSocketNotifier(fd, event == Event::Readable ? QSocketNotifier::Read : QSocketNotifier::Write);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [weak = std::weak_ptr(callback_)] {
        // Hold the callback for the call: it may destroy the source that owns it.
        if (auto callback = weak.lock(); callback && *callback) (*callback)();
    });
}

FileDescriptorSource::~FileDescriptorSource() {
    notifier_->setEnabled(false);
    // The notifier may be the sender of the signal being handled right now.
    notifier_->deleteLater();
}

void FileDescriptorSource::setEnabled(bool enabled) { notifier_->setEnabled(enabled); }

bool FileDescriptorSource::isEnabled() const { return notifier_->isEnabled(); }

}  // namespace mv
