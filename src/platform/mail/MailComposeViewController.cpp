#include "platform/mail/MailComposeViewController.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/UIColor.h"

#include <QProcess>
#include <QStandardPaths>

#include <system_error>

namespace mv {

namespace {

const char* const kHandOverProgram = "xdg-email";

// Messages handed to the mail program wait here until it has read them; only the user may look
// in (other users of the machine have no business reading the user's mail).
std::filesystem::path outgoingMailDirectory(Error* error) {
    const std::filesystem::path folder = cachesDirectory() / "Outgoing Mail";
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (!failure) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, failure);
    if (failure && error)
        *error = Error::withDescription(kMFMailComposeErrorDomain, 4, "The message could not be written: " + failure.message());
    return failure ? std::filesystem::path() : folder;
}

// The subject as a file name in Documents: "Subject.eml", "Subject 2.eml", ...
std::filesystem::path unusedDocumentsPath(const std::string& subject) {
    return unusedFilePath(documentsDirectory(), fileNameFromText(subject, "Message"), "eml");
}

}  // namespace

MFMailComposeViewController::MFMailComposeViewController() = default;

MFMailComposeViewController::~MFMailComposeViewController() {
    if (process_) process_->disconnect();
}

bool MFMailComposeViewController::canSendMail() {
    return !QStandardPaths::findExecutable(kHandOverProgram).isEmpty();
}

bool MFMailComposeViewController::writeMessage(const std::filesystem::path& path, Error* error) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::string text = message_.serialized();
    if (!writeFileAtomically(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, error)) return false;
    written_ = path;
    return true;
}

void MFMailComposeViewController::send() {
    if (finished_ || process_) return;
    Error error;
    if (!canSendMail()) {
        finish(MFMailComposeResult::Failed,
               Error::withDescription(kMFMailComposeErrorDomain, 1, "No mail program is set up on this computer."));
        return;
    }
    // Named after the subject, as the mail program shows the attached message by its file name.
    const std::filesystem::path folder = outgoingMailDirectory(&error);
    if (folder.empty() ||
        !writeMessage(unusedFilePath(folder, fileNameFromText(message_.subject, "Message"), "eml"), &error)) {
        finish(MFMailComposeResult::Failed, error);
        return;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProgram(kHandOverProgram);
    process_->setArguments({"--utf8", "--subject", QString::fromStdString(message_.subject), "--attach",
                            QString::fromStdString(written_.string())});
    process_->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(process_.get(), &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 0) finish(MFMailComposeResult::Sent, std::nullopt);
        else
            finish(MFMailComposeResult::Failed,
                   Error::withDescription(kMFMailComposeErrorDomain, 2,
                                          "The mail program did not take the message (status " + std::to_string(code) + ")."));
    });
    QObject::connect(process_.get(), &QProcess::errorOccurred, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            finish(MFMailComposeResult::Failed,
                   Error::withDescription(kMFMailComposeErrorDomain, 1, "The mail program could not be started."));
    });
    process_->start();
}

void MFMailComposeViewController::saveToDocuments() {
    if (finished_ || process_) return;
    Error error;
    if (writeMessage(unusedDocumentsPath(message_.subject), &error)) finish(MFMailComposeResult::Saved, std::nullopt);
    else finish(MFMailComposeResult::Failed, error);
}

void MFMailComposeViewController::cancel() {
    if (finished_ || process_) return;
    finish(MFMailComposeResult::Cancelled, std::nullopt);
}

void MFMailComposeViewController::finish(MFMailComposeResult result, std::optional<Error> error) {
    if (finished_) return;
    finished_ = true;
    // Told from the run loop: never inside the caller, nor inside the process's signal.
    auto self = std::static_pointer_cast<MFMailComposeViewController>(shared_from_this());
    DispatchQueue::main()->async([self, result, error] {
        self->process_.reset();
        if (auto delegate = self->delegate_.lock()) delegate->mailComposeControllerDidFinishWithResult(*self, result, error);
    });
}

// On screen: the choice of what to do with the message.

void MFMailComposeViewController::loadView() {
    UIViewController::loadView();
    view()->setBackgroundColor(UIColor::colorWithWhite(0.9f, 1));
}

void MFMailComposeViewController::viewDidAppear(bool) {
    if (finished_) return;
    auto self = std::static_pointer_cast<MFMailComposeViewController>(shared_from_this());
    auto sheet = std::make_shared<UIActionSheet>(message_.subject, std::weak_ptr<UIActionSheetDelegate>(self), "Cancel");
    sendIndex_ = canSendMail() ? sheet->addButtonWithTitle("Send with Mail Program") : -1;
    saveIndex_ = sheet->addButtonWithTitle("Save to Documents");
    sheet->showInView(view().get());
}

void MFMailComposeViewController::actionSheetClickedButtonAtIndex(UIActionSheet&, int buttonIndex) {
    if (buttonIndex == sendIndex_) send();
    else if (buttonIndex == saveIndex_) saveToDocuments();
    else cancel();
}

}  // namespace mv
