#include "platform/print/PrintInteractionController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Context.h"
#include "platform/ui/view/Window.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <cups/cups.h>

#include <system_error>

namespace mv {

namespace {

Error printError(int code, std::string description) {
    return Error::withDescription(kUIPrintErrorDomain, code, std::move(description));
}

void setError(Error* out, Error error) {
    if (out) *out = std::move(error);
}

// CUPS's default destination, else its first; empty when it knows none.
std::string defaultDestinationName() {
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::string name;
    if (count > 0) {
        cups_dest_t* chosen = cupsGetDest(nullptr, nullptr, count, dests);
        name = (chosen ? chosen : &dests[0])->name;
    }
    cupsFreeDests(count, dests);
    return name;
}

CGRect cgRect(const QRectF& r) { return CGRectMake(float(r.x()), float(r.y()), float(r.width()), float(r.height())); }

}  // namespace

UIPrintInteractionController& UIPrintInteractionController::sharedPrintController() {
    static auto shared = std::make_shared<UIPrintInteractionController>();
    return *shared;
}

bool UIPrintInteractionController::isPrintingAvailable() { return !defaultDestinationName().empty(); }

bool UIPrintInteractionController::render(QPrinter& printer, Error* error) {
    int pages = renderer_ ? renderer_->numberOfPages() : 0;
    if (pages <= 0) {
        setError(error, printError(1, "There is nothing to print."));
        return false;
    }
    if (printInfo_) {
        printer.setDocName(QString::fromStdString(printInfo_->jobName()));
        printer.setPageOrientation(printInfo_->orientation() == UIPrintInfoOrientation::Landscape ? QPageLayout::Landscape
                                                                                                 : QPageLayout::Portrait);
        if (printInfo_->outputType() == UIPrintInfoOutputType::Grayscale) printer.setColorMode(QPrinter::GrayScale);
    }
    // The printable area as the page's margins leave it; then the painter's origin at the sheet's
    // corner (full-page mode drops the margins from the layout), a unit per point.
    QPageLayout layout = printer.pageLayout();
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) {
        setError(error, printError(2, "The printer could not be opened."));
        return false;
    }
    const double pixelsPerPoint = printer.resolution() / 72.0;
    painter.scale(pixelsPerPoint, pixelsPerPoint);
    CGRect paper = cgRect(layout.fullRectPoints());
    CGRect printable = cgRect(layout.paintRectPoints());
    renderer_->setPaperRect(paper, printable);
    CGContext context(painter, paper, float(pixelsPerPoint));
    UIGraphicsPushContext(context);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) printer.newPage();
        painter.save();
        renderer_->drawPageAtIndex(page, printable);
        painter.restore();
    }
    UIGraphicsPopContext();
    return painter.end();
}

bool UIPrintInteractionController::printToPDF(const std::filesystem::path& path, Error* error) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                                      QPageLayout::Point));
    // Written beside the target and renamed over it, so a failed job leaves no half file.
    std::filesystem::path partial = path;
    partial += ".part";
    printer.setOutputFileName(QString::fromStdString(partial.string()));
    std::error_code ignored;
    if (!render(printer, error)) {
        std::filesystem::remove(partial, ignored);
        return false;
    }
    std::error_code renamed;
    std::filesystem::rename(partial, path, renamed);
    if (renamed) {
        std::filesystem::remove(partial, ignored);
        setError(error, printError(3, "The PDF file could not be written: " + renamed.message()));
        return false;
    }
    return true;
}

bool UIPrintInteractionController::printToDefaultPrinter(Error* error) {
    std::string destination = defaultDestinationName();
    if (destination.empty()) {
        setError(error, printError(4, "Printing is not available on this device."));
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QString::fromStdString(destination));
    return render(printer, error);
}

// The sheet.

bool UIPrintInteractionController::presentAnimated(bool, Completion completion) {
    UIWindow* window = UIWindow::keyWindow();
    if (!renderer_ || !window) return false;
    completion_ = std::move(completion);
    auto sheet = std::make_shared<UIActionSheet>(printInfo_ ? printInfo_->jobName() : std::string(),
                                                 std::weak_ptr<UIActionSheetDelegate>(shared_from_this()), "Cancel");
    printIndex_ = isPrintingAvailable() ? sheet->addButtonWithTitle("Print") : -1;
    pdfIndex_ = sheet->addButtonWithTitle("Save as PDF");
    sheet->showInView(window);
    return true;
}

void UIPrintInteractionController::actionSheetClickedButtonAtIndex(UIActionSheet&, int buttonIndex) {
    Error error;
    if (buttonIndex == printIndex_) {
        bool printed = printToDefaultPrinter(&error);
        complete(printed, printed ? std::nullopt : std::optional<Error>(error));
    } else if (buttonIndex == pdfIndex_) {
        std::string name = fileNameFromText(printInfo_ ? printInfo_->jobName() : "", "Print");
        bool saved = printToPDF(unusedFilePath(documentsDirectory(), name, "pdf"), &error);
        complete(saved, saved ? std::nullopt : std::optional<Error>(error));
    } else {
        complete(false, std::nullopt);
    }
}

void UIPrintInteractionController::complete(bool completed, std::optional<Error> error) {
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(*this, completed, error);
}

}  // namespace mv
