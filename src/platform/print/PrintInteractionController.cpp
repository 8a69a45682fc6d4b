#include "platform/print/PrintInteractionController.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Paths.h"
#include "platform/graphics/Context.h"
#include "platform/ui/view/Window.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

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

// "name", or "name/instance" for an instance of lpoptions.
std::string destinationName(const cups_dest_t& dest) {
    std::string name = dest.name ? dest.name : "";
    if (dest.instance && *dest.instance) name += std::string("/") + dest.instance;
    return name;
}

CGRect cgRect(const QRectF& r) { return CGRectMake(float(r.x()), float(r.y()), float(r.width()), float(r.height())); }

}  // namespace

UIPrintInteractionController& UIPrintInteractionController::sharedPrintController() {
    static auto shared = std::make_shared<UIPrintInteractionController>();
    return *shared;
}

std::vector<std::string> UIPrintInteractionController::availablePrinters() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name = destinationName(dests[i]);
        if (name.empty()) continue;
        if (dests[i].is_default) names.insert(names.begin(), std::move(name));
        else names.push_back(std::move(name));
    }
    cupsFreeDests(count, dests);
    return names;
}

bool UIPrintInteractionController::isPrintingAvailable() { return !availablePrinters().empty(); }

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
    const std::vector<std::string> printers = availablePrinters();
    if (printers.empty()) {
        setError(error, printError(4, "Printing is not available on this device."));
        return false;
    }
    return printToPrinter(printers.front(), error);
}

bool UIPrintInteractionController::printToPrinter(const std::string& name, Error* error) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QString::fromStdString(name));
    // Qt falls back to another printer, or to a file, when it does not know the name.
    if (name.empty() || printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().toStdString() != name) {
        setError(error, printError(5, "The printer \"" + name + "\" is not available."));
        return false;
    }
    // On the printer's own paper (Qt would otherwise take the locale's).
    const QPageSize paper = QPrinterInfo::printerInfo(printer.printerName()).defaultPageSize();
    if (paper.isValid()) printer.setPageSize(paper);
    return render(printer, error);
}

// The sheet.

bool UIPrintInteractionController::presentAnimated(bool, Completion completion) {
    UIWindow* window = UIWindow::keyWindow();
    if (!renderer_ || !window) return false;
    completion_ = std::move(completion);
    auto sheet = std::make_shared<UIActionSheet>(printInfo_ ? printInfo_->jobName() : std::string(),
                                                 std::weak_ptr<UIActionSheetDelegate>(shared_from_this()), "Cancel");
    sheetPrinters_ = availablePrinters();
    firstPrinterIndex_ = -1;
    for (const std::string& name : sheetPrinters_) {
        const int index = sheet->addButtonWithTitle(name);
        if (firstPrinterIndex_ < 0) firstPrinterIndex_ = index;
    }
    pdfIndex_ = sheet->addButtonWithTitle("Save as PDF");
    sheet->showInView(window);
    return true;
}

void UIPrintInteractionController::actionSheetClickedButtonAtIndex(UIActionSheet&, int buttonIndex) {
    Error error;
    const int printer = firstPrinterIndex_ < 0 ? -1 : buttonIndex - firstPrinterIndex_;
    if (printer >= 0 && size_t(printer) < sheetPrinters_.size()) {
        bool printed = printToPrinter(sheetPrinters_[size_t(printer)], &error);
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
