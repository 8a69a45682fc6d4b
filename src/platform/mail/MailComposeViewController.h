#pragma once
// The mail composer. The desktop's own mail program is where a message is written and sent:
// presented, the composer offers to hand the message to it (xdg-email, the message attached as
// a written .eml file), to save it into the user's documents folder, or to cancel, and tells its
// delegate which.
#include "platform/foundation/Error.h"
#include "platform/mail/MimeMessage.h"
#include "platform/ui/alerts/ActionSheet.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controllers/ViewController.h"

#include <filesystem>
#include <memory>
#include <optional>

class QProcess;

namespace mv {

class MFMailComposeViewController;

enum class MFMailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

inline constexpr const char* kMFMailComposeErrorDomain = "MFMailComposeErrorDomain";

class MFMailComposeViewControllerDelegate {
public:
    virtual ~MFMailComposeViewControllerDelegate() = default;
    virtual void mailComposeControllerDidFinishWithResult(MFMailComposeViewController&, MFMailComposeResult,
                                                          const std::optional<Error>&) {}
};

class MFMailComposeViewController : public UIViewController, public UIActionSheetDelegate {
public:
    MFMailComposeViewController();
    ~MFMailComposeViewController() override;

    // Whether the desktop has its mail hand-over program (xdg-email on the PATH).
    static bool canSendMail();

    const std::weak_ptr<MFMailComposeViewControllerDelegate>& mailComposeDelegate() const { return delegate_; }
    void setMailComposeDelegate(std::weak_ptr<MFMailComposeViewControllerDelegate> d) { delegate_ = std::move(d); }
    void setSubject(std::string subject) { message_.subject = std::move(subject); }
    void setMessageBody(std::string body, bool isHTML) {
        message_.body = std::move(body);
        message_.bodyIsHTML = isHTML;
    }
    void addAttachmentData(Data data, std::string mimeType, std::string fileName) {
        message_.attachments.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
    }
    const MimeMessage& message() const { return message_; }

    // The three ends of a composition; the delegate hears the result once, from the run loop
    // (a hand-over when the program has answered).
    void send();
    void saveToDocuments();
    void cancel();
    // The .eml file written for the last hand-over or save. A failed hand-over keeps it in the
    // user's documents folder, and its error names it under kFilePathErrorKey.
    const std::filesystem::path& writtenFile() const { return written_; }
    // While the mail program starts and takes the message: a spinning wheel and a line saying so.
    bool isShowingProgress() const;

    void loadView() override;
    void viewDidAppear(bool animated) override;
    void actionSheetClickedButtonAtIndex(UIActionSheet&, int buttonIndex) override;

private:
    bool writeMessage(const std::filesystem::path& path, Error* error);
    void finish(MFMailComposeResult result, std::optional<Error> error);
    // The hand-over failed; the error says why in words and names the message file.
    void handOverFailed(int64_t code, std::string description);
    void showProgress(bool shown);

    MimeMessage message_;
    std::weak_ptr<MFMailComposeViewControllerDelegate> delegate_;
    std::filesystem::path written_;
    std::unique_ptr<QProcess> process_;
    std::shared_ptr<UIActivityIndicatorView> progressWheel_;
    std::shared_ptr<UILabel> progressLabel_;
    bool finished_ = false;
    int sendIndex_ = -1, saveIndex_ = -1;
};

}  // namespace mv
