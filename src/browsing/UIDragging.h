#pragma once
// One in-application drag: an image of the dragged view follows the finger, pulsing, with a badge
// for the current operation; the view under the finger that takes drops is told as the drag
// enters, moves over and leaves it, and at the end the image slides into place, back home or
// away in a puff. The data travels on a pasteboard the source filled; the engine only carries it.
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/view/Window.h"

#include <memory>

namespace mv {

class UIDragging;
class UIPasteboard;

enum UIDragOperation : unsigned {
    UIDragOperationNone = 0,
    UIDragOperationCopy = 1,
    UIDragOperationMove = 2,
    UIDragOperationDelete = 32,
};

// The origin of a drag; every message is optional.
class UIDraggingSource {
public:
    virtual ~UIDraggingSource() = default;
    virtual void draggableBeganAt(UIDragging&, CGPoint) {}
    virtual void draggableMovedTo(UIDragging&, CGPoint) {}
    virtual void draggableWillEndAt(UIDragging&, CGPoint) {}
    virtual void draggableEndedAt(UIDragging&, CGPoint, bool /*deposited*/) {}
};

// A view that takes drops derives from this too.
class UIDraggingDestination {
public:
    virtual ~UIDraggingDestination() = default;
    virtual bool canBecomeDragDestinationForDraggable(UIDragging&) = 0;
    virtual unsigned draggingEnteredWithDraggable(UIDragging&) = 0;
    virtual unsigned draggingUpdatedWithDraggable(UIDragging&) = 0;
    virtual void draggingExitedWithDraggable(UIDragging&) = 0;
    // YES accepts the drop and may store where the image slides to (window coordinates).
    virtual bool performDragOperationWithDraggable(UIDragging&, CGRect* slideRect) = 0;
    virtual void finishDragOperation(UIDragging&, bool succeeded) = 0;
};

class UIDragging : public std::enable_shared_from_this<UIDragging> {
public:
    UIDragging();
    ~UIDragging();

    // Not while isDragging.
    void beginForView(UIView& view, const std::shared_ptr<UIImage>& image, std::shared_ptr<UIDraggingSource> source,
                      std::shared_ptr<UIPasteboard> pasteboard, const UITouch& touch, UIEvent* event);
    void continueWithTouch(const UITouch& touch, UIEvent* event);
    void endWithTouch(const UITouch& touch, UIEvent* event, bool cancelled);

    // The finger in the view's coordinates; (0, 0) without a window.
    CGPoint locationInView(const UIView* view) const;
    unsigned dragOperation() const { return dragOperation_; }
    void setDragOperation(unsigned operation);
    void startPulsating();
    void stopPulsating();

    bool isDragging() const { return isDragging_; }
    void setIsDragging(bool dragging) { isDragging_ = dragging; }
    UIWindow* window() const { return window_; }
    CGPoint locationInWindow() const { return locationInWindow_; }
    void setLocationInWindow(CGPoint p) { locationInWindow_ = p; }
    const std::shared_ptr<UIPasteboard>& pasteboard() const { return pasteboard_; }
    void setPasteboard(std::shared_ptr<UIPasteboard> pasteboard) { pasteboard_ = std::move(pasteboard); }
    UIEvent* event() const { return event_; }
    void setEvent(UIEvent* event) { event_ = event; }
    const std::shared_ptr<UIDraggingSource>& source() const { return source_; }
    void setSource(std::shared_ptr<UIDraggingSource> source) { source_ = std::move(source); }
    UIDraggingDestination* draggingDestination() const { return destination_; }
    // The floating image and its badge (tests and destinations look at them).
    UIImageView* actualView() const { return actualView_.get(); }
    UIImageView* dragIndicatorView() const { return dragIndicatorView_.get(); }

private:
    void updateDestination();
    void setDestination(UIDraggingDestination* destination);
    void placeOverSourceView();

    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIImageView> actualView_;
    std::shared_ptr<UIImageView> dragIndicatorView_;
    unsigned dragOperation_ = UIDragOperationNone;
    UIWindow* window_ = nullptr;
    std::shared_ptr<UIView> windowKeeper_;
    CGPoint locationInWindow_{};
    bool isDragging_ = false;
    std::shared_ptr<UIPasteboard> pasteboard_;
    UIEvent* event_ = nullptr;
    std::shared_ptr<UIDraggingSource> source_;
    UIDraggingDestination* destination_ = nullptr;
    std::shared_ptr<UIView> destinationKeeper_;  // the destination view, held during the drag
};

}  // namespace mv
