#pragma once
// The print sheet. Printing goes through Qt's print support to CUPS (PrintModule.h); presented,
// the controller offers each CUPS printer (the default first), saving the pages as a PDF where the
// user chooses (the one offer on a desktop without printers), and cancelling, and calls the
// completion with whether a job was made.
#include "platform/foundation/Error.h"
#include "platform/print/PrintInfo.h"
#include "platform/print/PrintPageRenderer.h"
#include "platform/ui/alerts/ActionSheet.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

inline constexpr const char* kUIPrintErrorDomain = "UIPrintErrorDomain";

class PrintTarget;

class UIPrintInteractionController : public UIActionSheetDelegate, public std::enable_shared_from_this<UIPrintInteractionController> {
public:
    using Completion = std::function<void(UIPrintInteractionController&, bool completed, const std::optional<Error>&)>;

    static UIPrintInteractionController& sharedPrintController();
    // Whether the pages can go anywhere: to a printer CUPS knows, or into a PDF in Documents.
    static bool isPrintingAvailable();
    // Where the save dialog of "Save as PDF" starts: the documents folder, else the home folder,
    // whichever can be written first; nothing when neither can.
    static std::optional<std::filesystem::path> pdfFolder();
    // Whether a PDF can be saved: there is a folder to start in.
    static bool canSaveAsPDF() { return pdfFolder().has_value(); }
    // CUPS's destinations ("name" or "name/instance"), the default first, then in CUPS's order.
    static std::vector<std::string> availablePrinters();

    const std::shared_ptr<UIPrintInfo>& printInfo() const { return printInfo_; }
    void setPrintInfo(std::shared_ptr<UIPrintInfo> info) { printInfo_ = std::move(info); }
    const std::shared_ptr<UIPrintPageRenderer>& printPageRenderer() const { return renderer_; }
    void setPrintPageRenderer(std::shared_ptr<UIPrintPageRenderer> renderer) { renderer_ = std::move(renderer); }

    // Shows the choices over the key window; false when there is nothing to print or no window.
    bool presentAnimated(bool animated, Completion completion);

    // The renderer's pages as a PDF file (Letter, half-inch margins), or on a CUPS printer (the
    // default one, or one by name); each answers whether the job was made. A file that cannot be
    // written whole leaves the file that was there as it was, and the error says why in words.
    bool printToPDF(const std::filesystem::path& path, Error* error = nullptr);
    bool printToDefaultPrinter(Error* error = nullptr);
    bool printToPrinter(const std::string& name, Error* error = nullptr);

    void actionSheetClickedButtonAtIndex(UIActionSheet&, int buttonIndex) override;

private:
    bool render(PrintTarget& target, Error* error);
    // Asks where, writes the PDF there and says where it went (or why not).
    void saveAsPDF();
    void complete(bool completed, std::optional<Error> error);

    std::shared_ptr<UIPrintInfo> printInfo_;
    std::shared_ptr<UIPrintPageRenderer> renderer_;
    Completion completion_;
    // The printers the sheet shows, by their buttons' indices from `firstPrinterIndex_`.
    std::vector<std::string> sheetPrinters_;
    int firstPrinterIndex_ = -1, pdfIndex_ = -1;
};

}  // namespace mv
