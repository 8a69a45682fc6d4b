#pragma once
// The modal list of the shipped guides from which the user chooses the main screen's guide. Each
// row shows a guide's cover, and a check mark on the guide chosen so far; Done reports that
// guide, Cancel reports nothing, and a row's detail button opens the guide's information page.
// The picker never dismisses itself: its delegate does.
#include "colormodel/CLLibrary.h"
#include "platform/ui/controllers/TableViewController.h"

#include <memory>
#include <optional>

namespace mv {

class FandeckPickerController;

class FandeckPickerControllerDelegate {
public:
    virtual ~FandeckPickerControllerDelegate() = default;
    virtual void fandeckPickerControllerDidPickLibrary(FandeckPickerController& picker, std::shared_ptr<CLLibrary> library) = 0;
    virtual void fandeckPickerControllerDidCancel(FandeckPickerController& picker) = 0;
};

class FandeckPickerController : public UITableViewController {
public:
    // A plain list titled "Fandeck" with `selection` marked.
    explicit FandeckPickerController(std::shared_ptr<CLLibrary> selection);

    const std::shared_ptr<CLLibrary>& librarySelection() const { return librarySelection_; }
    std::shared_ptr<FandeckPickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<FandeckPickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Reports the marked guide.
    void done();
    void cancel();

    void viewDidLoad() override;
    // The marked guide's row stands in the middle; a guide the list does not hold moves nothing.
    void viewWillAppear(bool animated) override;

    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, IndexPath indexPath) override;
    // Moves the mark to the row's guide; the picker stays open.
    void didSelectRowAtIndexPath(UITableView& table, IndexPath indexPath) override;
    // Opens the row's guide information.
    void accessoryButtonTappedForRowWithIndexPath(UITableView& table, IndexPath indexPath) override;

private:
    // The row of a guide, none for a guide that is not shipped.
    static std::optional<int64_t> rowOfLibrary(const std::shared_ptr<CLLibrary>& library);
    static void setCheckMark(UITableViewCell& cell, bool checked);

    std::shared_ptr<CLLibrary> librarySelection_;
    std::weak_ptr<FandeckPickerControllerDelegate> delegate_;
};

}  // namespace mv
