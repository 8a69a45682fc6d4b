/*
 * Shows a palette as a board of movable cards, one per colour, and keeps their placement in the
 * palette's layout file. viewDidLoad reads the file, builds the cards and stores them in cells_ in
 * palette order. After that, each change the board reports makes boothViewItemsDidChange write the
 * records of all cards in that same order. A background chosen in the picker goes to the library
 * and the user defaults, and the board then takes its image from the library.
 */
#include "workspace/LayoutViewController.h"

#include "browsing/MVColorView.h"
#include "devicelink/MVServer.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/Toolbar.h"
#include "shell/RandomGenerator.h"
#include "workspace/LayoutFile.h"

namespace mv {

namespace {

constexpr float kToolbarHeight = 44;
const char* const kBackgroundImagePathKey = "backgroundImagePath";

}  // namespace

LayoutViewController::LayoutViewController(std::shared_ptr<CLUserLibrary> library) : library_(std::move(library)) {
    setTitle("Layout");
    setWantsFullScreenLayout(true);
}

LayoutViewController::~LayoutViewController() = default;

// The mv:: is needed: inside the class the plain name finds this method, which would call itself
// without end.
std::filesystem::path LayoutViewController::userLayoutFolder() { return mv::userLayoutFolder(); }

// Without a library the path is empty, which the layout file functions treat as nothing to read or
// write.
std::filesystem::path LayoutViewController::layoutFilePath() const {
    return library_ ? layoutFilePathForPalette(library_->uuid()) : std::filesystem::path();
}

void LayoutViewController::loadView() {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    boothView_ = std::make_shared<BoothView>(root->bounds());
    boothView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Gathering keeps the cards clear of the toolbar over the board.
    boothView_->setContentInset({0, 0, kToolbarHeight, 0});
    root->addSubview(boothView_);
    // Added after the board, so it lies on top of it. On the 480 point root it starts at 436,
    // while the board runs on underneath to the full height.
    toolbar_ = std::make_shared<UIToolbar>(
        CGRectMake(0, root->bounds().size.height - kToolbarHeight, root->bounds().size.width, kToolbarHeight));
    toolbar_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(toolbar_);
    setView(root);
}

void LayoutViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    auto me = self<UIViewController>();
    // Binds a button to a member function, so each button below needs just its action name and its
    // method.
    auto action = [&](const char* name, void (LayoutViewController::*method)()) {
        return UITargetAction(me, name, [this, method](UIResponder*, UIEvent*) { (this->*method)(); });
    };
    navigationItem()->setRightBarButtonItem(
        std::make_shared<UIBarButtonItem>("Done", UIBarButtonItemStyle::Bordered, action("_done:", &LayoutViewController::done)));
    setToolbarItems({
        std::make_shared<UIBarButtonItem>(UIImage::imageNamed("GatherIcon.png"), UIBarButtonItemStyle::Plain,
                                          action("gatherItems:", &LayoutViewController::gatherItems)),
        std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::FlexibleSpace),
        std::make_shared<UIBarButtonItem>(UIImage::imageNamed("ChooseBackgroundImage.png"), UIBarButtonItemStyle::Plain,
                                          action("changeBackground:", &LayoutViewController::changeBackground)),
    });
    // The toolbar is this view's own, so the items set on the controller have to be handed to it
    // as well.
    toolbar_->setItems(toolbarItems());
    boothView_->setBoothViewDelegate(self<BoothViewDelegate>());

    auto records = readLayoutFile(layoutFilePath());
    // The delegate is already set, so a change reported during the loop would reach
    // boothViewItemsDidChange. A card joins cells_ after addItem, so a write while the third card
    // is being added would hold two records and lose the rest of the file.
    ignoreBoothViewItemsChanged_ = true;
    const CLColorList colours = library_ ? library_->colors() : CLColorList{};
    for (size_t i = 0; i < colours.size(); ++i) {
        // A colour with no record, or a null one, gets a new card. With 3 records and 5 colours,
        // colours 3 and 4 are placed afresh; records beyond the last colour are ignored.
        BoothViewCellLayoutInfoRef record = records && records->size() > i ? (*records)[i] : nullptr;
        BoothViewCellRef cell = chipCellWithLayoutInfo(record);
        if (auto chip = dynamic_cast<VeltoraChipView*>(cell->viewWithTag(kChipTag))) chip->setColor(colours[i]);
        // An empty colour slot still gets a card, just an invisible one, so that cells_ and the
        // saved records stay in step with the palette's positions.
        cell->setAlpha(colours[i] ? 1 : 0);
        cell->setRepresentedObject(colours[i]);
        boothView_->addItem(cell, BoothViewAnimationType::DropIn, float(double(RandomGenerator::randomFloat()) * 0.4));
        cells_.push_back(cell);
    }
    ignoreBoothViewItemsChanged_ = false;
}

void LayoutViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    UIApplication& app = UIApplication::sharedApplication();
    // Read before the style is changed below, since viewWillDisappear puts this value back.
    previousStatusBarStyle_ = app.statusBarStyle();
    app.setStatusBarStyle(UIStatusBarStyle::BlackTranslucent, animated);
    if (UINavigationController* nav = navigationController()) nav->navigationBar()->setBarStyle(UIBarStyle::BlackTranslucent);
    toolbar_->setBarStyle(UIBarStyle::BlackTranslucent);
    // Asked of the library at each appearance, so the board follows a background changed in the
    // meantime.
    boothView_->setBackgroundImage(library_ ? library_->backgroundImage() : nullptr);
    toolbar_->setHidden(false);
}

void LayoutViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    UIApplication::sharedApplication().setStatusBarStyle(previousStatusBarStyle_, animated);
}

// Nothing is saved here, because the layout file is written at each reported change.
void LayoutViewController::done() {
    UIApplication::sharedApplication().setStatusBarStyle(UIStatusBarStyle::BlackOpaque, true);
    if (auto server = MVServer::mainServer()) server->run();
    dismissModalViewControllerAnimated(true);
}

void LayoutViewController::gatherItems() { boothView_->gatherItems(true); }

void LayoutViewController::changeBackground() {
    auto picker = CustomImagePickerController::create();
    picker->setPickerDelegate(self<CustomImagePickerControllerDelegate>());
    presentModalViewController(picker, true);
}

void LayoutViewController::togglePins() { boothView_->setShowsPins(!boothView_->showsPins()); }

void LayoutViewController::toggleRotated() { boothView_->setShowsRotated(!boothView_->showsRotated()); }

void LayoutViewController::addChip(BoothViewCell& cell) {
    auto chip = std::make_shared<VeltoraChipView>(cell.bounds());
    // viewDidLoad finds the chip again by this tag when it sets the colour.
    chip->setTag(kChipTag);
    chip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    cell.addSubview(chip);
    // The chip fits the card's own size, so the card keeps it (and its transform stays exact).
}

// A record restores the card's saved placement; without one the board proposes a place. The board
// must therefore exist before this is called.
BoothViewCellRef LayoutViewController::chipCellWithLayoutInfo(const BoothViewCellLayoutInfoRef& info) {
    auto cell = info ? std::make_shared<BoothViewCell>(info) : std::make_shared<BoothViewCell>(boothView_->bestRectForNewItem());
    addChip(*cell);
    return cell;
}

// Just the size of the board's proposal is used. For a 100 by 60 card centred on (160, 200) the
// origin becomes (110, 170).
BoothViewCellRef LayoutViewController::chipCellWithCenterPoint(CGPoint centre) {
    CGRect place = boothView_->bestRectForNewItem();
    place.origin = CGPointMake(centre.x - place.size.width / 2, centre.y - place.size.height / 2);
    auto cell = std::make_shared<BoothViewCell>(place);
    addChip(*cell);
    return cell;
}

// Rewrites the whole file from cells_, not just the card that changed, so record i stays with
// colour i however the cards are moved. A failed write is logged by writeLayoutFile and leaves the
// previous file in place.
void LayoutViewController::boothViewItemsDidChange(BoothView&) {
    if (ignoreBoothViewItemsChanged_) return;
    std::vector<BoothViewCellLayoutInfoRef> records;
    for (const auto& cell : cells_) records.push_back(cell->layoutInfo());
    writeLayoutFile(layoutFilePath(), records);
}

void LayoutViewController::customImagePickerDidPickImageAtPath(CustomImagePickerController&,
                                                               const std::filesystem::path& path) {
    // The file name alone is stored, without its folder: "backgrounds/a.png" is kept as "a.png".
    const std::string name = path.filename().string();
    library_->setBackgroundImagePath(name);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(Value(name), kBackgroundImagePathKey);
    defaults.synchronize();
    // Has to follow setBackgroundImagePath, because the image comes from the library and not from
    // the picker.
    boothView_->setBackgroundImage(library_->backgroundImage());
    dismissModalViewControllerAnimated(true);
}

void LayoutViewController::customImagePickerDidCancel(CustomImagePickerController&) { dismissModalViewControllerAnimated(true); }

}  // namespace mv
