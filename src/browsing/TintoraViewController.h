#pragma once
// The measuring-device tab: the measurements stored on the connected device as guide chips in a
// four-column grid, new measurements joining at the top. In edit mode a chip's badge deletes
// the measurement on the device after a confirmation. Without a device, or without
// measurements, a centred message says so. Entries become guide colours on a background queue.
#include "browsing/MVDeviceColor.h"
#include "browsing/UIChooserViewController.h"
#include "collectionview/GRCollectionView.h"
#include "collectionview/GRCollectionViewFlowLayout.h"
#include "device/MVTintoraDevice.h"
#include "platform/ui/controls/ActivityIndicatorView.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"

#include <memory>
#include <vector>

namespace mv {

inline constexpr const char* kTintoraNoDeviceMessage =
    "No Tintora Connected.\nIf a Tintora is available make sure it is switched on, Bluetooth is enabled and it is "
    "correctly paired to the computer.";
inline constexpr const char* kTintoraNoRecordsMessage =
    "No Measurements.\nMeasurements taken on the Tintora will appear here.";

class TintoraViewController : public UIChooserViewController,
                              public GRCollectionViewDataSource,
                              public GRCollectionViewDelegate,
                              public MVTintoraDeviceDelegate {
public:
    TintoraViewController();
    ~TintoraViewController() override;

    // The device to show, or none; the old one is let go and the list emptied at once.
    void setDevice(std::shared_ptr<MVTintoraDevice> device);
    const std::shared_ptr<MVTintoraDevice>& device() const { return device_; }
    const std::vector<MVDeviceColorPtr>& records() const { return records_; }
    bool entriesAreLoading() const { return entriesAreLoading_; }
    void setEntriesAreLoading(bool loading);
    // Asks the device for its stored entries; the list is replaced when they are matched.
    void reloadEntries();
    // Matches an entry to a guide colour; never nothing. Safe on any thread.
    static MVDeviceColorPtr deviceColorFromEntry(const TintoraEntryPtr& entry);
    void setIndexImage(std::shared_ptr<UIImage> image);
    // The base's edit button, enabled only with records of a device that are not loading. (The
    // item needs a shared controller, so the constructor cannot set it up.)
    const std::shared_ptr<UIBarButtonItem>& editButtonItem();

    const std::shared_ptr<GRCollectionView>& collectionView() const { return collectionView_; }
    const std::shared_ptr<GRCollectionViewFlowLayout>& layout() const { return layout_; }
    const std::shared_ptr<UIActivityIndicatorView>& indicatorView() const { return indicatorView_; }
    const std::shared_ptr<UILabel>& infoLabel() const { return infoLabel_; }
    const std::shared_ptr<UIImageView>& indexTopView() const { return indexTopView_; }

    // From a cell's badge: asks, then deletes the record on the device. The record is found
    // again by identity when the user agrees, since the list may have moved meanwhile.
    void deleteButtonPressed(const MVDeviceColorPtr& record);

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void setEditing(bool editing, bool animated) override;

    // The grid's data source and delegate.
    std::optional<int64_t> numberOfSectionsInCollectionView(GRCollectionView&) override { return 1; }
    int64_t numberOfItemsInSection(GRCollectionView&, int64_t) override { return int64_t(records_.size()); }
    std::shared_ptr<GRCollectionViewCell> cellForItemAtIndexPath(GRCollectionView& view, IndexPath path) override;
    std::optional<bool> shouldHighlightItemAtIndexPath(GRCollectionView&, IndexPath) override { return false; }
    std::optional<bool> shouldSelectItemAtIndexPath(GRCollectionView&, IndexPath) override { return false; }

    // The device's reports.
    void tintoraDeviceDidBeginMeasurement(MVTintoraDevice&) override;
    void tintoraDeviceDidTakeMeasurement(MVTintoraDevice&, const TintoraEntryPtr&, const std::optional<Error>&) override;
    void tintoraDeviceDidDeleteAllEntries(MVTintoraDevice&) override;
    void tintoraDeviceDidDeleteEntryAtIndex(MVTintoraDevice&, unsigned index) override;

protected:
    void dataSourceChanged() override;

private:
    std::shared_ptr<TintoraViewController> self();
    void updateCellInfo();
    void updateMessage();
    void updateEditButton();
    void showMessage(const char* text);
    void leaveEditModeIfEmpty();
    void installRecords(std::vector<MVDeviceColorPtr> records);
    void insertNewRecord(MVDeviceColorPtr record);
    void deleteRecord(const MVDeviceColorPtr& record);
    void removeRecordAt(size_t index);

    std::vector<MVDeviceColorPtr> records_;
    std::shared_ptr<GRCollectionViewFlowLayout> layout_;
    std::shared_ptr<UIImageView> indexTopView_, botShadowView_, topShadowView_;
    std::shared_ptr<UILabel> infoLabel_;
    std::shared_ptr<MVTintoraDevice> device_;
    std::shared_ptr<GRCollectionView> collectionView_;
    std::shared_ptr<UIActivityIndicatorView> indicatorView_;
    bool entriesAreLoading_ = false;
};

}  // namespace mv
