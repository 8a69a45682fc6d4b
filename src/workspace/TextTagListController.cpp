/*
 * Runs a table of tags with a voice-memo header above it, and the audio session and player behind
 * that header. The data source owns the tags: each change is sent to it and the table is then
 * brought in line with its answer. The row count read from it is kept in tagCount_, which the
 * other table methods use to tell tag rows from the last row, the one that adds a tag. The memo is
 * fetched once when the view loads, while the player is made on each appearance and after the
 * recorder closes, and given up when the screen goes or recording starts. Play state changes pass
 * through setIsPlaying, which keeps flag and button together.
 */
#include "workspace/TextTagListController.h"

#include "browsing/MVColorDetailViewController.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/scroll/TableViewCell.h"
#include "workspace/MainServerSwitch.h"

namespace mv {

namespace {

// The buttons sit centred in the header: 8 above, 44 of button and 8 below make 60.
constexpr float kHeaderHeight = 60;
constexpr float kButtonTop = 8, kButtonHeight = 44;

}  // namespace

TextTagListController::TextTagListController() : UITableViewController(UITableViewStyle::Grouped) {}

void TextTagListController::installForPaletteColors() {
    MVColorDetailViewController::setTextTagScreenMaker([](std::weak_ptr<TextTagListControllerDataSource> source) {
        auto tags = std::make_shared<TextTagListController>();
        // The screen holds its source weakly, so it does not keep the owner alive and has to lock
        // the pointer at each use.
        tags->setDataSource(std::move(source));
        return tags;
    });
}

// Stops the player directly and not through releasePlayer(), which could start the button flip
// while the object is being destroyed.
TextTagListController::~TextTagListController() {
    if (audioPlayer_) audioPlayer_->stop();
}

// Works only once a shared_ptr owns the object, so it must not be called from the constructor.
std::shared_ptr<TextTagListController> TextTagListController::self() {
    return std::static_pointer_cast<TextTagListController>(sharedFromThis());
}

void TextTagListController::loadView() {
    UITableViewController::loadView();
    // The buttons belong to this screen; a strong pointer in their actions would make a cycle that
    // keeps the screen alive for good.
    std::weak_ptr<TextTagListController> weak = self();
    auto button = [&](CGRect frame, const std::string& action, void (TextTagListController::*call)()) {
        auto b = std::make_shared<UIButton>(frame);
        b->addTarget(sharedFromThis(), action, [weak, call](UIResponder*, UIEvent*) {
            if (auto s = weak.lock()) ((*s).*call)();
        }, UIControlEventTouchUpInside);
        return b;
    };
    headerView_ = std::make_shared<UIView>(CGRectMake(0, 0, 320, kHeaderHeight));
    // Holds the play or the pause button, one at a time, and is the view that flips between them.
    // Both buttons fill it exactly, so they change places without a shift.
    headerTransitionView_ = std::make_shared<UIView>(CGRectMake(4, kButtonTop, 32, kButtonHeight));
    headerView_->addSubview(headerTransitionView_);
    playButton_ = button(CGRectMake(0, 0, 32, kButtonHeight), "playVoiceMemo:", &TextTagListController::playVoiceMemo);
    playButton_->setImage(UIImage::imageNamed("play.png"), UIControlStateNormal);
    pauseButton_ = button(CGRectMake(0, 0, 32, kButtonHeight), "pauseVoiceMemo:", &TextTagListController::pauseVoiceMemo);
    pauseButton_->setImage(UIImage::imageNamed("pause.png"), UIControlStateNormal);
    recordVoiceMemoButton_ = button(CGRectMake(kRecordXAlone, kButtonTop, kRecordWidthAlone, kButtonHeight), "recordVoiceMemo:",
                                    &TextTagListController::recordVoiceMemo);
    recordVoiceMemoButton_->setTitle("Record Voice Memo", UIControlStateNormal);
    recordVoiceMemoButton_->setTitleColor(UIColor::colorWithRed(0.22f, 0.33f, 0.53f, 1), UIControlStateNormal);
    recordVoiceMemoButton_->setBackgroundColor(UIColor::whiteColor());
    recordVoiceMemoButton_->layer()->setCornerRadius(8);
    headerView_->addSubview(recordVoiceMemoButton_);
}

void TextTagListController::viewDidLoad() {
    setTitle("Tags");
    auto table = tableView();
    headerView_->setBackgroundColor(table->backgroundColor());
    // The table is in editing mode all the time, and a table in that mode ignores taps on rows by
    // default; without this the "add new tag" row could not be tapped.
    table->setAllowsSelectionDuringEditing(true);
    // Has to come before the header and speaker updates below, as both decide by voiceMemo_ what
    // to show.
    if (auto source = dataSource_.lock()) voiceMemo_ = source->textTagListControllerVoiceMemoForSelection(this);
    table->setTableHeaderView(headerView_);
    headerTransitionView_->addSubview(playButton_);
    updateVoiceMemoHeader();
    setEditing(true, false);
    updateSpeakerButton();
}

void TextTagListController::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    auto& session = AVAudioSession::sharedInstance();
    session.setCategory(AVAudioSessionCategoryPlayAndRecord);
    session.setDelegate(self());
    session.setActive(true);
    // Route 1 is the one the "Speaker" button shows as switched on, so each appearance starts with
    // the speaker, whatever was chosen before.
    session.setAudioRoute(1);
    setupForPlaying();
    updateSpeakerButton();
}

void TextTagListController::viewWillDisappear(bool) {
    // The player is stopped before the session is made inactive, so that the session is not closed
    // under running playback.
    releasePlayer();
    AVAudioSession::sharedInstance().setActive(false);
}

// The table.

std::string TextTagListController::titleForHeaderInSection(UITableView&, int64_t) { return "Text Tags"; }

// The one place where tagCount_ is refreshed, so a change in the source counts only after the
// table has asked again. Three tags give four rows: 0 to 2 are tags and 3 adds one. With the
// source gone, only the adding row is left.
int64_t TextTagListController::numberOfRowsInSection(UITableView&, int64_t) {
    auto source = dataSource_.lock();
    tagCount_ = source ? source->numberOfTagsInTextTagListController(this) : 0;
    return int64_t(tagCount_) + 1;
}

std::shared_ptr<UITableViewCell> TextTagListController::cellForRowAtIndexPath(UITableView& table, IndexPath indexPath) {
    const bool create = size_t(indexPath.row()) >= tagCount_;
    // Separate identifiers keep the two kinds of cell apart on reuse; with a shared one, a tag
    // could inherit the font and colour of the "add new tag" row, which the tag branch does not
    // reset.
    const std::string identifier = create ? "create" : "tag";
    auto cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, identifier);
    auto& label = cell->textLabel();
    if (create) {
        label->setText("add new tag");
        label->setFont(UIFont::systemFontOfSize(14));
        label->setTextColor(UIColor::colorWithRed(0.22f, 0.33f, 0.53f, 1));
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::Gray);
    } else {
        auto source = dataSource_.lock();
        label->setText(source ? source->textTagListControllerTagAtIndex(this, size_t(indexPath.row())) : std::string());
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumFontSize(10);
        cell->setAccessoryType(UITableViewCellAccessoryType::None);
        cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    }
    return cell;
}

UITableViewCellEditingStyle TextTagListController::editingStyleForRowAtIndexPath(UITableView&, IndexPath indexPath) {
    return size_t(indexPath.row()) < tagCount_ ? UITableViewCellEditingStyle::Delete : UITableViewCellEditingStyle::Insert;
}

void TextTagListController::commitEditingStyle(UITableView& table, UITableViewCellEditingStyle style, IndexPath indexPath) {
    if (style == UITableViewCellEditingStyle::Insert) {
        createNewTag();
        return;
    }
    if (style != UITableViewCellEditingStyle::Delete || size_t(indexPath.row()) >= tagCount_) return;
    auto source = dataSource_.lock();
    if (!source) return;
    // The count must be taken before the removal. From five tags, one removed leaves 4, and 4 + 1
    // equals 5, so a single row fades out; two equal tags removed leave 3, and the table is
    // reloaded. Deleting one row in that case would contradict the new row count.
    const size_t before = tagCount_;
    source->textTagListControllerDidRemoveTag(this, source->textTagListControllerTagAtIndex(this, size_t(indexPath.row())));
    // The owner removes every equal tag: when more than the one row went, the whole list is read
    // again so that the table shows what the owner holds.
    if (source->numberOfTagsInTextTagListController(this) + 1 == before)
        table.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Fade);
    else
        table.reloadData();
}

// Returning nothing refuses the selection, so tag rows do not react to taps; only the adding row
// goes on to didSelectRowAtIndexPath.
std::optional<IndexPath> TextTagListController::willSelectRowAtIndexPath(UITableView&, IndexPath indexPath) {
    if (size_t(indexPath.row()) < tagCount_) return std::nullopt;
    return indexPath;
}

void TextTagListController::didSelectRowAtIndexPath(UITableView& table, IndexPath indexPath) {
    table.deselectRowAtIndexPath(indexPath, true);
    if (size_t(indexPath.row()) >= tagCount_) createNewTag();
}

void TextTagListController::createNewTag() {
    auto editor = std::make_shared<UISingleLineTextFieldEditor>();
    // Asking for the view makes the editor load it, so that the text and message fields filled in
    // below exist.
    editor->view();
    editor->setDelegate(self());
    editor->textField()->setText("");
    editor->textField()->setPlaceholder("Text Tag");
    editor->setTitle("Text Tag");
    editor->messageField()->setText("Enter text for a new tag.");
    auto navigation = std::make_shared<UINavigationController>(editor);
    stopMainServer();
    presentModalViewController(navigation, true);
}

void TextTagListController::textFieldEditorDidFinishEditing(UISingleLineTextFieldEditor& editor) {
    std::string text = editor.textField()->text();
    // Empty text adds no tag. Otherwise the whole list is read again, so the table shows what the
    // source holds, whether or not it took the tag.
    if (text.empty()) return;
    if (auto source = dataSource_.lock()) source->textTagListControllerDidAddTag(this, text);
    tableView()->reloadData();
}

// The voice memo.

void TextTagListController::updateVoiceMemoHeader() {
    // A change of audio input can be reported before the view is loaded, when there is no header
    // to arrange yet.
    if (!headerView_) return;
    const bool exists = voiceMemo_ && voiceMemo_->audioFileExists();
    headerTransitionView_->setAlpha(exists ? 1 : 0);
    CGRect frame = recordVoiceMemoButton_->frame();
    // The right edge stays put in both layouts, 40 + 269 and 9 + 300 both being 309; only the left
    // edge moves to make room for the play button.
    frame.origin.x = exists ? kRecordXWithPlayer : kRecordXAlone;
    frame.size.width = exists ? kRecordWidthWithPlayer : kRecordWidthAlone;
    recordVoiceMemoButton_->setFrame(frame);
    const bool input = AVAudioSession::sharedInstance().inputIsAvailable();
    recordVoiceMemoButton_->setEnabled(input);
    // Without audio input the whole header goes, the play button included, and it comes back when
    // input does.
    tableView()->setTableHeaderView(input ? headerView_ : nullptr);
}

void TextTagListController::updateSpeakerButton() {
    auto& session = AVAudioSession::sharedInstance();
    // The choice of speaker only matters with a recording to play, so the button goes when there
    // is none, or when there is no audio input.
    if (!session.inputIsAvailable() || !voiceMemo_ || !voiceMemo_->audioFileExists()) {
        navigationItem()->setRightBarButtonItem(nullptr, true);
        return;
    }
    if (!speakerItem_) {
        std::weak_ptr<TextTagListController> weak = self();
        speakerItem_ = std::make_shared<UIBarButtonItem>("Speaker", UIBarButtonItemStyle::Bordered,
                                                         UITargetAction(sharedFromThis(), "toggleSpeaker", [weak](UIResponder*, UIEvent*) {
                                                             if (auto s = weak.lock()) s->toggleSpeaker();
                                                         }));
    }
    speakerItem_->setStyle(session.audioRoute() == 1 ? UIBarButtonItemStyle::Done : UIBarButtonItemStyle::Bordered);
    // Set only when it is not already there, so that a mere change of style does not animate the
    // button in again.
    if (navigationItem()->rightBarButtonItem() != speakerItem_) navigationItem()->setRightBarButtonItem(speakerItem_, true);
}

void TextTagListController::toggleSpeaker() {
    auto& session = AVAudioSession::sharedInstance();
    // Route 1 turns to 0 and anything else to 1. The button is then drawn from the route the
    // session reports, not from a flag kept here.
    session.setAudioRoute(session.audioRoute() == 1 ? 0 : 1);
    updateSpeakerButton();
}

void TextTagListController::inputIsAvailableChanged(bool) {
    updateSpeakerButton();
    updateVoiceMemoHeader();
}

// Also puts the play button back if the memo was playing, and does no harm when there is no
// player.
void TextTagListController::releasePlayer() {
    if (audioPlayer_) {
        audioPlayer_->stop();
        audioPlayer_.reset();
    }
    setIsPlaying(false);
}

void TextTagListController::setupForPlaying() {
    releasePlayer();
    // From here on each early return leaves audioPlayer_ null, which playVoiceMemo takes as
    // nothing to play.
    if (!voiceMemo_ || voiceMemo_->filename().empty()) return;
    audioPlayer_ = AVAudioPlayer::make(voiceMemo_->filename());
    if (!audioPlayer_) return;
    audioPlayer_->setDelegate(self());
    audioPlayer_->prepareToPlay();
}

void TextTagListController::playVoiceMemo() {
    if (isPlaying_ || !audioPlayer_) return;
    setIsPlaying(true);
    // The pause button is shown before playback starts; if the player refuses, the flag and the
    // button are turned back.
    if (!audioPlayer_->play()) setIsPlaying(false);
}

void TextTagListController::pauseVoiceMemo() {
    if (!isPlaying_) return;
    setIsPlaying(false);
    // The player is kept, so the next play goes on from the same place.
    if (audioPlayer_) audioPlayer_->pause();
}

void TextTagListController::setIsPlaying(bool playing) {
    // Leaving early when nothing changes keeps the flip from running for no reason, for instance
    // when releasePlayer is called on a silent screen.
    if (playing == isPlaying_) return;
    isPlaying_ = playing;
    // The flag is already set here, so the state is right even before the view exists; only the
    // flip is left out.
    if (!headerTransitionView_) return;
    UIView::beginAnimations("playPause");
    UIView::setAnimationDuration(0.5);
    // The swap of the two buttons must stay between begin and commit, as that is what the flip
    // animates.
    UIView::setAnimationTransition(UIViewAnimationTransition::FlipFromLeft, *headerTransitionView_, true);
    (playing ? playButton_ : pauseButton_)->removeFromSuperview();
    headerTransitionView_->addSubview(playing ? pauseButton_ : playButton_);
    UIView::commitAnimations();
}

// The player stays in place after the end, so the memo can be played again without a new set-up.
void TextTagListController::audioPlayerDidFinishPlaying(AVAudioPlayer&, bool) { setIsPlaying(false); }

void TextTagListController::audioPlayerDecodeErrorDidOccur(AVAudioPlayer&, const Error&) { setIsPlaying(false); }

void TextTagListController::recordVoiceMemo() {
    // Playback ends and the player is let go before the recorder opens;
    // voiceMemoControllerDidCancel makes a new one from the memo afterwards.
    releasePlayer();
    voiceMemoController_ = VoiceMemoController::create();
    voiceMemoController_->setVoiceMemoDelegate(self());
    voiceMemoController_->setVoiceMemo(voiceMemo_);
    stopMainServer();
    presentModalViewController(voiceMemoController_, true);
}

void TextTagListController::voiceMemoControllerDidCancel(VoiceMemoController&) {
    // Holds this screen until the method ends, since dismissing the recorder or telling the source
    // could drop the last other reference to it.
    auto keep = sharedFromThis();
    setupForPlaying();
    updateVoiceMemoHeader();
    updateSpeakerButton();
    runMainServer();
    dismissModalViewControllerAnimated(true);
    // The controller passed in may be destroyed here, so nothing below may use it. The source is
    // told last, when the recorder is dismissed and the header is up to date.
    voiceMemoController_.reset();
    if (auto source = dataSource_.lock()) source->textTagListControllerDidFinishRecordingVoiceMemo(this);
}

}  // namespace mv
