#pragma once
// One guide colour as a table: a header with its chip, name, number and guide; its Lab, sRGB and
// HTML values; its CMYK values from the current CMYK set; links to its harmonies, its cross
// references and, for a palette colour, its tags and voice memo; and a button that opens it full
// screen. Selecting a value row offers Copy, which puts the value as shown on the clipboard.
#include "browsing/CLColorView.h"
#include "browsing/TextTagListControllerDataSource.h"
#include "colormodel/CLColor.h"
#include "colormodel/palettes/CLUserColor.h"
#include "platform/ui/controllers/TableViewController.h"
#include "platform/ui/controls/Label.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mv {

// The footer under the colour screens' last section.
inline constexpr const char* kColorScreensFooter =
    "Colors displayed here may not match VELTORA\u00AE standards. Consult current VELTORA Publications for accurate "
    "color.\n\n";

class MVColorDetailViewController : public UITableViewController, public TextTagListControllerDataSource {
public:
    // Makes the tags and voice-memo screen over a data source. The palette workspace, which owns
    // that screen, installs it; until then the row is shown and opens nothing.
    using TextTagScreenMaker =
        std::function<std::shared_ptr<UIViewController>(std::weak_ptr<TextTagListControllerDataSource>)>;
    static void setTextTagScreenMaker(TextTagScreenMaker maker);

    MVColorDetailViewController();
    ~MVColorDetailViewController() override;

    const CLColorRef& color() const { return color_; }
    void setColor(CLColorRef color);
    const std::shared_ptr<CLUserColor>& userColor() const { return userColor_; }
    // Also shows the palette colour's guide colour.
    void setUserColor(std::shared_ptr<CLUserColor> userColor);
    const std::optional<IndexPath>& menuIndexPath() const { return menuIndexPath_; }

    bool showColorHeader() const { return showColorHeader_; }
    void setShowColorHeader(bool show);
    // Without it the table has only the values and the CMYK sections.
    bool showFullScreenButton() const { return showFullScreenButton_; }
    void setShowFullScreenButton(bool show);
    // What Done does where the screen is not in the reveal panel (the full-screen colour's
    // information panel closes); unset, Done closes the reveal panel.
    void setDoneAction(std::function<void()> action) { doneAction_ = std::move(action); }

    // Loaded with the view.
    const std::shared_ptr<UIView>& colorHeaderView() const { return colorHeaderView_; }
    const std::shared_ptr<CLColorView>& colorView() const { return colorView_; }
    const std::shared_ptr<UILabel>& colorNameLabel() const { return colorNameLabel_; }
    const std::shared_ptr<UILabel>& colorNumberLabel() const { return colorNumberLabel_; }
    const std::shared_ptr<UILabel>& colorFandeckNameLabel() const { return colorFandeckNameLabel_; }

    // The edit menu's Copy: the remembered row's shown value goes to the clipboard.
    void copy();
    // Ctrl+C copies as the menu's Copy does: the row the menu was shown for, else the HTML value.
    bool keyPressed(const UIKeyPress& key) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(std::string_view action, UIResponder* sender) const override;
    void performAction(std::string_view action, UIResponder* sender, UIEvent* event) override;

    int64_t numberOfSectionsInTableView(UITableView&) override;
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& table, IndexPath path) override;
    std::string titleForHeaderInSection(UITableView&, int64_t section) override;
    std::string titleForFooterInSection(UITableView& table, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView& table, IndexPath path) override;

    size_t numberOfTagsInTextTagListController(TextTagListController*) override;
    std::string textTagListControllerTagAtIndex(TextTagListController*, size_t index) override;
    void textTagListControllerDidAddTag(TextTagListController*, const std::string& tag) override;
    void textTagListControllerDidRemoveTag(TextTagListController*, const std::string& tag) override;
    std::shared_ptr<CLVoiceMemo> textTagListControllerVoiceMemoForSelection(TextTagListController*) override;
    void textTagListControllerDidFinishRecordingVoiceMemo(TextTagListController*) override;

private:
    void showColor();
    void showFullScreenColor();
    void done();
    void syncPalette();
    // The detail text of a value row, as shown and copied.
    std::string valueText(IndexPath path) const;

    CLColorRef color_;
    std::shared_ptr<CLUserColor> userColor_;
    std::optional<IndexPath> menuIndexPath_;
    bool showColorHeader_ = true;
    bool showFullScreenButton_ = true;
    std::function<void()> doneAction_;
    std::shared_ptr<UIView> colorHeaderView_;
    std::shared_ptr<CLColorView> colorView_;
    std::shared_ptr<UILabel> colorNameLabel_;
    std::shared_ptr<UILabel> colorNumberLabel_;
    std::shared_ptr<UILabel> colorFandeckNameLabel_;
    std::shared_ptr<int> observation_ = std::make_shared<int>(0);
};

}  // namespace mv
