/*
 * Draws a renderer's pages onto a printer or into a PDF file, and offers the choice between them
 * in an action sheet. presentAnimated() stores the completion and the button indexes; the clicked
 * button then leads to printToPrinter() or saveAsPDF(), and both ways draw through render(). The
 * print targets come from a module that is opened on demand and may be missing, so callers check
 * it for null. complete() ends a presentation by handing the result to the stored completion.
 */
#include "platform/print/PrintInteractionController.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DesktopFolders.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Module.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Context.h"
#include "platform/print/PrintModule.h"
#include "platform/ui/alerts/AlertView.h"
#include "platform/ui/files/SaveFilePanel.h"
#include "platform/ui/files/SaveTarget.h"
#include "platform/ui/view/Window.h"

#include <QDir>
#include <QPainter>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace mv {

namespace {

Error printError(int code, std::string description) {
    return Error::withDescription(kUIPrintErrorDomain, code, std::move(description));
}

void setError(Error* out, Error error) {
    if (out) *out = std::move(error);
}

// Null when the module cannot be opened: nothing can be printed then, as the error says.
PrintModule* printModule(Error* error = nullptr) {
    auto* module = openModule<PrintModule>("print");
    if (!module) setError(error, printError(5, "Printing is not available: a part of the program could not be opened."));
    return module;
}

CGRect cgRect(const QRectF& r) { return CGRectMake(float(r.x()), float(r.y()), float(r.width()), float(r.height())); }

// A file in memory for the PDF engine to write into, by a name it can open; where no /proc gives
// it one, a temporary file of the program's own.
struct PageBuffer {
    // Negative means that there is nothing to close or remove.
    int fd = -1;
    std::string path;
    bool temporary = false;

    static std::optional<PageBuffer> open() {
        PageBuffer buffer;
        buffer.fd = ::memfd_create("pdf", MFD_CLOEXEC);
        buffer.path = "/proc/self/fd/" + std::to_string(buffer.fd);
        if (buffer.fd >= 0 && ::access(buffer.path.c_str(), F_OK) == 0) return buffer;
        if (buffer.fd >= 0) ::close(buffer.fd);
        // A failure here is ignored because mkostemp then fails as well, and its error is the one
        // reported.
        std::error_code ignored;
        std::filesystem::create_directories(temporaryDirectory(), ignored);
        buffer.path = (temporaryDirectory() / "pdf-XXXXXX").string();
        // mkostemp writes the chosen name over the X's in place, so path holds the real file name
        // afterwards.
        buffer.fd = ::mkostemp(buffer.path.data(), O_CLOEXEC);
        buffer.temporary = true;
        // printToPDF() builds its message from errno after this return, so nothing that changes
        // errno may come in between.
        if (buffer.fd < 0) return std::nullopt;
        return buffer;
    }
    PageBuffer() = default;
    // The source is left with -1, so its destructor neither closes the descriptor nor removes the
    // file that now belongs to the new object.
    PageBuffer(PageBuffer&& other) noexcept
        : fd(std::exchange(other.fd, -1)), path(std::move(other.path)), temporary(other.temporary) {}
    PageBuffer& operator=(PageBuffer&&) = delete;
    ~PageBuffer() {
        if (fd < 0) return;
        ::close(fd);
        // The memory file has no name to remove and vanishes with its last descriptor.
        if (temporary) ::unlink(path.c_str());
    }
    std::optional<Data> contents() const { return readFile(path); }
};

// A PDF ends with its trailer: anything cut short lacks it.
bool isWholePDF(const Data& bytes) {
    constexpr std::string_view end = "%%EOF";
    // Looks at the last 32 bytes, which leaves room for line ends after the marker. The minimum
    // keeps the search inside shorter data; with no bytes the range is empty, nothing is found and
    // the result is false.
    const size_t tail = std::min<size_t>(bytes.size(), 32);
    return std::search(bytes.end() - long(tail), bytes.end(), end.begin(), end.end()) != bytes.end() &&
           std::string_view(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 5)) == "%PDF-";
}

}  // namespace

UIPrintInteractionController& UIPrintInteractionController::sharedPrintController() {
    // Held by a shared pointer because presentAnimated() and saveAsPDF() take shared and weak
    // pointers to the controller.
    static auto shared = std::make_shared<UIPrintInteractionController>();
    return *shared;
}

std::vector<std::string> UIPrintInteractionController::availablePrinters() {
    auto* module = printModule();
    return module ? module->destinations() : std::vector<std::string>{};
}

std::optional<std::filesystem::path> UIPrintInteractionController::pdfFolder() {
    // The documents folder is preferred, with the home folder as the fallback; no value means that
    // neither can be written to.
    for (const std::filesystem::path& folder : {desktopDocumentsDirectory(), std::filesystem::path(QDir::homePath().toStdString())})
        if (isWritableFolder(folder)) return folder;
    return std::nullopt;
}

// The printers are asked for just when saving as PDF is not possible.
bool UIPrintInteractionController::isPrintingAvailable() { return canSaveAsPDF() || !availablePrinters().empty(); }

bool UIPrintInteractionController::render(PrintTarget& target, Error* error) {
    // A missing renderer counts as zero pages and ends in the same error as an empty one.
    int pages = renderer_ ? renderer_->numberOfPages() : 0;
    if (pages <= 0) {
        setError(error, printError(1, "There is nothing to print."));
        return false;
    }
    // Done before the layout is read and the painter begins, while the orientation can still shape
    // the page.
    if (printInfo_)
        target.setJob(printInfo_->jobName(), printInfo_->orientation() == UIPrintInfoOrientation::Landscape,
                      printInfo_->outputType() == UIPrintInfoOutputType::Grayscale);
    // The printable area as the page's margins leave it; then the painter's origin at the sheet's
    // corner (full-page mode drops the margins from the layout), a unit per point.
    QPageLayout layout = target.pageLayout();
    target.drawFullPage();
    QPainter painter;
    if (!painter.begin(&target.device())) {
        setError(error, printError(2, "The printer could not be opened."));
        return false;
    }
    // A point is 1/72 inch: at 600 dots per inch one point is about 8.33 pixels, and the renderer
    // can go on working in points.
    const double pixelsPerPoint = target.resolution() / 72.0;
    painter.scale(pixelsPerPoint, pixelsPerPoint);
    CGRect paper = cgRect(layout.fullRectPoints());
    CGRect printable = cgRect(layout.paintRectPoints());
    renderer_->setPaperRect(paper, printable);
    CGContext context(painter, paper, float(pixelsPerPoint));
    // Makes this the current context for the renderer's drawing code. The pop after the loop must
    // match it, as the context lives on this stack frame.
    UIGraphicsPushContext(context);
    for (int page = 0; page < pages; ++page) {
        // begin() has already opened the first page, so three pages need two calls.
        if (page > 0) target.device().newPage();
        // Transforms, clips and pens that one page leaves behind must not reach the next.
        painter.save();
        renderer_->drawPageAtIndex(page, printable);
        painter.restore();
    }
    UIGraphicsPopContext();
    // Ending the painter completes the document, which printToPDF() depends on when it reads the
    // buffer next.
    return painter.end();
}

bool UIPrintInteractionController::printToPDF(const std::filesystem::path& path, Error* error) {
    // Asked before drawing, so an unsuitable path is refused without making the pages.
    if (const auto refusal = saveRefusal(path)) {
        setError(error, printError(3, refusal->message));
        return false;
    }
    auto* module = printModule(error);
    if (!module) return false;
    // The PDF engine does not report a write that failed, so the pages are made in memory and
    // then written to the chosen file by the atomic writer, which checks every write and the
    // flush to the disk before the new file takes the old one's place.
    std::optional<PageBuffer> buffer = PageBuffer::open();
    if (!buffer) {
        setError(error, printError(3, "The PDF file could not be made: " + std::string(std::strerror(errno)) + "."));
        return false;
    }
    // The target is a temporary that is destroyed at the end of this condition, before the buffer
    // is read.
    if (!render(*module->pdfFile(buffer->path), error)) return false;
    const std::optional<Data> bytes = buffer->contents();
    // Catches output that was cut short, so that it does not replace an existing file.
    if (!bytes || !isWholePDF(*bytes)) {
        setError(error, printError(3, "The pages could not be made into a PDF file."));
        return false;
    }
    Error written;
    if (!writeFileAtomically(path, *bytes, &written)) {
        setError(error, printError(3, saveFailure(int(written.code), path).message));
        return false;
    }
    return true;
}

bool UIPrintInteractionController::printToDefaultPrinter(Error* error) {
    const std::vector<std::string> printers = availablePrinters();
    if (printers.empty()) {
        setError(error, printError(4, "Printing is not available on this device."));
        return false;
    }
    // The first printer in the module's list counts as the default.
    return printToPrinter(printers.front(), error);
}

bool UIPrintInteractionController::printToPrinter(const std::string& name, Error* error) {
    auto* module = printModule(error);
    if (!module) return false;
    std::unique_ptr<PrintTarget> printer = module->printer(name);
    // A printer can disappear between listing and choosing, so the name may no longer lead to one.
    if (!printer) {
        setError(error, printError(5, "The printer \"" + name + "\" is not available."));
        return false;
    }
    return render(*printer, error);
}

// The sheet.

bool UIPrintInteractionController::presentAnimated(bool, Completion completion) {
    UIWindow* window = UIWindow::keyWindow();
    // Nothing is stored on this path, so the completion is not called and the false result is the
    // caller's sole notice.
    if (!renderer_ || !window) return false;
    completion_ = std::move(completion);
    auto sheet = std::make_shared<UIActionSheet>(printInfo_ ? printInfo_->jobName() : std::string(),
                                                 std::weak_ptr<UIActionSheetDelegate>(shared_from_this()), "Cancel");
    // Kept as shown, so that a button still leads to the name it carried if the printers change
    // while the sheet is open.
    sheetPrinters_ = availablePrinters();
    firstPrinterIndex_ = -1;
    for (const std::string& name : sheetPrinters_) {
        const int index = sheet->addButtonWithTitle(name);
        if (firstPrinterIndex_ < 0) firstPrinterIndex_ = index;
    }
    // With -1 the click handler skips the PDF branch, even if the sheet reports -1 as its button.
    pdfIndex_ = canSaveAsPDF() ? sheet->addButtonWithTitle("Save as PDF") : -1;
    sheet->showInView(window);
    return true;
}

void UIPrintInteractionController::actionSheetClickedButtonAtIndex(UIActionSheet&, int buttonIndex) {
    Error error;
    // Printer buttons were added one after another, so the distance from the first gives the place
    // in the list: with the first at 1, button 2 is entry 1. Buttons before the first give a
    // negative number.
    const int printer = firstPrinterIndex_ < 0 ? -1 : buttonIndex - firstPrinterIndex_;
    if (printer >= 0 && size_t(printer) < sheetPrinters_.size()) {
        bool printed = printToPrinter(sheetPrinters_[size_t(printer)], &error);
        complete(printed, printed ? std::nullopt : std::optional<Error>(error));
    } else if (pdfIndex_ >= 0 && buttonIndex == pdfIndex_) {
        saveAsPDF();
    } else {
        // False without an error tells the caller that the user cancelled, as opposed to a print
        // that failed.
        complete(false, std::nullopt);
    }
}

void UIPrintInteractionController::saveAsPDF() {
    // The user says where, starting in the documents folder with the job's name; the alert
    // after it says where the file went, or why it did not.
    const std::string name = fileNameFromText(printInfo_ ? printInfo_->jobName() : "", "Print") + ".pdf";
    // The save panel holds a weak pointer, so a choice made after the controller is gone does
    // nothing.
    std::weak_ptr<UIPrintInteractionController> weak = weak_from_this();
    auto chosen = [weak](const std::optional<std::filesystem::path>& path) {
        auto self = weak.lock();
        if (!self) return;
        // No path means that the user chose no place, reported like a cancelled sheet.
        if (!path) return self->complete(false, std::nullopt);
        Error error;
        const bool saved = self->printToPDF(*path, &error);
        const std::string said = saved ? "\"" + path->filename().string() + "\" is in the folder " +
                                             path->parent_path().string() + "."
                                       : error.localizedDescription();
        std::make_shared<UIAlertView>(saved ? "Saved as PDF" : "The PDF Was Not Saved", said,
                                      std::weak_ptr<UIAlertViewDelegate>(), "OK")
            ->show();
        self->complete(saved, saved ? std::nullopt : std::optional<Error>(error));
    };
    chooseSaveLocation("Save as PDF", pdfFolder().value_or(desktopDocumentsDirectory()), name, chosen);
}

void UIPrintInteractionController::complete(bool completed, std::optional<Error> error) {
    // Taken out before the call, so the completion may present the controller again and store a
    // new one without it being cleared afterwards. A second complete() finds nothing to call.
    Completion completion = std::move(completion_);
    // A moved-from std::function may still hold something, so it is emptied explicitly.
    completion_ = nullptr;
    if (completion) completion(*this, completed, error);
}

}  // namespace mv
