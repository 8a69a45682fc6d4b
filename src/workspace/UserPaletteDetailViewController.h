#pragma once
// "Palette Details": a palette's name and the place where it was made. The user renames the
// palette, records the current place (a location fix, then its address), opens the place on a web
// map, edits the palette's tags and voice memo, and opens any of its colours.
#include "browsing/CLColorListView.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/location/Geocoder.h"
#include "platform/location/LocationManager.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/scroll/TableView.h"
#include "workspace/TextTagListController.h"
#include "workspace/UISingleLineTextFieldEditor.h"

#include <memory>
#include <optional>
#include <string>

namespace mv {

class CLColorView;

class UserPaletteDetailViewController : public UIViewController,
                                        public UITableViewDataSource,
                                        public UITableViewDelegate,
                                        public CLColorListViewDelegate,
                                        public TextTagListControllerDataSource,
                                        public UISingleLineTextFieldEditorDelegate,
                                        public CLLocationManagerDelegate {
public:
    // A fix this accurate (metres, strictly less) is taken at once; a less accurate one waits for
    // a better one this many seconds.
    static constexpr double kDesiredAccuracy = 50;
    static constexpr double kSettleDelay = 5;
    // The map page's server: $MYVELTORA_MAP_URL, else the user default "MVMapServer", else the
    // maker's map service.
    static constexpr const char* kMapServerDefaultsKey = "MVMapServer";

    explicit UserPaletteDetailViewController(CLUserLibrary::Ref library);
    ~UserPaletteDetailViewController() override;

    const CLUserLibrary::Ref& library() const { return library_; }
    bool isSearchingForLocation() const { return isSearchingForLocation_; }
    const std::optional<CLLocation>& lastLocation() const { return lastLocation_; }
    // Valid once the view is loaded.
    const std::shared_ptr<UITableView>& tableView() const { return tableView_; }
    const std::shared_ptr<CLColorListView>& colorListView() const { return colorListView_; }
    const std::shared_ptr<UIButton>& tagsButton() const { return tagsButton_; }
    // The tags screen while it is shown.
    const std::shared_ptr<TextTagListController>& tagsController() const { return tagsController_; }
    // The web map's search page for the palette's stored place.
    std::string mapURL() const;

    void showTagsAction();
    void dismissTags();
    void setGPSLocationAction();
    void done();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The table.
    int64_t numberOfSectionsInTableView(UITableView&) override { return 2; }
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    std::string titleForHeaderInSection(UITableView&, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView&, IndexPath indexPath) override;
    std::optional<float> heightForRowAtIndexPath(UITableView&, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UITableView&, IndexPath indexPath) override;

    // The colour strip.
    size_t numberOfColorsInColorListView(CLColorListView&) override;
    CLColorRef colorListViewColorAtIndex(CLColorListView&, size_t index) override;
    void colorListViewWillDisplayColor(CLColorListView&, const CLColorRef&, size_t index, CLColorView& chip) override;

    // The tags screen's data.
    size_t numberOfTagsInTextTagListController(TextTagListController*) override;
    std::string textTagListControllerTagAtIndex(TextTagListController*, size_t index) override;
    void textTagListControllerDidAddTag(TextTagListController*, const std::string& tag) override;
    void textTagListControllerDidRemoveTag(TextTagListController*, const std::string& tag) override;
    std::shared_ptr<CLVoiceMemo> textTagListControllerVoiceMemoForSelection(TextTagListController*) override;
    void textTagListControllerDidFinishRecordingVoiceMemo(TextTagListController*) override {}

    void textFieldEditorDidFinishEditing(UISingleLineTextFieldEditor& editor) override;

    void locationManagerDidUpdateToLocation(CLLocationManager&, const CLLocation& newLocation,
                                            const std::optional<CLLocation>& oldLocation) override;
    void locationManagerDidFailWithError(CLLocationManager&, const Error& error) override;

private:
    void rename();
    void colorViewTapped(CLColorView& chip);
    void fireLocationTimer();
    void doLocator();
    void releaseLocationManager();
    void setIsSearchingForLocation(bool searching);
    void showAlert(const std::string& title, const std::string& message);
    std::shared_ptr<UserPaletteDetailViewController> self();

    CLUserLibrary::Ref library_;
    std::unique_ptr<CLLocationManager> locationManager_;
    std::unique_ptr<CLGeocoder> reverseGeocoder_;
    bool isSearchingForLocation_ = false;
    std::optional<CLLocation> lastLocation_;
    std::shared_ptr<UITableView> tableView_;
    std::shared_ptr<CLColorListView> colorListView_;
    std::shared_ptr<UIButton> tagsButton_;
    std::shared_ptr<TextTagListController> tagsController_;
};

}  // namespace mv
