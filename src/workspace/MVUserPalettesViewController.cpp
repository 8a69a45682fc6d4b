/*
 * Runs a horizontally paged strip of user palettes, one page of colour chips per palette, with
 * dots below it and a side pane for the details of a tapped colour. The page's index ties
 * everything together: it is set as the tag of the page's list, and chip counts, colours, drops
 * and removals reach their palette through that tag. The page control holds the current page; both
 * a swipe and a tap on the dots bring it up to date, store it in the user defaults and post a
 * notification with the palette's UUID. Edits go straight to the palette, and the indicator of the
 * side pane follows on a later turn of the run loop.
 */
#include "workspace/MVUserPalettesViewController.h"

#include "browsing/MVColorDetailViewController.h"
#include "browsing/UIViewControllerInsert.h"
#include "colormodel/ColorPasteboard.h"
#include "colormodel/profile/CLProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Pasteboard.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationController.h"
#include "workspace/EmptyPaletteView.h"

#include <algorithm>

namespace mv {

namespace {

constexpr CGRect kStripFrame{{0, 0}, {320, 97}};
// Used twice, and the two uses must agree: as the limit given to each list in makePage, and as the
// check in colorListViewAcceptDrop.
constexpr size_t kMaximumColors = 5;
constexpr double kIndicatorDuration = 0.2;
constexpr double kShadowFadeDuration = 0.4;

}  // namespace

MVUserPalettesViewController::MVUserPalettesViewController() = default;

// The observers from viewDidLoad and the delayed call from scheduleIndicatorUpdate are both
// registered under this object, so both are withdrawn here. The raw pointer is used because
// shared_from_this no longer works during destruction.
MVUserPalettesViewController::~MVUserPalettesViewController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    RunLoop::main().cancelPreviousPerformRequests(this);
}

// The strip's parts, as its interface file lays them out.

void MVUserPalettesViewController::loadView() {
    auto root = std::make_shared<UIView>(kStripFrame);
    root->setOpaque(false);
    root->setBackgroundColor(nullptr);
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);

    // The pager goes in first and the dots and shadows after it, so they are drawn over the pages.
    scrollView_ = std::make_shared<UIPagingScrollView>(kStripFrame);
    scrollView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(scrollView_);

    // The dots sit in the pages' bottom margin, under the chips.
    pageControl_ = std::make_shared<UIPageControl>(CGRectMake(0, 86, 320, 11));
    // The frame ends at 86 + 11 = 97, the strip's full height. The flexible top margin keeps the
    // dots at the bottom edge when the strip is resized.
    pageControl_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    pageControl_->setNumberOfPages(int(kNumberOfUserPalettes));
    std::weak_ptr<UIResponder> weak = weak_from_this();
    // Handlers hold the controller weakly and lock it when they fire, so a late event on a
    // destroyed controller does nothing. The controller must already be owned by a shared_ptr when
    // its view is loaded, since shared_from_this throws otherwise.
    auto self = [weak] { return std::static_pointer_cast<MVUserPalettesViewController>(weak.lock()); };
    pageControl_->addTarget(shared_from_this(), "pageControlValueChanged:", [self](UIResponder*, UIEvent*) {
        if (auto strip = self()) strip->pageControlValueChanged();
    }, UIControlEventValueChanged);
    root->addSubview(pageControl_);

    shadowTopImageView_ = std::make_shared<UIImageView>(UIImage::imageNamed("TopShadow.png"));
    shadowTopImageView_->setFrame(CGRectMake(0, 0, 320, 10));
    shadowBotImageView_ = std::make_shared<UIImageView>(UIImage::imageNamed("BotShadow.png"));
    shadowBotImageView_->setFrame(CGRectMake(0, 86, 320, 11));
    shadowBotImageView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    shadowTopImageView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    for (auto& shadow : {shadowTopImageView_, shadowBotImageView_}) {
        // The shadows overlap the pages and the dots, so they must let touches through to them.
        shadow->setUserInteractionEnabled(false);
        root->addSubview(shadow);
    }

    // This toolbar is not added to the view. It keeps the items, which viewDidLoad and
    // viewWillAppear hand to the controller as its toolbar items.
    internaltoolbar_ = std::make_shared<UIToolbar>();
    internaltoolbar_->setItems({
        std::make_shared<UIBarButtonItem>("Settings", UIBarButtonItemStyle::Bordered,
                                          UITargetAction(shared_from_this(), "showSettings:",
                                                         [self](UIResponder*, UIEvent*) {
                                                             if (auto strip = self()) strip->showSettings();
                                                         })),
        std::make_shared<UIBarButtonItem>(UIBarButtonSystemItem::FlexibleSpace),
        std::make_shared<UIBarButtonItem>("Actions", UIBarButtonItemStyle::Bordered,
                                          UITargetAction(shared_from_this(), "processAction:",
                                                         [self](UIResponder*, UIEvent*) {
                                                             if (auto strip = self()) strip->processAction();
                                                         })),
    });
    setView(root);
}

namespace {

// What the list build found, in words: one alert, titled by what it is about.
std::pair<std::string, std::string> paletteLoadWords(const CLUserLibrary::LoadNotice& notice) {
    using Order = CLUserLibrary::LoadNotice::Order;
    // Begins with a space so that it can be joined directly after a noun in the sentences below.
    const std::string folder = " in the palette folder (" + CLUserLibrary::userPalettesFolder().string() + ")";
    // Where the file is: set aside, or left as it was when it could not be moved.
    const auto kept = [&](const CLUserLibrary::LoadNotice::KeptFile& file, const std::string& untilNextStart) {
        // An empty notMoved means the file was set aside, and name is what it is called now.
        // Otherwise notMoved holds the reason for the failure, and untilNextStart must be a clause
        // that reads on to "until the next start".
        if (file.notMoved.empty()) return "Its file is kept" + folder + " as \"" + file.name + "\".";
        return "Its file could not be set aside (" + file.notMoved + "); it stays as it was" + folder + " as \"" +
               file.name + "\", and " + untilNextStart + " until the next start.";
    };
    // Each finding adds one title and one paragraph. The order of the tests is the order of the
    // paragraphs: the whole folder first, then single files, then the palettes' order, then
    // palettes left out of the strip.
    std::vector<std::pair<std::string, std::string>> said;
    if (!notice.unreadable.empty())
        said.emplace_back("The Palettes Could Not Be Read",
                          "Your palettes could not be read" + folder + ": the disk answered \"" + notice.unreadable +
                              "\". Their files are left as they are, and nothing is saved in the folder until the "
                              "program starts again: the palettes shown are empty, and a change to them is not saved. "
                              "Quit and start the program again once the disk can be read.");
    for (const auto& [file, why, palette] : notice.unread)
        said.emplace_back("A Palette Could Not Be Read",
                          "The palette file \"" + file + "\"" + folder + " could not be read: the disk answered \"" + why +
                              "\". It is left as it is and read again at the next start. Until then an empty palette "
                              "holds its place in the strip, and a change to that palette is not saved.");
    for (const auto& [file, why, palette] : notice.unreadPhotos)
        said.emplace_back("A Photo Could Not Be Read",
                          "The photo \"" + file + "\" of the palette \"" + palette + "\", in the folder (" +
                              CLUserLibrary::extractionImageFolder().string() + "), could not be read (" + why +
                              "). The palette keeps it, and it is read again at the next start.");
    for (const auto& file : notice.missing)
        said.emplace_back("A Palette File Is Missing",
                          "The palette file \"" + file + "\" was missing" + folder +
                              ". An empty palette takes its place in the strip; the other palettes keep theirs.");
    for (const auto& file : notice.damaged)
        said.emplace_back("A Palette Could Not Be Read", kept(file, "the palette is left out of the strip") +
                                                              " The other palettes are as they were saved.");
    if (notice.order == Order::IndexDamaged)
        said.emplace_back("The Palette Order Was Lost",
                          "The file of the palettes' order, \"UserPalettes.idx\", could not be read. " +
                              kept(notice.index, "the palettes' order is not saved") +
                              " The palettes keep the order still legible in it, and the others follow in the order "
                              "of their files.");
    if (notice.order == Order::IndexMissing)
        said.emplace_back("The Palette Order Was Lost",
                          "The file of the palettes' order, \"UserPalettes.idx\", was missing or empty. The palettes "
                          "are shown in the order of their files.");
    for (const auto& [name, file, pastTenth] : notice.setAside)
        said.emplace_back("A Palette Was Set Aside",
                          "The strip already shows ten palettes, and the palette \"" + name + "\" " +
                              (pastTenth ? "comes after the tenth in their order. " : "is not in their order. ") +
                              kept(file, "it is not shown"));
    std::string message;
    // Paragraphs are separated by a blank line, with none before the first.
    for (const auto& [title, words] : said) message += (message.empty() ? "" : "\n\n") + words;
    // A single finding keeps its own title. With more, the separate titles are dropped for the
    // general one: two damaged files give two paragraphs under "The Palettes Are Not All as
    // Saved". An empty notice would also get that title, with no text, so the caller tests for it
    // first.
    return {said.size() == 1 ? said[0].first : "The Palettes Are Not All as Saved", message};
}

}  // namespace

void MVUserPalettesViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    // The items are set before the container updates its toolbar, so that the update finds them in
    // place.
    setToolbarItems(internaltoolbar_->items());
    if (auto container = insertNavigationController(*this)) container->updateToolbar();

    auto self = std::static_pointer_cast<MVUserPalettesViewController>(shared_from_this());
    // The delegate supplies the pages, so it has to be set before reloadData asks for them.
    scrollView_->setPagingDelegate(self);
    scrollView_->setHighlightsSelectedPage(false);
    scrollView_->setSupportsLargeTouchZone(false);
    scrollView_->setBackgroundColor(UIColor::colorWithPatternImage(UIImage::imageNamed("palettesBackground.png")));
    scrollView_->reloadData();
    // The page of the last run; a value from elsewhere that names no page is taken to the
    // nearest one. Nobody is told: nothing has changed for them.
    const int64_t stored = UserDefaults::standardUserDefaults().integerForKey(kCurrentPageDefaultsKey);
    // The clamp works on the 64-bit value, before the cast to int. A stored -3 gives page 0 and a
    // number past the end gives the last page; cast first, 4294967297 would turn into 1 and pass
    // as a real page.
    pageControl_->setCurrentPage(int(std::clamp<int64_t>(stored, 0, kNumberOfUserPalettes - 1)));
    // The page control is set before the pager. If the pager reports this selection back,
    // _updateCurrentPage finds both equal and neither stores the page nor posts a change.
    scrollView_->setSelectedPageIndex(unsigned(pageControl_->currentPage()));
    if (const auto notice = CLUserLibrary::takeLoadNotice(); !notice.empty()) {
        const auto [title, message] = paletteLoadWords(notice);
        showAlert(title, message, false);
    }

    std::weak_ptr<UIResponder> weak = weak_from_this();
    NotificationCenter::defaultCenter().addObserver(self, CLProfileDisplayProfileChangedNotification, nullptr,
                                                    [weak](const Notification&) {
        if (auto strip = std::static_pointer_cast<MVUserPalettesViewController>(weak.lock()))
            strip->calibratedDisplayProfileChanged();
    });
    NotificationCenter::defaultCenter().addObserver(self, kCLUserLibraryChangedElsewhereNotification, nullptr,
                                                    [weak](const Notification& note) {
        auto strip = std::static_pointer_cast<MVUserPalettesViewController>(weak.lock());
        // Reads a string from the notification; a key that is absent or holds something other than
        // a string gives an empty string.
        const auto text = [&](const char* key) {
            const auto found = note.userInfo.find(key);
            const std::string* value = found != note.userInfo.end() ? found->second.getString() : nullptr;
            return value != nullptr ? *value : std::string();
        };
        // The presence of the "palette" key tells the two cases apart: with it the note is about
        // that palette's file, without it about the file of the palettes' order.
        const bool order = !note.userInfo.contains("palette");
        if (strip)
            strip->showAlert(order ? "The Palette Order Was Changed Elsewhere" : "A Palette Was Changed Elsewhere",
                             "Another program changed the file of " +
                                 (order ? std::string("the palettes' order") : "the palette \"" + text("palette") + "\"") +
                                 " while this one had it open. Your version is saved; the other is kept beside it in "
                                 "the palette folder (" + CLUserLibrary::userPalettesFolder().string() + ") as \"" +
                                 text("keptAs") + "\".",
                             false);
    });
}

// Hands over the toolbar items again at each appearance, as viewDidLoad does only once per loaded
// view.
void MVUserPalettesViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    setToolbarItems(internaltoolbar_->items());
    if (auto container = insertNavigationController(*this)) container->updateToolbar();
}

// Takes over as the reveal controller's delegate at each appearance, which brings in the callbacks
// that place the indicator and fade the shadows.
void MVUserPalettesViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (auto* reveal = revealController())
        reveal->setDelegate(std::static_pointer_cast<MVUserPalettesViewController>(shared_from_this()));
}

// The namespace is spelled out because this member hides the free function of the same name.
UIRevealController* MVUserPalettesViewController::revealController() { return mv::revealController(*this); }

// Reloads only the pages in view. The others need nothing here, since a page is reloaded in
// pagingScrollViewWillDisplayView before it is shown.
void MVUserPalettesViewController::calibratedDisplayProfileChanged() {
    for (auto& page : scrollView_->visiblePages())
        if (auto list = std::dynamic_pointer_cast<CLColorListView>(page)) list->reloadData();
}

// The current palette.

CLUserLibrary::Ref MVUserPalettesViewController::userPalette() {
    const auto palettes = CLUserLibrary::userLibraries();
    // Before the view is loaded there is no page control, and the first palette counts as the
    // current one.
    const size_t page = pageControl_ ? size_t(pageControl_->currentPage()) : 0;
    return page < palettes.size() ? palettes[page] : nullptr;
}

// Goes by the pager's selection, while userPalette goes by the page control; _updateCurrentPage
// brings the two together after a swipe. Returns null before the view is loaded or when the pager
// has no view for the page.
std::shared_ptr<CLColorListView> MVUserPalettesViewController::currentColorListView() const {
    if (!scrollView_) return nullptr;
    UIView* page = scrollView_->viewForPageAtIndex(scrollView_->selectedPageIndex());
    return page ? std::dynamic_pointer_cast<CLColorListView>(page->sharedFromThis()) : nullptr;
}

// Posts the change notification even though the page is the same, so that observers also hear of
// new contents in the current palette.
void MVUserPalettesViewController::reloadCurrentColorListView() {
    if (auto list = currentColorListView()) list->reloadData();
    userLibraryChanged();
}

// Gives the lowest index when several palettes are empty, and kCLNotFound when each has a colour.
size_t MVUserPalettesViewController::firstEmptyUserPaletteIndex() const {
    const auto palettes = CLUserLibrary::userLibraries();
    for (size_t i = 0; i < palettes.size(); ++i)
        if (palettes[i]->userColors().empty()) return i;
    return kCLNotFound;
}

// Turns a page's tag back into its palette. A tag that is negative or past the last palette gives
// null, which the callers take as no colours or a refused edit.
CLUserLibrary::Ref MVUserPalettesViewController::paletteOfList(const CLColorListView& list) const {
    const auto palettes = CLUserLibrary::userLibraries();
    return list.tag() >= 0 && size_t(list.tag()) < palettes.size() ? palettes[size_t(list.tag())] : nullptr;
}

// Pages.

std::shared_ptr<CLColorListView> MVUserPalettesViewController::makePage() {
    auto list = std::make_shared<CLColorListView>(scrollView_->bounds());
    list->maxNumberOfColors = kMaximumColors;
    list->edgeInset = {10, 21, 10, 21};
    list->separatorWidth = 2;
    list->setOpaque(false);
    list->setBackgroundColor(nullptr);
    list->layer()->setShadowOpacity(0.4f);
    list->layer()->setShadowOffset(CGSizeZero);
    list->setBackgroundView(makeEmptyPaletteView(list->bounds()));
    return list;
}

std::shared_ptr<UIView> MVUserPalettesViewController::pagingScrollViewViewForPageAtIndex(UIPagingScrollView& pager,
                                                                                         unsigned index) {
    // A recycled page keeps the setup from makePage, so only its tag and delegate are set again.
    // Its chips may still be those of another palette until pagingScrollViewWillDisplayView
    // reloads it.
    auto list = std::dynamic_pointer_cast<CLColorListView>(pager.dequeueRecycledPage());
    if (!list) list = makePage();
    // From here on the list stands for this palette; a missing or stale tag would send its drops
    // and removals to the wrong one.
    list->setTag(int(index));
    list->setDelegate(std::static_pointer_cast<MVUserPalettesViewController>(shared_from_this()));
    return list;
}

void MVUserPalettesViewController::pagingScrollViewWillDisplayView(UIPagingScrollView&, UIView& page, unsigned) {
    if (auto* list = dynamic_cast<CLColorListView*>(&page)) list->reloadData();
}

void MVUserPalettesViewController::pagingScrollViewDidChangeSelection(UIPagingScrollView&) {
    _updateCurrentPage();
    updateIndicatorIfRevealed();
}

void MVUserPalettesViewController::pagingScrollViewDidStabilizeOnSelection(UIPagingScrollView&) { updateIndicatorIfRevealed(); }

void MVUserPalettesViewController::pagingScrollViewDidScroll(UIPagingScrollView&) { updateIndicatorIfRevealed(); }

void MVUserPalettesViewController::_updateCurrentPage() {
    const unsigned page = scrollView_->selectedPageIndex();
    // Returning when the page is unchanged keeps repeated reports of one selection from writing
    // the defaults and posting again.
    if (page >= kNumberOfUserPalettes || int(page) == pageControl_->currentPage()) return;
    pageControl_->setCurrentPage(int(page));
    _storePageValue();
    userLibraryChanged();
}

// The page control already holds the new page when this runs. When the pager reports that same
// page, _updateCurrentPage returns early, so storing and posting have to be done here.
void MVUserPalettesViewController::pageControlValueChanged() {
    scrollView_->setSelectedPageIndex(unsigned(pageControl_->currentPage()), true);
    _storePageValue();
    userLibraryChanged();
}

void MVUserPalettesViewController::_storePageValue() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setInteger(pageControl_->currentPage(), kCurrentPageDefaultsKey, ChangeBy::Program);
    defaults.synchronize();
}

// With no palette on the current page the notification still goes out, with an empty UUID.
void MVUserPalettesViewController::userLibraryChanged() {
    auto palette = userPalette();
    NotificationCenter::defaultCenter().postNotification(
        MVUserPalettesCurrentPaletteChangedNotification, nullptr,
        {{MVUserPalettesUserPaletteUUIDKey, Value(palette ? palette->uuid() : std::string())}});
}

// The chips of a page.

size_t MVUserPalettesViewController::numberOfColorsInColorListView(CLColorListView& list) {
    auto palette = paletteOfList(list);
    return palette ? palette->userColors().size() : 0;
}

CLColorRef MVUserPalettesViewController::colorListViewColorAtIndex(CLColorListView& list, size_t index) {
    auto palette = paletteOfList(list);
    return palette && index < palette->userColors().size() ? palette->colorAtIndex(index) : nullptr;
}

void MVUserPalettesViewController::colorListViewWillDisplayColor(CLColorListView&, const CLColorRef& color, size_t,
                                                                  CLColorView& chip) {
    // A chip whose colour is gone still holds its place, outlined.
    chip.layer()->setBorderWidth(color ? 0 : 1);
    chip.layer()->setBorderColor(color ? nullptr : UIColor::darkGrayColor()->CGColorRef());
    std::weak_ptr<UIResponder> weak = weak_from_this();
    // The handler captures no index. The chip's position is looked up at the tap, so it stays
    // right after colours have been moved or removed.
    chip.action = UITargetAction(shared_from_this(), "_touchUpInColorView:", [weak](UIResponder* sender, UIEvent*) {
        auto strip = std::static_pointer_cast<MVUserPalettesViewController>(weak.lock());
        if (auto* tapped = dynamic_cast<CLColorView*>(sender); strip && tapped) strip->_touchUpInColorView(*tapped);
    });
}

// Checks only that the drag carries a colour. Whether the palette has room is decided in
// colorListViewAcceptDrop, so a drop that passes here can still be refused.
bool MVUserPalettesViewController::colorListViewValidateDrop(CLColorListView&, UIDragging& drag, size_t, unsigned) {
    return drag.pasteboard() && containsVeltoraColor(*drag.pasteboard());
}

bool MVUserPalettesViewController::colorListViewAcceptDrop(CLColorListView& list, UIDragging& drag, size_t index,
                                                            unsigned dropType) {
    auto palette = paletteOfList(list);
    CLColorRef color = drag.pasteboard() ? veltoraColor(*drag.pasteboard()) : nullptr;
    if (!palette || !color) return false;
    auto entry = std::make_shared<CLUserColor>();
    entry->setColor(color);
    // The list shows what it is told: a drop the palette does not take is answered NO, and a
    // replacement never adds a sixth colour.
    const size_t count = palette->userColors().size();
    if (dropType == CLColorListViewDropTypeInsert) {
        // With five colours an insert is refused before the palette is touched.
        if (count >= kMaximumColors) return false;
        // An index past the end is brought back to it: 7 in a palette of three colours becomes 3.
        palette->insertUserColor(entry, std::min(index, count));
        // The count is read again to learn whether the palette took the colour; if it did not grow
        // by exactly one, the list must not show a new chip.
        if (palette->userColors().size() != count + 1) return false;
    } else {
        // The index may equal the count only while there is room. With three colours, index 3
        // passes and 4 is refused; with five, 4 passes and 5 is refused.
        if (index > count || (index == count && count >= kMaximumColors)) return false;
        palette->setUserColor(entry, index);
    }
    scheduleIndicatorUpdate();
    return true;
}

bool MVUserPalettesViewController::colorListViewReorderColor(CLColorListView& list, size_t from, size_t to) {
    auto palette = paletteOfList(list);
    if (!palette || from >= palette->userColors().size()) return false;
    palette->moveUserColorAtIndex(from, to);
    scheduleIndicatorUpdate();
    return true;
}

// The answer tells the list whether to follow, so an index that names no colour returns false and
// changes nothing.
bool MVUserPalettesViewController::colorListViewRemoveItem(CLColorListView& list, size_t index) {
    auto palette = paletteOfList(list);
    if (!palette || index >= palette->userColors().size()) return false;
    palette->removeUserColorAtIndex(index);
    scheduleIndicatorUpdate();
    return true;
}

void MVUserPalettesViewController::_touchUpInColorView(CLColorView& chip) {
    // The chip's own page: mid-swipe a chip of the neighbouring page can be tapped.
    auto* list = dynamic_cast<CLColorListView*>(chip.superview());
    auto palette = list ? paletteOfList(*list) : nullptr;
    if (!palette) return;
    const size_t index = list->indexOfColorView(&chip);
    const auto entries = palette->userColors();
    // Also ends the tap when the list gives an index that matches no entry of the palette.
    if (index >= entries.size()) return;
    showColorDetailsForUserColor(entries[index]);
}

// The side pane and its indicator.

void MVUserPalettesViewController::showColorDetailsForUserColor(const std::shared_ptr<CLUserColor>& entry) {
    auto* reveal = revealController();
    if (!reveal || !entry) return;
    // A colour detail screen already in the pane shows the entry, and the pane goes back to it.
    bool shown = false;
    if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(reveal->revealViewController())) {
        // A copy of the stack, so the pops inside the loop do not disturb the iterators. The walk
        // runs from the top screen down.
        const auto stack = navigation->viewControllers();
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if (auto* details = dynamic_cast<MVColorDetailViewController*>(it->get())) {
                details->setUserColor(entry);
                navigation->popToViewController(details, true);
                shown = true;
            }
    }
    if (!shown) {
        auto details = std::make_shared<MVColorDetailViewController>();
        details->setUserColor(entry);
        auto navigation = std::make_shared<UINavigationController>(details);
        navigation->navigationBar()->setTintColor(UIColor::colorWithWhite(0.5f, 1));
        reveal->setRevealViewController(navigation);
    }
    reveal->setViewIsRevealed(true, true);
    // Comes after the pane is opened, so the indicator update it sets off concerns a pane already
    // told to show.
    setSelectedUserColor(entry);
}

void MVUserPalettesViewController::setSelectedUserColor(std::shared_ptr<CLUserColor> entry) {
    // Compares the entry objects, not their colours: two entries with the same colour are still
    // different selections.
    if (entry == selectedUserColor_) return;
    selectedUserColor_ = std::move(entry);
    if (auto* reveal = revealController()) reveal->updateIndicatorView();
}

// Does nothing while the pane is closed, so scrolling and edits cost no indicator work then.
void MVUserPalettesViewController::updateindicator() {
    auto* reveal = revealController();
    if (reveal && reveal->viewIsRevealed()) reveal->updateIndicatorView();
}

void MVUserPalettesViewController::updateIndicatorIfRevealed() { updateindicator(); }

// The edit methods call this before they return, when the list has not yet had its answer. The
// zero delay moves the update to the run loop, after the list has had the chance to follow the
// edit.
void MVUserPalettesViewController::scheduleIndicatorUpdate() {
    std::weak_ptr<UIResponder> weak = weak_from_this();
    RunLoop::main().performAfterDelay(this, "updateindicator", [weak] {
        if (auto strip = std::static_pointer_cast<MVUserPalettesViewController>(weak.lock())) strip->updateindicator();
    }, 0);
}

// The image view is made at the first layout and kept; later layouts return at once, so the
// controller is given only one.
void MVUserPalettesViewController::revealControllerWillLayout(UIRevealController& controller) {
    if (indicatorView_) return;
    indicatorView_ = std::make_shared<UIImageView>(UIImage::imageNamed("Indicator.png"));
    indicatorView_->sizeToFit();
    controller.setIndicatorView(indicatorView_);
}

// Moves the indicator to the middle of the selected colour's chip, or fades it out when that
// colour is not in the current palette.
void MVUserPalettesViewController::revealControllerDidLayout(UIRevealController& controller) {
    auto indicator = controller.indicatorView();
    if (!indicator) return;
    // Only x is changed below; the height at which the controller placed the indicator is kept.
    CGPoint centre = indicator->center();
    size_t index = kCLNotFound;
    auto palette = userPalette();
    if (selectedUserColor_ && palette) index = palette->indexOfUserColor(selectedUserColor_);
    auto list = currentColorListView();
    if (index != kCLNotFound && list && indicator->superview()) {
        // The chip's frame is in the list's coordinates and the indicator's centre in its
        // superview's, hence the conversion. A converted chip from x 100 to 150 puts the centre at
        // 125.
        const CGRect chip = list->convertRectToView(list->frameForColorViewAtIndex(index), indicator->superview());
        centre.x = CGRectGetMidX(chip);
    } else {
        // An entry may have been found while its list or the indicator's superview is absent.
        // Clearing the index makes the alpha below 0, so the indicator does not show at an old
        // position.
        index = kCLNotFound;
    }
    UIView::animateWithDuration(kIndicatorDuration, 0, UIViewAnimationOptionAllowUserInteraction, [&] {
        indicator->setCenter(centre);
        indicator->setAlpha(index != kCLNotFound ? 1 : 0);
    }, nullptr);
}

void MVUserPalettesViewController::revealControllerWillRevealViewController(UIRevealController& controller, UIViewController*) {
    controller.updateIndicatorView();
    auto top = shadowTopImageView_, bottom = shadowBotImageView_;
    UIView::animateWithDuration(kShadowFadeDuration, [&] {
        top->setAlpha(0);
        bottom->setAlpha(0);
    });
}

// Reverses the fade of the reveal: the shadows return while the indicator goes. The selection is
// kept until the pane is fully hidden.
void MVUserPalettesViewController::revealControllerWillHideViewController(UIRevealController& controller, UIViewController*) {
    auto indicator = controller.indicatorView();
    auto top = shadowTopImageView_, bottom = shadowBotImageView_;
    UIView::animateWithDuration(kShadowFadeDuration, [&] {
        if (indicator) indicator->setAlpha(0);
        top->setAlpha(1);
        bottom->setAlpha(1);
    });
}

void MVUserPalettesViewController::revealControllerDidHideViewController(UIRevealController&, UIViewController* panel) {
    if (auto* navigation = dynamic_cast<UINavigationController*>(panel)) navigation->popToRootViewControllerAnimated(false);
    // Forgets the selection, so that tapping the same chip again counts as a new one. Otherwise
    // setSelectedUserColor would return early and leave the indicator without its update.
    selectedUserColor_.reset();
}

}  // namespace mv
