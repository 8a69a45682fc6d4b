#include "workspace/TextTagListController.h"

#include "browsing/MVColorDetailViewController.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "workspace/VoiceMemoController.h"

#include "platform/foundation/Paths.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "PaletteScreenFixture.h"
#include "PrivateSoundServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

// The PulseAudio client library keeps a few allocations of its connection until exit; GLib's
// quark table, which GStreamer's registry (with the libav decoders) fills past its first block,
// keeps no pointer to that block.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\nleak:libglib-2.0.so\n"; }

namespace mv {
namespace {

using test::programOutput;

// The tags' owner, as a palette is: equal tags may repeat, and removing one removes them all.
class TagOwner : public TextTagListControllerDataSource {
public:
    size_t numberOfTagsInTextTagListController(TextTagListController*) override { return tags.size(); }
    std::string textTagListControllerTagAtIndex(TextTagListController*, size_t index) override { return tags.at(index); }
    void textTagListControllerDidAddTag(TextTagListController*, const std::string& tag) override { tags.push_back(tag); }
    void textTagListControllerDidRemoveTag(TextTagListController*, const std::string& tag) override { std::erase(tags, tag); }
    std::shared_ptr<CLVoiceMemo> textTagListControllerVoiceMemoForSelection(TextTagListController*) override { return memo; }
    void textTagListControllerDidFinishRecordingVoiceMemo(TextTagListController*) override { ++recordingsFinished; }

    std::vector<std::string> tags;
    std::shared_ptr<CLVoiceMemo> memo = std::make_shared<CLVoiceMemo>();
    int recordingsFinished = 0;
};

class TagsScreen : public test::PaletteScreenTest {
protected:
    void SetUp() override {
        PaletteScreenTest::SetUp();
        tags->setDataSource(owner);
        root->presentModalViewController(std::make_shared<UINavigationController>(tags), false);
        step(1);
    }
    std::vector<std::string> rows() {
        std::vector<std::string> texts;
        auto& table = *tags->tableView();
        for (int64_t row = 0; row < table.numberOfRowsInSection(0); ++row)
            texts.push_back(table.cellForRowAtIndexPath({0, row})->textLabel()->text());
        return texts;
    }
    std::shared_ptr<UITableViewCell> cell(int64_t row) { return tags->tableView()->cellForRowAtIndexPath({0, row}); }
    // The editor on top of the screen, when one is shown.
    UISingleLineTextFieldEditor* editor() {
        auto* navigation = dynamic_cast<UINavigationController*>(tags->navigationController()->modalViewController());
        return navigation ? dynamic_cast<UISingleLineTextFieldEditor*>(navigation->topViewController()) : nullptr;
    }
    void addTag(const std::string& text) {
        tap(*cell(int64_t(owner->tags.size())));
        ASSERT_TRUE(editor());
        type(text);
        pressReturn();
        EXPECT_FALSE(editor());
    }
    VoiceMemoViewController* recorder() {
        return tags->voiceMemoController() ? tags->voiceMemoController()->viewController().get() : nullptr;
    }
    // Presses the recorder's button at once (its action comes with the touch's end); returns the
    // seconds the take held at that moment.
    double pressRecordButton() {
        double held = recorder()->audioRecorder() ? recorder()->audioRecorder()->currentTime() : 0;
        UIView& button = *recorder()->recordButton();
        CGRect r = button.convertRectToView(button.bounds(), nullptr);
        test::TouchInjector(*window).tap({CGRectGetMidX(r), CGRectGetMidY(r)});
        turn();
        return held;
    }
    double memoSeconds() { return std::stod(soxi("-D")); }
    std::string memoBytes() {
        std::ifstream in(owner->memo->filename(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    std::string soxi(const std::string& option) { return programOutput("soxi " + option + " '" + owner->memo->filename().string() + "'"); }

    std::shared_ptr<TagOwner> owner = std::make_shared<TagOwner>();
    std::shared_ptr<TextTagListController> tags = std::make_shared<TextTagListController>();
};

TEST_F(TagsScreen, TagsAreAddedAsTypedRepeatedOnRequestAndACancelledEditAddsNothing) {
    EXPECT_EQ(tags->title(), "Tags");
    EXPECT_EQ(rows(), std::vector<std::string>{"add new tag"});
    EXPECT_EQ(cell(0)->editingStyle(), UITableViewCellEditingStyle::Insert);

    addTag(" Kitchen wall ");
    EXPECT_EQ(owner->tags, std::vector<std::string>{" Kitchen wall "});
    EXPECT_EQ(rows(), (std::vector<std::string>{" Kitchen wall ", "add new tag"}));
    EXPECT_EQ(cell(0)->editingStyle(), UITableViewCellEditingStyle::Delete);

    // The insert control of the last row opens the editor too; the same text again is a second tag.
    tap(*cell(1)->editingControl());
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->title(), "Text Tag");
    EXPECT_EQ(editor()->messageField()->text(), "Enter text for a new tag.");
    EXPECT_EQ(editor()->textField()->placeholder(), "Text Tag");
    type(" Kitchen wall ");
    tap(*editor()->navigationItem()->rightBarButtonItem()->view());  // Done
    EXPECT_EQ(rows(), (std::vector<std::string>{" Kitchen wall ", " Kitchen wall ", "add new tag"}));

    // Cancel after typing, and Done on an empty field, add nothing.
    tap(*cell(2));
    type("Hall");
    tap(*editor()->navigationItem()->leftBarButtonItem()->view());  // Cancel
    EXPECT_FALSE(editor());
    tap(*cell(2));
    pressReturn();
    EXPECT_EQ(owner->tags.size(), 2u);
    EXPECT_EQ(rows().size(), 3u);
}

TEST_F(TagsScreen, RemovingATagTheOwnerHoldsTwiceLeavesTheListAsTheOwnerHasIt) {
    owner->tags = {"oak", "slate", "oak"};
    tags->tableView()->reloadData();
    turn();
    // One of three distinct-looking rows goes with a fade ...
    tap(*cell(1)->editingControl());
    ASSERT_TRUE(cell(1)->deleteButton());
    tap(*cell(1)->deleteButton());
    EXPECT_EQ(owner->tags, (std::vector<std::string>{"oak", "oak"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"oak", "oak", "add new tag"}));
    // ... and one of two equal ones takes both, as the owner does.
    tap(*cell(0)->editingControl());
    tap(*cell(0)->deleteButton());
    EXPECT_TRUE(owner->tags.empty());
    EXPECT_EQ(rows(), std::vector<std::string>{"add new tag"});
}

TEST_F(TagsScreen, ATakeFromTheSineSourceBecomesTheMemoAndPlaysInTheTagsScreen) {
    // No recording yet: the record button across the header, no player, no speaker button.
    EXPECT_EQ(tags->recordVoiceMemoButton()->frame().origin.x, 9);
    EXPECT_EQ(tags->recordVoiceMemoButton()->frame().size.width, 300);
    EXPECT_EQ(tags->headerTransitionView()->alpha(), 0);
    EXPECT_FALSE(tags->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(tags->tableView()->tableHeaderView(), tags->headerView());

    tap(*tags->recordVoiceMemoButton());
    ASSERT_TRUE(recorder());
    EXPECT_EQ(AVAudioSession::sharedInstance().category(), AVAudioSessionCategoryRecord);
    pressRecordButton();
    ASSERT_TRUE(recorder()->isRecording());
    step(1);
    EXPECT_EQ(recorder()->recordingView()->alpha(), 1);
    EXPECT_EQ(recorder()->recordDurationLabel()->text(), "Recording 00:01");
    step(1);
    EXPECT_EQ(recorder()->recordDurationLabel()->text(), "Recording 00:02");
    const double take = pressRecordButton();  // stop
    EXPECT_EQ(take, 2.0);
    EXPECT_FALSE(recorder()->isRecording());
    tap(*recorder()->doneButton());
    EXPECT_FALSE(recorder());
    EXPECT_EQ(owner->recordingsFinished, 1);

    EXPECT_EQ(soxi("-r"), "44100");
    EXPECT_EQ(soxi("-c"), "1");
    EXPECT_EQ(soxi("-e"), "IMA ADPCM");
    // Two seconds by the clock, whatever pieces the sound server hands the samples over in.
    EXPECT_NEAR(memoSeconds(), 2.0, 0.1);
    EXPECT_NEAR(memoSeconds(), take, 0.02);

    // Now the player sits beside the record button and the speaker can be chosen.
    EXPECT_EQ(tags->recordVoiceMemoButton()->frame().origin.x, 40);
    EXPECT_EQ(tags->recordVoiceMemoButton()->frame().size.width, 269);
    EXPECT_EQ(tags->headerTransitionView()->alpha(), 1);
    ASSERT_TRUE(tags->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(tags->navigationItem()->rightBarButtonItem()->title(), "Speaker");
    ASSERT_TRUE(tags->audioPlayer());

    tap(*tags->playButton());
    EXPECT_TRUE(tags->isPlaying());
    EXPECT_EQ(tags->pauseButton()->superview(), tags->headerTransitionView().get());
    ASSERT_TRUE(waitFor([&] { return !tags->isPlaying(); }));
    EXPECT_NEAR(tags->audioPlayer()->currentTime(), take, 0.1);
    EXPECT_EQ(tags->playButton()->superview(), tags->headerTransitionView().get());
}

// The memo's file, and whatever else lies in the memos folder.
std::vector<std::string> memoFolder() {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(CLVoiceMemo::voiceMemoFolder())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(TagsScreen, EachTakeReplacesTheMemoWhenItEndsAndNothingElseIsLeftBehind) {
    const std::string memoName = owner->memo->filename().filename();
    tap(*tags->recordVoiceMemoButton());
    ASSERT_TRUE(recorder());
    // Opened and closed without a take: no memo and no stray file.
    tap(*recorder()->doneButton());
    EXPECT_TRUE(memoFolder().empty());

    // Two takes in one visit: the second stays.
    tap(*tags->recordVoiceMemoButton());
    auto takeOf = [&](double seconds) {
        pressRecordButton();
        EXPECT_TRUE(recorder()->isRecording());
        step(seconds);
        return pressRecordButton();
    };
    const double first = takeOf(1.5);
    EXPECT_EQ(first, 1.5);
    EXPECT_NEAR(memoSeconds(), first, 0.02);
    const std::string firstTake = memoBytes();
    const double second = takeOf(0.5);
    EXPECT_EQ(second, 0.5);
    EXPECT_NEAR(memoSeconds(), second, 0.02);
    const std::string secondTake = memoBytes();
    EXPECT_NE(secondTake, firstTake);

    // A take whose file is gone when it ends cannot be moved: the earlier memo stays whole.
    pressRecordButton();
    ASSERT_TRUE(recorder()->tmpMemoPath());
    step(0.3);
    std::filesystem::remove(*recorder()->tmpMemoPath());
    pressRecordButton();
    EXPECT_EQ(memoBytes(), secondTake);

    // Closing during a take keeps the take.
    pressRecordButton();
    step(1);
    const double closed = recorder()->audioRecorder()->currentTime();
    EXPECT_EQ(closed, 1.0);
    UIView& done = *recorder()->doneButton();
    CGRect r = done.convertRectToView(done.bounds(), nullptr);
    test::TouchInjector(*window).tap({CGRectGetMidX(r), CGRectGetMidY(r)});
    step(1);
    EXPECT_FALSE(recorder());
    EXPECT_NEAR(memoSeconds(), closed, 0.02);
    EXPECT_EQ(memoFolder(), std::vector<std::string>{memoName});
    EXPECT_EQ(owner->recordingsFinished, 2);
}

// The screen on a sound server of the test's own, whose one input the test takes away.
class TagsScreenOnItsOwnServer : public TagsScreen {
protected:
    test::PrivateSoundServer server;  // made before the fixture touches sound
};

// The sound server takes the input away mid-take (the source suspended): the take ends there and
// is kept; when the input is back the buttons are brought up to date.
TEST_F(TagsScreenOnItsOwnServer, AnInputTakenAwayMidTakeEndsTheTakeAndKeepsIt) {
    tap(*tags->recordVoiceMemoButton());
    ASSERT_TRUE(recorder());
    pressRecordButton();
    ASSERT_TRUE(recorder()->isRecording());
    step(1.5);
    server.suspendInput(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder()->isRecording(); }, 10000));
    EXPECT_EQ(recorder()->recordingView()->alpha(), 0);
    EXPECT_NEAR(memoSeconds(), 1.5, 0.02);

    // A button left as it is until the buttons are updated (after the take's own end report).
    step(0.5);
    recorder()->recordButton()->setEnabled(false);
    step(0.5);
    ASSERT_FALSE(recorder()->recordButton()->isEnabled());
    server.suspendInput(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder()->recordButton()->isEnabled(); }, 10000));
    tap(*recorder()->doneButton());
    EXPECT_NEAR(memoSeconds(), 1.5, 0.02);
}

// The screen over a memo that exists already: half a minute of tone written by sox.
class TagsScreenWithMemo : public TagsScreen {
protected:
    void SetUp() override {
        programOutput("sox -n -r 8000 -c 1 -t wav '" + owner->memo->filename().string() + "' synth 30 sine 440");
        TagsScreen::SetUp();
        ASSERT_TRUE(owner->memo->audioFileExists()) << "sox wrote no memo";
        ASSERT_TRUE(tags->audioPlayer()) << "no player for the memo";
    }
};

// The speaker button switches the sound between the speaker and no override, and shows which;
// pause stops the memo where it is and brings the play button back.
TEST_F(TagsScreenWithMemo, TheSpeakerButtonSwitchesTheRouteAndPauseStopsThePlayer) {
    auto& session = AVAudioSession::sharedInstance();
    const auto speaker = tags->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(speaker && speaker->view());
    EXPECT_EQ(session.audioRoute(), 1);
    EXPECT_EQ(speaker->style(), UIBarButtonItemStyle::Done);
    // Without the override, play and record goes to the receiver (route 2).
    for (int route : {2, 1}) {
        tap(*speaker->view());
        EXPECT_EQ(session.audioRoute(), route);
        EXPECT_EQ(speaker->style(), route == 1 ? UIBarButtonItemStyle::Done : UIBarButtonItemStyle::Bordered);
    }

    tap(*tags->playButton());
    ASSERT_TRUE(tags->isPlaying());
    ASSERT_TRUE(waitFor([&] { return tags->audioPlayer()->isPlaying(); })) << "waited for the memo to play";
    tap(*tags->pauseButton());
    EXPECT_FALSE(tags->isPlaying());
    EXPECT_FALSE(tags->audioPlayer()->isPlaying());
    EXPECT_EQ(tags->playButton()->superview(), tags->headerTransitionView().get());
    EXPECT_FALSE(tags->pauseButton()->superview());
}

// The screen over a memo on a sound server of the test's own.
class TagsScreenWithMemoOnItsOwnServer : public TagsScreenWithMemo {
protected:
    test::PrivateSoundServer server;  // made before the fixture touches sound
};

// The input going while the screen shows takes the header and the speaker button away at once;
// when it is back, they are back.
TEST_F(TagsScreenWithMemoOnItsOwnServer, TheHeaderAndTheSpeakerButtonGoWithTheInput) {
    const auto shown = [&] {
        return tags->tableView()->tableHeaderView() == tags->headerView() && tags->navigationItem()->rightBarButtonItem() &&
               tags->recordVoiceMemoButton()->isEnabled();
    };
    ASSERT_TRUE(shown()) << "the memo's controls with the input there";
    server.removeInput();
    ASSERT_TRUE(waitFor([&] { return !tags->tableView()->tableHeaderView(); })) << "waited 10 s for the header to go";
    EXPECT_FALSE(tags->navigationItem()->rightBarButtonItem());
    EXPECT_FALSE(tags->recordVoiceMemoButton()->isEnabled());
    EXPECT_EQ(rows(), std::vector<std::string>{"add new tag"}) << "the list stays";
    server.addInput();
    EXPECT_TRUE(waitFor(shown)) << "waited 10 s for the header and the speaker button to come back";
}

TEST_F(TagsScreen, APaletteColoursDetailScreenOpensTheTagsScreenForItsEntry) {
    TextTagListController::installForPaletteColors();
    auto palette = CLUserLibrary::create();
    auto entry = std::make_shared<CLUserColor>();
    entry->setColor(CLLibrary::veltoraFandecks().at(0)->colorInBookOrderAtIndex(3));
    palette->addUserColor(entry);
    auto detail = std::make_shared<MVColorDetailViewController>();
    detail->setUserColor(entry);
    auto navigation = std::make_shared<UINavigationController>(detail);
    root->dismissModalViewControllerAnimated(false);
    root->presentModalViewController(navigation, false);
    step(1);
    detail->tableView()->scrollToRowAtIndexPath({2, 2}, UITableViewScrollPosition::Middle, false);
    turn();
    auto* row = detail->tableView()->cellForRowAtIndexPath({2, 2}).get();
    ASSERT_TRUE(row);
    tap(*row);
    auto* shown = dynamic_cast<TextTagListController*>(navigation->topViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->voiceMemo(), entry->voiceMemo());
    tap(*shown->tableView()->cellForRowAtIndexPath({0, 0}));
    type("brick");
    pressReturn();
    EXPECT_EQ(entry->textTags(), std::vector<std::string>{"brick"});
    EXPECT_EQ(shown->tableView()->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "brick");
    MVColorDetailViewController::setTextTagScreenMaker(nullptr);
}

// The recorder on the real clock: a take left to run stops by itself after 30 seconds.
TEST(VoiceMemoRecorder, ATakeLeftToRunStopsAfterThirtySeconds) {
    auto window = std::make_shared<UIWindow>();
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto memo = std::make_shared<CLVoiceMemo>();
    auto recorder = VoiceMemoController::create();
    recorder->setVoiceMemo(memo);
    root->presentModalViewController(recorder, false);
    auto& screen = *recorder->viewController();
    screen.recordButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(screen.isRecording());
    std::string last;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        last = screen.recordDurationLabel()->text();
        return !screen.isRecording();
    }, 40000));
    // The last second the label showed: 29 or 30, by the timer's phase.
    EXPECT_TRUE(last == "Recording 00:29" || last == "Recording 00:30") << last;
    EXPECT_NEAR(std::stod(programOutput("soxi -D '" + memo->filename().string() + "'")), 30.0, 0.05);
    root->dismissModalViewControllerAnimated(false);
}

}  // namespace
}  // namespace mv
