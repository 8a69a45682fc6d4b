// The module "print": Qt's printers and CUPS's list of destinations.
#include "platform/foundation/Module.h"
#include "platform/print/PrintModule.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

namespace mv {
namespace {

// "name", or "name/instance" for an instance of lpoptions.
std::string destinationName(const cups_dest_t& dest) {
    // A null or empty instance gives the bare name; queue "office" with instance "duplex" gives
    // "office/duplex".
    std::string name = dest.name ? dest.name : "";
    if (dest.instance && *dest.instance) name += std::string("/") + dest.instance;
    return name;
}

// Wraps one QPrinter, which serves as both the job's settings and its paint device. The same class
// stands for a PDF file or a real printer, depending on how the module sets up the printer before
// handing the target out.
class QtPrintTarget final : public PrintTarget {
public:
    QtPrintTarget() : printer_(QPrinter::HighResolution) {}
    QPrinter& printer() { return printer_; }

    void setJob(const std::string& name, bool landscape, bool grayscale) override {
        printer_.setDocName(QString::fromStdString(name));
        printer_.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        // Without grayscale the colour mode stays at whatever the printer already has.
        if (grayscale) printer_.setColorMode(QPrinter::GrayScale);
    }
    QPageLayout pageLayout() const override { return printer_.pageLayout(); }
    void drawFullPage() override { printer_.setFullPage(true); }
    int resolution() const override { return printer_.resolution(); }
    QPagedPaintDevice& device() override { return printer_; }

private:
    QPrinter printer_;
};

class QtPrintModule final : public PrintModule {
public:
    std::vector<std::string> destinations() override {
        cups_dest_t* dests = nullptr;
        // CUPS allocates the array and its strings, so the names are copied out before
        // cupsFreeDests releases them with the same count.
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            std::string name = destinationName(dests[i]);
            if (name.empty()) continue;
            // Inserting at the front keeps the rest in CUPS's order: A, B (default), C becomes B,
            // A, C.
            if (dests[i].is_default) names.insert(names.begin(), std::move(name));
            else names.push_back(std::move(name));
        }
        cupsFreeDests(count, dests);
        return names;
    }

    std::unique_ptr<PrintTarget> pdfFile(const std::string& path) override {
        auto target = std::make_unique<QtPrintTarget>();
        QPrinter& printer = target->printer();
        // The format is set explicitly, so a path without a .pdf suffix still produces a PDF. The
        // 36-point margins are half an inch at 72 points to the inch. Portrait is only the
        // starting value, since setJob sets the orientation again.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                                          QPageLayout::Point));
        printer.setOutputFileName(QString::fromStdString(path));
        return target;
    }

    std::unique_ptr<PrintTarget> printer(const std::string& name) override {
        auto target = std::make_unique<QtPrintTarget>();
        QPrinter& printer = target->printer();
        // The name has to be set before the checks below, which read back what Qt made of it.
        printer.setPrinterName(QString::fromStdString(name));
        // Qt falls back to another printer, or to a file, when it does not know the name.
        if (name.empty() || printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().toStdString() != name)
            return nullptr;
        // On the printer's own paper (Qt would otherwise take the locale's).
        const QPageSize paper = QPrinterInfo::printerInfo(printer.printerName()).defaultPageSize();
        // Without a valid default size the printer keeps the page size Qt chose.
        if (paper.isValid()) printer.setPageSize(paper);
        return target;
    }
};

}  // namespace
}  // namespace mv

MV_MODULE_INTERFACE(mv::PrintModule, mv::QtPrintModule)
