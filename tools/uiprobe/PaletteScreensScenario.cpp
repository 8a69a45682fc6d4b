// `uiprobe scenario palette-screens --out DIR`: the first palette, holding three guide colours,
// is opened in the details side pane as the strip's "Palette Details" opens it; the palette is
// renamed, a tag is added on the tags screen, the voice-memo recorder is opened and closed, the
// pane is closed with a tap on its Done, and the page "Print Palette" prints is drawn. A picture
// is written at each step.
#include "PaletteScreensScenario.h"

#include "ScenarioFixtures.h"
#include "ScenarioSteps.h"
#include "app/myVELTORAAppDelegate.h"
#include "colormodel/CLLibrary.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "platform/graphics/Context.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "shell/UIRevealController.h"
#include "workspace/MVUserPalettePrintPageRenderer.h"
#include "workspace/UserPaletteDetailViewController.h"

#include <QImage>
#include <QPainter>

#include <cstdio>

namespace mv {

namespace {

class PaletteWalk : public ScenarioWalk {
public:
    using ScenarioWalk::ScenarioWalk;

    void tapRow(UITableView& table, int64_t section, int64_t row) {
        const IndexPath path = IndexPath::indexPathForItem(row, section);
        table.scrollToRowAtIndexPath(path, UITableViewScrollPosition::Middle, false);
        scenario_.advance(0.05);
        if (auto cell = table.cellForRowAtIndexPath(path)) tapView(*cell);
        else expect(false, "the row is shown");
    }
    // The controller on top of the modal navigation stack shown over the window, if any.
    UIViewController* modalTop() {
        UIViewController* presenter = window_.rootViewController().get();
        while (presenter && presenter->modalViewController() && presenter->modalViewController()->modalViewController())
            presenter = presenter->modalViewController();
        auto* navigation = presenter ? dynamic_cast<UINavigationController*>(presenter->modalViewController()) : nullptr;
        return navigation ? navigation->topViewController() : nullptr;
    }
};

// The printed page, drawn as the print sheet draws it onto Letter paper with half-inch margins.
bool writePrintedPage(const CLUserLibrary::Ref& palette, const std::filesystem::path& path) {
    MVUserPalettePrintPageRenderer renderer(palette);
    constexpr float kScale = 2;
    QImage page(int(612 * kScale), int(792 * kScale), QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.scale(kScale, kScale);
        CGContext context(painter, CGRectMake(0, 0, 612, 792), kScale);
        UIGraphicsPushContext(context);
        renderer.drawPageAtIndex(0, CGRectMake(36, 36, 540, 720));
        UIGraphicsPopContext();
    }
    const bool saved = page.save(QString::fromStdString(path.string()));
    std::printf("%s %s\n", saved ? "wrote" : "could not write", path.string().c_str());
    return saved;
}

}  // namespace

int runPaletteScreensScenario(const std::filesystem::path& out) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    useFreshDataRoot();
    Scenario scenario(out);
    auto palette = CLUserLibrary::userLibraries().front();
    palette->setName("Garden Wall");
    const auto& guides = CLLibrary::veltoraFandecks();
    for (unsigned position : {3u, 40u, 90u})
        if (!guides.empty())
            if (CLColorRef colour = guides[0]->colorInBookOrderAtIndex(position)) {
                auto entry = std::make_shared<CLUserColor>();
                entry->setColor(colour);
                palette->addUserColor(entry);
            }

    auto delegate = std::make_shared<myVELTORAAppDelegate>();
    auto window = std::make_shared<UIWindow>();
    auto reveal = delegate->revealController();
    window->setRootViewController(reveal);
    window->makeKeyAndVisible();
    scenario.advance(0.5);
    PaletteWalk walk(scenario, *window);

    // As the strip's "Palette Details" opens it: in the side pane, under a grey bar.
    auto details = std::make_shared<UserPaletteDetailViewController>(palette);
    auto pane = std::make_shared<UINavigationController>(details);
    pane->navigationBar()->setTintColor(UIColor::colorWithWhite(0.5f, 1));
    reveal->setRevealViewController(pane);
    reveal->setViewIsRevealed(true, true);
    scenario.advance(1);
    walk.expect(reveal->viewIsRevealed(), "the details pane is open");
    walk.picture("01-details.png");

    walk.tapRow(*details->tableView(), 0, 0);
    auto* editor = dynamic_cast<UISingleLineTextFieldEditor*>(walk.modalTop());
    walk.expect(editor != nullptr, "the rename editor is shown");
    if (!editor) return 1;
    editor->textField()->insertText(" 2");
    walk.picture("02-rename.png");
    walk.tapItem(editor->navigationItem()->rightBarButtonItem());
    walk.expect(palette->name() == "Garden Wall 2", "the palette has its new name");
    walk.picture("03-renamed.png");

    walk.tapView(*details->tagsButton());
    auto tags = details->tagsController();
    walk.expect(tags != nullptr, "the tags screen is shown");
    if (!tags) return 1;
    walk.picture("04-tags.png");
    walk.tapRow(*tags->tableView(), 0, 0);
    editor = dynamic_cast<UISingleLineTextFieldEditor*>(walk.modalTop());
    walk.expect(editor != nullptr, "the tag editor is shown");
    if (!editor) return 1;
    editor->textField()->insertText("brick");
    walk.tapItem(editor->navigationItem()->rightBarButtonItem());
    walk.expect(palette->textTags() == std::vector<std::string>{"brick"}, "the tag is on the palette");
    walk.picture("05-tag-added.png");

    if (tags->recordVoiceMemoButton()->isEnabled()) {
        walk.tapView(*tags->recordVoiceMemoButton());
        auto recorder = tags->voiceMemoController();
        walk.expect(recorder != nullptr, "the recorder is shown");
        if (recorder) {
            walk.picture("06-recorder.png");
            walk.tapView(*recorder->viewController()->doneButton());
        }
    } else {
        std::printf("no audio input: the recorder is not offered\n");
    }
    walk.tapItem(tags->navigationItem()->leftBarButtonItem());
    walk.expect(details->tagsController() == nullptr, "the tags screen is closed");
    walk.tapItem(details->navigationItem()->rightBarButtonItem());
    scenario.advance(1);
    walk.expect(!reveal->viewIsRevealed(), "Done closes the pane");
    walk.picture("07-closed.png");

    const bool printed = writePrintedPage(palette, out / "08-print-page.png");
    return walk.ok() && printed ? 0 : 1;
}

}  // namespace mv
