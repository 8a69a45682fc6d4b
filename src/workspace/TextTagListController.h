#pragma once
// The "Tags" screen: an always-editable list of short text tags under a voice-memo header (play
// and pause the memo, record a new one, speaker or receiver). It knows nothing of palettes: its
// owner gives the tags and the memo through the data source and hears each tag added or removed,
// and when the recorder has closed.
#include "browsing/TextTagListControllerDataSource.h"
#include "colormodel/palettes/CLVoiceMemo.h"
#include "platform/media/AudioPlayer.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/TableViewController.h"
#include "platform/ui/controls/Button.h"
#include "workspace/UISingleLineTextFieldEditor.h"
#include "workspace/VoiceMemoController.h"

#include <memory>
#include <string>

namespace mv {

class TextTagListController : public UITableViewController,
                              public UISingleLineTextFieldEditorDelegate,
                              public VoiceMemoControllerDelegate,
                              public AVAudioSessionDelegate,
                              public AVAudioPlayerDelegate {
public:
    // The record button's place beside the play button, or across the header without one.
    static constexpr float kRecordXWithPlayer = 40, kRecordWidthWithPlayer = 269;
    static constexpr float kRecordXAlone = 9, kRecordWidthAlone = 300;

    TextTagListController();
    ~TextTagListController() override;

    // Makes this the tags screen that the colour detail screen opens for a palette colour.
    static void installForPaletteColors();

    std::weak_ptr<TextTagListControllerDataSource> dataSource() const { return dataSource_; }
    void setDataSource(std::weak_ptr<TextTagListControllerDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    size_t tagCount() const { return tagCount_; }
    bool isPlaying() const { return isPlaying_; }
    const std::shared_ptr<CLVoiceMemo>& voiceMemo() const { return voiceMemo_; }
    const std::shared_ptr<AVAudioPlayer>& audioPlayer() const { return audioPlayer_; }

    // The header's parts, valid once the view is loaded.
    const std::shared_ptr<UIView>& headerView() const { return headerView_; }
    const std::shared_ptr<UIView>& headerTransitionView() const { return headerTransitionView_; }
    const std::shared_ptr<UIButton>& playButton() const { return playButton_; }
    const std::shared_ptr<UIButton>& pauseButton() const { return pauseButton_; }
    const std::shared_ptr<UIButton>& recordVoiceMemoButton() const { return recordVoiceMemoButton_; }
    // The recorder while it is shown.
    const std::shared_ptr<VoiceMemoController>& voiceMemoController() const { return voiceMemoController_; }

    void playVoiceMemo();
    void pauseVoiceMemo();
    void recordVoiceMemo();
    void toggleSpeaker();
    void createNewTag();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    std::string titleForHeaderInSection(UITableView&, int64_t section) override;
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView&, IndexPath indexPath) override;
    void commitEditingStyle(UITableView&, UITableViewCellEditingStyle style, IndexPath indexPath) override;
    UITableViewCellEditingStyle editingStyleForRowAtIndexPath(UITableView&, IndexPath indexPath) override;
    std::optional<IndexPath> willSelectRowAtIndexPath(UITableView&, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(UITableView&, IndexPath indexPath) override;

    void textFieldEditorDidFinishEditing(UISingleLineTextFieldEditor& editor) override;
    void voiceMemoControllerDidCancel(VoiceMemoController& controller) override;
    void inputIsAvailableChanged(bool isInputAvailable) override;
    void audioPlayerDidFinishPlaying(AVAudioPlayer&, bool successfully) override;
    void audioPlayerDecodeErrorDidOccur(AVAudioPlayer&, const Error&) override;

private:
    void updateVoiceMemoHeader();
    void updateSpeakerButton();
    void setupForPlaying();
    void releasePlayer();
    void setIsPlaying(bool playing);
    std::shared_ptr<TextTagListController> self();

    std::weak_ptr<TextTagListControllerDataSource> dataSource_;
    size_t tagCount_ = 0;
    std::shared_ptr<UIView> headerView_, headerTransitionView_;
    std::shared_ptr<UIButton> playButton_, pauseButton_, recordVoiceMemoButton_;
    std::shared_ptr<UIBarButtonItem> speakerItem_;
    std::shared_ptr<CLVoiceMemo> voiceMemo_;
    bool isPlaying_ = false;
    std::shared_ptr<AVAudioPlayer> audioPlayer_;
    std::shared_ptr<VoiceMemoController> voiceMemoController_;
};

}  // namespace mv
