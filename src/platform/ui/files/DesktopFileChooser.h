#pragma once
// The desktop's own file chooser, reached through the XDG desktop portal on the session bus
// (org.freedesktop.portal.FileChooser): OpenFile, for a picture taken from anywhere, and
// SaveFile, for where a file the program writes goes. Where no portal answers, the caller is told
// so and shows a chooser of its own.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace mv {

class PortalRequest;

enum class DesktopFileChooserOutcome { Chosen, Cancelled, Unavailable };

class DesktopFileChooser {
public:
    using Completion = std::function<void(DesktopFileChooserOutcome, const std::filesystem::path&)>;

    // Asks the portal for one picture file, under the title. The completion runs once, from the
    // run loop, unless the chooser is let go of first.
    static std::shared_ptr<DesktopFileChooser> choosePicture(const std::string& title, Completion completion);
    // Asks the portal where to save a file, starting in `folder` with the name `name`.
    static std::shared_ptr<DesktopFileChooser> chooseSaveLocation(const std::string& title,
                                                                  const std::filesystem::path& folder,
                                                                  const std::string& name, Completion completion);
    ~DesktopFileChooser();

private:
    DesktopFileChooser() = default;
    std::unique_ptr<PortalRequest> request_;
};

}  // namespace mv
