#include "platform/mail/MailComposeViewController.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DesktopFolders.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/UIColor.h"

#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <system_error>

namespace mv {

namespace {

const char* const kHandOverProgram = "xdg-email";

// Messages handed to the mail program wait here until it has read them; only the user may look
// in (other users of the machine have no business reading the user's mail). A message the
// program did not take is moved to the user's documents, where it is kept.
std::filesystem::path outgoingMailDirectory(Error* error) {
    const std::filesystem::path folder = cachesDirectory() / "Outgoing Mail";
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (!failure) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, failure);
    if (failure && error)
        *error = Error::withDescription(kMFMailComposeErrorDomain, 4, "The message could not be written: " + failure.message());
    return failure ? std::filesystem::path() : folder;
}

// What xdg-email's exit status means for the user: 3 is its word for "no mail program found".
std::string handOverFailure(int status) {
    switch (status) {
    case 3: return "No mail program on this computer took the message.";
    case 5: return "The mail program could not read the message.";
    default: return "The mail program did not take the message.";
    }
}

// The subject as a file name in the user's documents folder: "Subject.eml", "Subject 2.eml", ...
std::filesystem::path unusedDocumentsPath(const std::string& subject) {
    return unusedFilePath(desktopDocumentsDirectory(), fileNameFromText(subject, "Message"), "eml");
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
        else handOverFailed(2, handOverFailure(status == QProcess::NormalExit ? code : -1));
    });
    QObject::connect(process_.get(), &QProcess::errorOccurred, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) handOverFailed(1, "The mail program could not be started.");
    });
    // Finding and starting the mail program takes seconds on some desktops.
    showProgress(true);
    process_->start();
}

void MFMailComposeViewController::handOverFailed(int64_t code, std::string description) {
    // Kept out of the cache, which is the program's to empty; where the move fails the message
    // stays where it is, and the error names that place.
    const std::filesystem::path kept = unusedDocumentsPath(message_.subject);
    std::error_code failure;
    std::filesystem::rename(written_, kept, failure);
    if (failure && std::filesystem::copy_file(written_, kept, failure)) std::filesystem::remove(written_, failure);
    if (std::filesystem::exists(kept, failure)) written_ = kept;
    Error error = Error::withDescription(kMFMailComposeErrorDomain, code, std::move(description));
    error.userInfo[kFilePathErrorKey] = Value(written_.string());
    finish(MFMailComposeResult::Failed, std::move(error));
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
        self->showProgress(false);
        if (auto delegate = self->delegate_.lock()) delegate->mailComposeControllerDidFinishWithResult(*self, result, error);
    });
}

// On screen: the choice of what to do with the message.

void MFMailComposeViewController::loadView() {
    UIViewController::loadView();
    const auto& root = view();
    root->setBackgroundColor(UIColor::colorWithWhite(0.9f, 1));
    const CGRect b = root->bounds();
    progressWheel_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::Gray);
    const CGSize wheel = progressWheel_->frame().size;
    progressWheel_->setFrame(CGRectMake(std::floor((b.size.width - wheel.width) / 2), std::floor(b.size.height / 2 - wheel.height - 8),
                                        wheel.width, wheel.height));
    progressLabel_ = std::make_shared<UILabel>();
    progressLabel_->setFrame(CGRectMake(20, std::floor(b.size.height / 2), b.size.width - 40, 22));
    progressLabel_->setText("Starting the mail program\xE2\x80\xA6");
    progressLabel_->setTextAlignment(UITextAlignment::Center);
    progressLabel_->setTextColor(UIColor::colorWithWhite(0.3f, 1));
    progressLabel_->setBackgroundColor(nullptr);
    progressLabel_->setHidden(true);
    for (const std::shared_ptr<UIView>& part : {std::static_pointer_cast<UIView>(progressWheel_), std::static_pointer_cast<UIView>(progressLabel_)}) {
        part->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                  UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        root->addSubview(part);
    }
    showProgress(process_ != nullptr);
}

void MFMailComposeViewController::showProgress(bool shown) {
    if (!progressWheel_) return;
    if (shown) progressWheel_->startAnimating();
    else progressWheel_->stopAnimating();
    progressLabel_->setHidden(!shown);
}

bool MFMailComposeViewController::isShowingProgress() const { return progressWheel_ && progressWheel_->isAnimating(); }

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
