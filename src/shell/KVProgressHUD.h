#pragma once
// A heads-up panel laid over a view while a task runs: a dark rounded rectangle in the middle
// with a spinning indicator or a progress pie, an optional label and details label. It can run
// the task on a thread of its own and hide when the task ends. The panel belongs to the main
// thread; the mode, texts and progress may be set from the task's thread and take effect on the
// main thread.
#include "platform/foundation/Value.h"
#include "platform/graphics/Font.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/ProgressView.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mv {

class KVProgressHUD;
class Timer;

class KVProgressHUDDelegate {
public:
    virtual ~KVProgressHUDDelegate() = default;
    virtual void progressHUDWasHidden(KVProgressHUD& hud) = 0;
};

// The pie of the determinate mode.
class KVRoundProgressView : public UIProgressView {
public:
    // 37 x 37 at the origin.
    KVRoundProgressView();
    void drawRect(CGRect rect) override;
};

enum KVProgressHUDMode { KVProgressHUDModeIndeterminate = 0, KVProgressHUDModeDeterminate = 1 };

class KVProgressHUD : public UIView {
public:
    // A panel over the view's bounds; a null view raises "KVProgressHUDViewIsNillException".
    static std::shared_ptr<KVProgressHUD> initWithView(const UIView* view);
    static std::shared_ptr<KVProgressHUD> initWithWindow(const UIView* window) { return initWithView(window); }
    explicit KVProgressHUD(CGRect frame);
    ~KVProgressHUD() override;

    int mode() const { return mode_; }
    void setMode(int mode);
    std::optional<std::string> labelText() const { return labelText_; }
    void setLabelText(std::optional<std::string> text);
    std::optional<std::string> detailsLabelText() const { return detailsLabelText_; }
    void setDetailsLabelText(std::optional<std::string> text);
    float progress() const { return progress_; }
    void setProgress(float progress);

    void show(bool animated);
    void hide(bool animated);
    // Runs the task on a new thread, shows the panel, and hides it once the task has returned.
    void showWhileExecuting(std::function<void()> task, bool animated);

    std::weak_ptr<KVProgressHUDDelegate> delegate;
    float xOffset = 0;
    float yOffset = 0;
    float radius = 10;
    float opacity = 0.9f;
    // Seconds before the panel appears (0: at once) and the shortest time it stays once shown.
    float graceTime = 0;
    float minShowTime = 0;
    std::atomic<bool> taskInProgress = false;
    std::shared_ptr<UIFont> labelFont = UIFont::boldSystemFontOfSize(22);
    std::shared_ptr<UIFont> detailsLabelFont = UIFont::boldSystemFontOfSize(16);

    float width() const { return width_; }
    float height() const { return height_; }
    bool isFinished() const { return isFinished_; }
    bool useAnimation() const { return useAnimation_; }
    const std::shared_ptr<UIView>& indicator() const { return indicator_; }
    const std::shared_ptr<UILabel>& label() const { return label_; }
    const std::shared_ptr<UILabel>& detailsLabel() const { return detailsLabel_; }

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

private:
    void updateIndicators();
    void showUsingAnimation(bool animated);
    void hideUsingAnimation(bool animated);
    void done();
    void cleanUp();
    // Runs `work` on the main thread, later, while the panel lives.
    void onMainThread(std::function<void(KVProgressHUD&)> work);
    // Styles the label with the text and places it centred at y 0; answers its size.
    CGSize placeLabel(UILabel& label, const std::string& text, const std::shared_ptr<UIFont>& font);

    std::atomic<int> mode_ = KVProgressHUDModeIndeterminate;
    std::optional<std::string> labelText_;
    std::optional<std::string> detailsLabelText_;
    std::atomic<float> progress_ = 0;
    bool useAnimation_ = false;
    bool isFinished_ = false;
    float width_ = 0;
    float height_ = 0;
    std::optional<Date> showStarted_;
    std::shared_ptr<Timer> graceTimer_;
    std::shared_ptr<Timer> minShowTimer_;
    std::shared_ptr<UIView> indicator_;
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UILabel> detailsLabel_;
};

}  // namespace mv
