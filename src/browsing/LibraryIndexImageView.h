#pragma once
// An index image with a marker the finger drags along it; the marker's place is a position from
// 0 (left end) to 1 (right end), told to the delegate while the user drags.
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/view/Touch.h"

#include <memory>

namespace mv {

class LibraryIndexImageView;

class LibraryIndexImageViewDelegate {
public:
    virtual ~LibraryIndexImageViewDelegate() = default;
    virtual void libraryIndexImageViewPositionDidChange(LibraryIndexImageView& view) = 0;
};

class LibraryIndexImageView : public UIImageView {
public:
    explicit LibraryIndexImageView(CGRect frame);

    float position() const { return position_; }
    // Clamped to 0 ... 1; the marker moves there, animated.
    void setPosition(float position);
    void moveSelectionToPosition(float position, bool animated);
    std::shared_ptr<LibraryIndexImageViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<LibraryIndexImageViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<UIImageView>& selectionView() const { return selectionView_; }
    // While the user drags the marker.
    bool isPositionChangeInitiator() const { return isPositionChangeInitiator_; }

    void touchesBegan(const TouchSet& touches, UIEvent* event) override;
    void touchesMoved(const TouchSet& touches, UIEvent* event) override;
    void touchesEnded(const TouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override;

private:
    void follow(const UITouch& touch, bool animated);

    float position_ = 0;
    std::weak_ptr<LibraryIndexImageViewDelegate> delegate_;
    std::shared_ptr<UIImageView> selectionView_;
    bool isPositionChangeInitiator_ = false;
};

}  // namespace mv
