#pragma once
// Qt's print support and CUPS are the module "print" (platform/foundation/Module.h), opened when
// printing is first asked about.
#include <QPageLayout>
#include <QPagedPaintDevice>

#include <memory>
#include <string>
#include <vector>

namespace mv {

// A job's sheets.
class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    virtual void setJob(const std::string& name, bool landscape, bool grayscale) = 0;
    // The page with the margins the printer leaves; then `drawFullPage` puts the painter's origin
    // at the sheet's corner.
    virtual QPageLayout pageLayout() const = 0;
    virtual void drawFullPage() = 0;
    virtual int resolution() const = 0;
    virtual QPagedPaintDevice& device() = 0;
};

class PrintModule {
public:
    // The CUPS destinations by name ("name", or "name/instance" for an instance of lpoptions),
    // the default first, then CUPS's order.
    virtual std::vector<std::string> destinations() = 0;
    // A PDF file of Letter sheets with half-inch margins.
    virtual std::unique_ptr<PrintTarget> pdfFile(const std::string& path) = 0;
    // The printer on its own paper; null when Qt does not know the name as a CUPS printer.
    virtual std::unique_ptr<PrintTarget> printer(const std::string& name) = 0;

protected:
    ~PrintModule() = default;
};

}  // namespace mv
