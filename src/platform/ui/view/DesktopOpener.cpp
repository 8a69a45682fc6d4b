/*
 * Checks the address, starts xdg-open on it without waiting, and turns the first outcome, be it a
 * refusal, an exit, a failed start or the patience timer, into one answer. Each path answers
 * through copies of `tell`, which share one stored callback, so later outcomes find it gone. The
 * answer is queued on the main queue and so reaches the caller after this call, even for an
 * address refused at once.
 */
#include "platform/ui/view/DesktopOpener.h"

#include "platform/foundation/DispatchQueue.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace mv {

namespace {

const char* const kOpener = "xdg-open";

// xdg-open's exit statuses, in words.
std::string openerFailure(int status) {
    switch (status) {
    case 1: return "The address was not understood.";
    case 2: return "The file or folder does not exist.";
    case 3: return "No program on this computer opens it.";
    default: return "No program on this computer opened it.";
    }
}

}  // namespace

void openWithDesktop(const std::string& url, std::function<void(const std::optional<std::string>& failure)> done) {
    auto report = std::make_shared<std::function<void(const std::optional<std::string>&)>>(std::move(done));
    auto tell = [report](std::optional<std::string> failure) {
        if (!*report) return;
        // Emptied before queuing: an opener that exits after 12 seconds, when the 10-second timer
        // has already answered, reports nothing more.
        auto call = std::move(*report);
        *report = nullptr;
        DispatchQueue::main()->async([call, failure] { call(failure); });
    };
    // A path such as /tmp/notes gets the file scheme here; other text without a scheme is refused
    // below.
    const QUrl parsed = url.starts_with('/') ? QUrl::fromLocalFile(QString::fromStdString(url))
                                             : QUrl(QString::fromStdString(url), QUrl::StrictMode);
    if (url.empty() || !parsed.isValid() || parsed.scheme().isEmpty()) return tell("The address is not valid.");
    if (QStandardPaths::findExecutable(kOpener).isEmpty()) return tell("This desktop has no program that opens addresses.");
    // Owned by itself: it goes when xdg-open ends, however long the program it started runs.
    auto* process = new QProcess;
    process->setProgram(kOpener);
    process->setArguments({parsed.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, tell](int code, QProcess::ExitStatus status) {
        // After a crash the code means nothing, so -1 picks the general message.
        if (status == QProcess::NormalExit && code == 0) tell(std::nullopt);
        else tell(openerFailure(status == QProcess::NormalExit ? code : -1));
        process->deleteLater();
    });
    // A process that never started emits no finished, so it is deleted here; a crash does emit it
    // and is left to the handler above.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        tell("The desktop's opener could not be started.");
        process->deleteLater();
    });
    // With the process as context, the timer goes when the process object does. Firing only
    // answers; xdg-open runs on.
    QTimer::singleShot(int(kDesktopOpenerPatience * 1000), process, [tell] { tell(std::nullopt); });
    process->start();
}

}  // namespace mv
