/*
 * Fetches the entries stored on a measuring device, turns them into records and shows these in a
 * grid. reloadEntries asks the device, matches the entries on a background queue and installs the
 * list on the main queue; a fresh measurement takes a similar route through the handler set in
 * setDevice and lands in row 0. records_, device_ and entriesAreLoading_ together decide the edit
 * button and the centred message, so a change to one of them calls for a refresh of both. Row
 * numbers double as device indexes on deletion, so records_ must keep the device's order. A shared
 * pointer must own the controller before a device is set.
 */
#include "browsing/TintoraViewController.h"

#include "browsing/MVDeviceColorCell.h"
#include "device/MVTintoraLogging.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/IndexSet.h"
#include "platform/graphics/Font.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "shell/UIAlertViewBlocks.h"

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

constexpr const char* kCellIdentifier = "cell";
constexpr float kIndexStripHeight = 7;
constexpr float kShadowHeight = 11;
constexpr double kMessageFade = 0.2;
constexpr int kDeleteButtonIndex = 1;  // after "Cancel"

// Surrounding white space and line ends.
std::string trimmed(const std::string& text) {
    const char* space = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(space);
    // Text made of white space alone has no character to keep and gives an empty string.
    if (first == std::string::npos) return {};
    // For two spaces, "12 C" and a line end, first is 2 and the last kept position is 5, so 5 - 2
    // + 1 = 4 characters remain.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Each erase shortens the text and the search starts again from the front, so the loop ends, and
// halves that close up into the word go too: "VELVELTORATORA" becomes "VELTORA", then nothing. The
// match is case-sensitive and leaves the spaces around the word.
std::string withoutBrandWord(std::string text) {
    static const std::string brand = "VELTORA";
    for (size_t at; (at = text.find(brand)) != std::string::npos;) text.erase(at, brand.size());
    return text;
}

}  // namespace

TintoraViewController::TintoraViewController() {
    layout_ = std::make_shared<GRCollectionViewFlowLayout>();
    layout_->itemSize = {20, 20};
    layout_->scrollDirection = GRCollectionViewScrollDirection::Vertical;
    layout_->minimumLineSpacing = 14;
    layout_->minimumInteritemSpacing = 4;
    layout_->sectionInset = {10, 7, 10, 7};
    layout_->headerReferenceSize = {0, 0};
    // No view exists yet, so the cell size is worked out for a width of 320. The call after it
    // settles the flag only, as the button and message updates return early at this point.
    updateCellInfo();
    setEntriesAreLoading(false);
}

TintoraViewController::~TintoraViewController() {
    // The device is shared and can outlive the controller, so the handler is taken off here.
    if (device_) device_->setMeasurementHandler(nullptr);
}

std::shared_ptr<TintoraViewController> TintoraViewController::self() {
    return std::static_pointer_cast<TintoraViewController>(shared_from_this());
}

// Looks the entry up in the guide that corresponds to its fandeck, by the colour name without
// brand word and outer spaces: "VELTORA 12 C" is searched as "12 C". Without a guide, a number or
// a match the record gets an empty colour bearing the entry's full name, and a null entry still
// gives a record, returned before any lookup. One record per entry keeps the rows in step with the
// device's indexes.
MVDeviceColorPtr TintoraViewController::deviceColorFromEntry(const TintoraEntryPtr& entry) {
    auto record = std::make_shared<MVDeviceColor>();
    record->entry = entry;
    if (!entry) return record;
    std::shared_ptr<CLLibrary> guide;
    if (auto name = MVTintoraDevice::veltoraFandeckNameFromTintoraFandeckName(entry->fandeckName))
        guide = CLLibrary::veltoraFandeckWithName(*name);
    const std::string number = trimmed(withoutBrandWord(entry->colorName));
    if (guide && !number.empty()) record->color = guide->searchForColorInBookOrderWithNumber(number, true);
    if (!record->color) record->color = CLColor::initEmptyWithNumber(entry->colorName, "");
    return record;
}

void TintoraViewController::setDevice(std::shared_ptr<MVTintoraDevice> device) {
    // The old device loses its delegate and handler before it is released, since others may still
    // hold it. Setting the same device again also passes through here and loads its entries anew.
    if (device_) {
        device_->setDelegate({});
        device_->setMeasurementHandler(nullptr);
        device_.reset();
        records_.clear();
    }
    device_ = std::move(device);
    if (device_) {
        device_->setDelegate(std::static_pointer_cast<MVTintoraDeviceDelegate>(self()));
        reloadEntries();
        std::weak_ptr<TintoraViewController> weak = self();
        // The device is held weakly, because a device that keeps a handler with a strong reference
        // to itself would never be freed.
        std::weak_ptr<MVTintoraDevice> from = device_;
        device_->setMeasurementHandler([weak, from](const TintoraEntryPtr& entry) {
            DispatchQueue::global()->async([weak, from, entry] {
                // Only expiry is tested here: a strong reference taken on this thread could become
                // the last one and destroy the controller and its views off the main thread.
                if (weak.expired()) return;
                MVDeviceColorPtr record = deviceColorFromEntry(entry);
                DispatchQueue::main()->async([weak, from, record] {
                    auto controller = weak.lock();
                    // A measurement of a device let go meanwhile does not join another's list.
                    if (controller && controller->device_ == from.lock()) controller->insertNewRecord(record);
                });
            });
        });
    }
    if (isViewLoaded()) collectionView_->reloadData();
    updateEditButton();
    updateMessage();
}

void TintoraViewController::insertNewRecord(MVDeviceColorPtr record) {
    // The record joins the list before the grid hears of it, because numberOfItemsInSection reads
    // records_.size(): with 3 records, the count is already 4 when item 0 is announced.
    records_.insert(records_.begin(), std::move(record));
    if (isViewLoaded()) collectionView_->insertItemsAtIndexPaths({IndexPath::indexPathForItem(0, 0)});
    updateEditButton();
    updateMessage();
}

// Does nothing without a device. Rows already shown stay in place during the load, until
// installRecords replaces the whole list.
void TintoraViewController::reloadEntries() {
    if (!device_) return;
    setEntriesAreLoading(true);
    updateMessage();
    updateEditButton();
    // The load holds the controller until its list is installed; the strong reference is
    // handed on to the main queue so that it is never let go on the background thread.
    auto controller = self();
    std::weak_ptr<MVTintoraDevice> from = device_;
    // The handler can serve one call only: it moves its controller on to the queued blocks, so a
    // second call would find the pointer empty.
    device_->enumerateEntriesWithHandler([controller, from](const std::optional<TintoraEntryList>& entries) mutable {
        DispatchQueue::global()->async([controller = std::move(controller), from, entries]() mutable {
            std::vector<MVDeviceColorPtr> list;
            // A missing list counts as an empty one, so that installing it still ends the loading
            // state.
            if (entries)
                for (const auto& entry : *entries)
                    if (auto record = deviceColorFromEntry(entry)) list.push_back(std::move(record));
            DispatchQueue::main()->async([controller = std::move(controller), from, list = std::move(list)]() mutable {
                // The entries of a device let go meanwhile are dropped; the new device's own load runs.
                if (controller->device_ == from.lock()) controller->installRecords(std::move(list));
            });
        });
    });
}

void TintoraViewController::installRecords(std::vector<MVDeviceColorPtr> records) {
    // The list goes in before the flag drops, because setEntriesAreLoading picks the message from
    // both. The other way round, a first load could bring up the no-measurements text just before
    // its rows appear.
    records_ = std::move(records);
    setEntriesAreLoading(false);
    if (isViewLoaded()) collectionView_->reloadData();
    updateEditButton();
    updateMessage();
    if (records_.empty()) setEditing(false, true);
}

void TintoraViewController::setEntriesAreLoading(bool loading) {
    // The flag is stored first, since setEditing below refreshes the button and message from it.
    // Edit mode ends when a load starts, as the rows are about to be replaced.
    entriesAreLoading_ = loading;
    if (loading) {
        setEditing(false, true);
        if (indicatorView_) indicatorView_->startAnimating();
    } else if (indicatorView_) {
        indicatorView_->stopAnimating();
    }
    updateEditButton();
    updateMessage();
}

void TintoraViewController::setIndexImage(std::shared_ptr<UIImage> image) {
    // Before the view loads there is nowhere to put the image and it is dropped; viewDidAppear
    // sets it again.
    if (indexTopView_) indexTopView_->setImage(std::move(image));
}

void TintoraViewController::dataSourceChanged() {
    UIChooserViewController::dataSourceChanged();
    setIndexImage(library() ? library()->indexImageOfSize(320, kIndexStripHeight) : nullptr);
}

// Four cells share a row with three gaps. At a width of 320 this leaves 320 - 12 - 14 = 294, a
// quarter of which is 73.5, floored to 73; the height is then about 96.1. Rounding down makes sure
// that the row fits: 4 * 73 + 12 + 14 = 318.
void TintoraViewController::updateCellInfo() {
    float width = 320;
    if (isViewLoaded() && view()->frame().size.width > 0) width = view()->frame().size.width;
    const float itemWidth = std::floor((width - 3 * layout_->minimumInteritemSpacing - layout_->sectionInset.left -
                                        layout_->sectionInset.right) *
                                       0.25f);
    const CGSize size{itemWidth, float(double(itemWidth) * 1.3166666)};
    // An unchanged size leaves the layout valid, so the repeated calls while the view appears cost
    // no new layout.
    if (size == layout_->itemSize) return;
    layout_->itemSize = size;
    if (collectionView_) layout_->invalidateLayout();
}

// Needs a loaded view, which updateMessage checks. The text is measured for a width of 280 and
// centred: in bounds of 320 by 400, a text of 260 by 50 gets its origin at (30, 175).
void TintoraViewController::showMessage(const char* text) {
    infoLabel_->setNumberOfLines(10);
    infoLabel_->setText(text);
    const CGSize fitted = infoLabel_->sizeThatFits({280, 100000});
    const CGRect bounds = view()->bounds();
    infoLabel_->setFrame(CGRectMake((bounds.size.width - fitted.width) / 2, (bounds.size.height - fitted.height) / 2,
                                    fitted.width, fitted.height));
    UIView::animateWithDuration(kMessageFade, [label = infoLabel_] { label->setAlpha(1); });
}

// A missing device outranks an empty list, and an empty list that is still loading shows no text.
// When the label fades out its text is kept, so the old words stay readable during the fade.
void TintoraViewController::updateMessage() {
    if (!isViewLoaded() || !infoLabel_) return;
    if (!device_) return showMessage(kTintoraNoDeviceMessage);
    if (records_.empty() && !entriesAreLoading_) return showMessage(kTintoraNoRecordsMessage);
    UIView::animateWithDuration(kMessageFade, [label = infoLabel_] { label->setAlpha(0); });
}

const std::shared_ptr<UIBarButtonItem>& TintoraViewController::editButtonItem() {
    const auto& item = UIChooserViewController::editButtonItem();
    // The enabled state is worked out on each call, so updateEditButton need only call this and
    // ignore the result.
    item->setEnabled(!records_.empty() && !entriesAreLoading_ && device_);
    return item;
}

void TintoraViewController::updateEditButton() {
    // During construction no shared pointer owns the controller yet, so the weak pointer is
    // expired and the item is left alone.
    if (!weak_from_this().expired()) editButtonItem();
}

void TintoraViewController::leaveEditModeIfEmpty() {
    if (records_.empty()) setEditing(false, true);
}

void TintoraViewController::viewDidLoad() {
    UIChooserViewController::viewDidLoad();
    const CGRect v = view()->bounds();
    const float w = v.size.width, h = v.size.height;

    collectionView_ = std::make_shared<GRCollectionView>(CGRectMake(v.origin.x, v.origin.y, w, h - kIndexStripHeight), layout_);
    collectionView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    collectionView_->setDelegate(std::static_pointer_cast<GRCollectionViewDelegate>(self()));
    collectionView_->setDataSource(std::static_pointer_cast<GRCollectionViewDataSource>(self()));
    collectionView_->setBackgroundView(nullptr);
    collectionView_->setBackgroundColor(UIColor::colorWithPatternImage(UIImage::imageNamed("palettesBackground.png")));
    // cellForItemAtIndexPath dequeues under the same identifier and expects this class back.
    collectionView_->registerClassForCellWithReuseIdentifier(GRViewClass::of<MVDeviceColorCell>("MVDeviceColorCell"),
                                                             kCellIdentifier);
    collectionView_->setAlwaysBounceVertical(true);
    collectionView_->setAllowsSelection(false);
    collectionView_->setAllowsMultipleSelection(false);
    collectionView_->setCanCancelContentTouches(false);
    view()->addSubview(collectionView_);

    indexTopView_ = std::make_shared<UIImageView>(CGRectMake(0, h - kIndexStripHeight, w, kIndexStripHeight));
    indexTopView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    view()->addSubview(indexTopView_);

    botShadowView_ = std::make_shared<UIImageView>(UIImage::imageNamed("BotShadow.png"));
    // The 18 is the shadow's height of 11 plus the strip's 7. With a view height of 400 the grid
    // ends at 393, the shadow covers 382 to 393 and the strip 393 to 400.
    botShadowView_->setFrame(CGRectMake(0, h - 18, w, kShadowHeight));
    botShadowView_->setContentMode(UIViewContentMode::ScaleToFill);
    botShadowView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    view()->addSubview(botShadowView_);

    topShadowView_ = std::make_shared<UIImageView>(UIImage::imageNamed("TopShadow.png"));
    topShadowView_->setFrame(CGRectMake(0, 0, w, kShadowHeight));
    topShadowView_->setContentMode(UIViewContentMode::ScaleToFill);
    topShadowView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleBottomMargin);
    view()->addSubview(topShadowView_);

    indicatorView_ = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
    indicatorView_->setHidesWhenStopped(true);
    indicatorView_->sizeToFit();
    // A load begun before the view existed found no indicator to start, so that is made up for
    // here.
    if (entriesAreLoading_) indicatorView_->startAnimating();
    view()->addSubview(indicatorView_);

    infoLabel_ = std::make_shared<UILabel>();
    infoLabel_->setTextColor(UIColor::lightGrayColor());
    infoLabel_->setBackgroundColor(UIColor::clearColor());
    infoLabel_->setShadowColor(UIColor::blackColor());
    infoLabel_->setShadowOffset({0, 1});
    infoLabel_->setFont(UIFont::boldSystemFontOfSize(14));
    infoLabel_->setTextAlignment(UITextAlignment::Center);
    infoLabel_->setAlpha(0);
    infoLabel_->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                    UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    view()->addSubview(infoLabel_);
    // Earlier calls returned for want of a label, so the message is settled once it is in place.
    updateMessage();
}

void TintoraViewController::viewDidLayoutSubviews() {
    UIChooserViewController::viewDidLayoutSubviews();
    // A layout pass can come before viewDidLoad has made the indicator. It gets no resizing mask
    // there, so each pass centres it again.
    if (!indicatorView_) return;
    const CGRect b = view()->bounds();
    indicatorView_->setCenter({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
}

void TintoraViewController::viewWillAppear(bool animated) {
    UIChooserViewController::viewWillAppear(animated);
    if (isViewLoaded()) updateCellInfo();
    updateMessage();
}

void TintoraViewController::viewDidAppear(bool animated) {
    UIChooserViewController::viewDidAppear(animated);
    // The width may have changed since viewWillAppear, so the cell size is checked again.
    updateCellInfo();
    setIndexImage(library() ? library()->indexImageOfSize(320, kIndexStripHeight) : nullptr);
    // An empty list is asked for again on each appearance; without a device reloadEntries returns
    // at once.
    if (!entriesAreLoading_ && records_.empty()) reloadEntries();
    updateMessage();
}

void TintoraViewController::viewWillDisappear(bool animated) {
    UIChooserViewController::viewWillDisappear(animated);
    setEditing(false, false);
}

void TintoraViewController::setEditing(bool editing, bool animated) {
    // The base call comes first so that isEditing() below gives the new state. Only visible cells
    // are told here; the others learn it in cellForItemAtIndexPath.
    UIChooserViewController::setEditing(editing, animated);
    updateEditButton();
    updateMessage();
    if (!collectionView_) return;
    for (const auto& cell : collectionView_->visibleCells())
        if (auto deviceCell = std::dynamic_pointer_cast<MVDeviceColorCell>(cell)) deviceCell->setEditing(isEditing());
}

std::shared_ptr<GRCollectionViewCell> TintoraViewController::cellForItemAtIndexPath(GRCollectionView& view, IndexPath path) {
    auto cell = std::dynamic_pointer_cast<MVDeviceColorCell>(view.dequeueReusableCellWithReuseIdentifier(kCellIdentifier, path));
    if (!cell) return nullptr;
    cell->setTintoraController(self());
    // A reused cell may still carry another record and edit state, so both are set each time. at()
    // throws if the grid asks for an item beyond the list.
    cell->setDeviceColor(records_.at(size_t(path.item)));
    cell->setEditing(isEditing());
    return cell;
}

void TintoraViewController::deleteButtonPressed(const MVDeviceColorPtr& record) {
    auto alert = std::make_shared<UIAlertView>(
        "Delete Measurement",
        "Deleting this measurement will also remove it from your Tintora. This action cannot be undone. Are you sure "
        "you want to continue?",
        std::weak_ptr<UIAlertViewDelegate>{}, "Cancel", std::vector<std::string>{"Delete"});
    // The block holds the controller weakly but the record strongly. While the record lives its
    // address cannot pass to another one, so the comparison by pointer in deleteRecord stays
    // reliable.
    std::weak_ptr<TintoraViewController> weak = self();
    showWithCompletion(alert, [weak, record](int buttonIndex) {
        if (buttonIndex != kDeleteButtonIndex) return;
        if (auto controller = weak.lock()) controller->deleteRecord(record);
    });
}

void TintoraViewController::deleteRecord(const MVDeviceColorPtr& record) {
    // Where the record is now: a measurement or a reload while the question was up moves it, and
    // a record that is gone must not cost another entry on the device.
    const auto at = std::find(records_.begin(), records_.end(), record);
    if (at == records_.end() || !device_) return;
    std::weak_ptr<TintoraViewController> weak = self();
    // The row serves as the device's index: a record found in row 2 deletes entry 2. The
    // completion changes the list and the grid directly, so it must arrive on the main thread.
    device_->deleteEntryAtIndex(unsigned(at - records_.begin()), [weak, record](const std::optional<Error>& error) {
        auto controller = weak.lock();
        if (!controller) return;
        if (!error) {
            auto& records = controller->records_;
            // The row is looked up again because the list may have changed while the device
            // worked. After a reload the rows are new objects, so the old pointer is not found and
            // nothing more is removed.
            const auto still = std::find(records.begin(), records.end(), record);
            if (still != records.end()) controller->removeRecordAt(size_t(still - records.begin()));
        }
        controller->updateEditButton();
        controller->leaveEditModeIfEmpty();
        controller->updateMessage();
    });
}

void TintoraViewController::removeRecordAt(size_t index) {
    // index must be below records_.size(). The record leaves the list first, so the count the grid
    // reads already matches the deletion.
    records_.erase(records_.begin() + long(index));
    if (isViewLoaded()) collectionView_->deleteItemsAtIndexPaths({IndexPath::indexPathForItem(int64_t(index), 0)});
}

void TintoraViewController::tintoraDeviceDidBeginMeasurement(MVTintoraDevice&) {
    tintoraLog("tintoraDeviceDidBeginMeasurement");
}

// Only logs: the measurement reaches the list through the handler installed in setDevice, and
// adding it here as well would show it twice.
void TintoraViewController::tintoraDeviceDidTakeMeasurement(MVTintoraDevice&, const TintoraEntryPtr&,
                                                            const std::optional<Error>&) {
    tintoraLog("tintoraDevice:didTakeMeasurement:");
}

void TintoraViewController::tintoraDeviceDidDeleteAllEntries(MVTintoraDevice&) {
    // A running load replaces the whole list when it ends, so the report is passed over.
    if (entriesAreLoading_) return;
    records_.clear();
    if (isViewLoaded()) collectionView_->reloadData();
    updateEditButton();
    setEditing(false, true);
    updateMessage();
}

void TintoraViewController::tintoraDeviceDidDeleteEntryAtIndex(MVTintoraDevice&, unsigned index) {
    if (entriesAreLoading_) return;
    // The reload brings the list up to date whatever the report says; the row goes at once.
    reloadEntries();
    // The cast narrows NSNotFound to the width of index so that the two can match. Such an index
    // names no single row, so the whole list is cleared.
    if (index == unsigned(NSNotFound)) {
        records_.clear();
        if (isViewLoaded()) collectionView_->reloadData();
        reloadEntries();
    } else if (index < records_.size()) {
        // An index past the end removes no row here and is left to the reload.
        removeRecordAt(index);
    }
    updateEditButton();
    leaveEditModeIfEmpty();
    updateMessage();
}

}  // namespace mv
