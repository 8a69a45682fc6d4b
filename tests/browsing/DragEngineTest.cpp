/*
 * Drives a UIDragging with injected touches and checks the floating image, the operation in force,
 * the calls made and the views left in the window. A Chip forwards its own touches to its
 * UIDragging and is also the source of the drag, while two Strips at the top of the window act as
 * destinations. Chip and Strips write to one CallRecorder, so an expected list also fixes the
 * order of calls between source and destinations. The tests call step() to let the lift, slide and
 * puff animations run, and look before and after it. A separate test checks moveItemsAtIndexes on
 * small arrays.
 */
#include "platform/foundation/ObjectMoving.h"
#include "browsing/UIDragging.h"
#include "platform/ui/controls/ImageView.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;
using test::UITest;

// The 40 x 30 size differs from the 50 x 40 chip, so the bounds of the floating view tell whether
// it has the image's size or the chip's.
std::shared_ptr<UIImage> chipImage() {
    QImage pixels(40, 30, QImage::Format_ARGB32);
    pixels.fill(Qt::red);
    return UIImage::imageWithCGImage(CGImage::create(pixels, CGColorSpace::deviceRGB()));
}

// A chip that drags itself, telling the recorder what the engine tells it.
class Chip : public UIView, public UIDraggingSource {
public:
    Chip(CGRect frame, CallRecorder& recorder) : UIView(frame), recorder_(recorder) {}
    // The source is handed over through sharedFromThis(), so a Chip has to be owned by a
    // shared_ptr, as SetUp does.
    void touchesBegan(const TouchSet& touches, UIEvent* event) override {
        dragging->beginForView(*this, chipImage(), std::dynamic_pointer_cast<UIDraggingSource>(sharedFromThis()),
                               nullptr, **touches.begin(), event);
    }
    void touchesMoved(const TouchSet& touches, UIEvent* event) override { dragging->continueWithTouch(**touches.begin(), event); }
    void touchesEnded(const TouchSet& touches, UIEvent* event) override { dragging->endWithTouch(**touches.begin(), event, false); }
    // The last argument of endWithTouch is the difference between a lifted finger (false) and a
    // cancelled touch (true).
    void touchesCancelled(const TouchSet& touches, UIEvent* event) override {
        dragging->endWithTouch(**touches.begin(), event, true);
    }
    // Sets the operation from inside the move callback, so with deleteOnMove it is already in
    // force when the finger lifts.
    void draggableMovedTo(UIDragging& d, CGPoint) override {
        if (deleteOnMove) d.setDragOperation(UIDragOperationDelete);
    }
    // Writes point and outcome into one string, such as "source ended {200, 300} NO".
    void draggableEndedAt(UIDragging&, CGPoint p, bool deposited) override {
        recorder_.record("source ended " + NSStringFromCGPoint(p) + (deposited ? " YES" : " NO"));
    }
    std::shared_ptr<UIDragging> dragging = std::make_shared<UIDragging>();
    bool deleteOnMove = false;

private:
    CallRecorder& recorder_;
};

class Strip : public UIView, public UIDraggingDestination {
public:
    Strip(CGRect frame, std::string name, CallRecorder& recorder) : UIView(frame), name_(std::move(name)), recorder_(recorder) {}
    bool canBecomeDragDestinationForDraggable(UIDragging&) override { return true; }
    // Entering answers Copy and updating answers Move, so dragOperation() shows which of the two
    // callbacks was asked last.
    unsigned draggingEnteredWithDraggable(UIDragging&) override {
        recorder_.record(name_ + " entered");
        return UIDragOperationCopy;
    }
    unsigned draggingUpdatedWithDraggable(UIDragging&) override {
        recorder_.record(name_ + " updated");
        return UIDragOperationMove;
    }
    void draggingExitedWithDraggable(UIDragging&) override { recorder_.record(name_ + " exited"); }
    // The slide rectangle is filled in whatever the result is. Its centre is (200 + 10, 300 + 5) =
    // (210, 305), where the floating image has to end after an accepted drop.
    bool performDragOperationWithDraggable(UIDragging&, CGRect* slide) override {
        recorder_.record(name_ + " perform");
        *slide = CGRectMake(200, 300, 20, 10);
        return accepts;
    }
    void finishDragOperation(UIDragging&, bool succeeded) override {
        recorder_.record(name_ + (succeeded ? " finish YES" : " finish NO"));
    }
    bool accepts = true;

private:
    std::string name_;
    CallRecorder& recorder_;
};

class DragEngine : public UITest {
protected:
    // Strip A covers y from 0 to 100, B from 100 to 200, and the chip 400 to 440, so a point such
    // as (200, 300) lies over no destination. These three subviews are the count the window must
    // return to after a drag.
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        chip = std::make_shared<Chip>(CGRectMake(10, 400, 50, 40), recorder);
        a = std::make_shared<Strip>(CGRectMake(0, 0, 320, 100), "A", recorder);
        b = std::make_shared<Strip>(CGRectMake(0, 100, 320, 100), "B", recorder);
        window->addSubview(a);
        window->addSubview(b);
        window->addSubview(chip);
    }
    // Chip and strips keep a reference to the recorder. It is declared before them and so
    // destroyed after the fixture's own pointers to them.
    CallRecorder recorder;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<Chip> chip;
    std::shared_ptr<Strip> a, b;
};

TEST_F(DragEngine, LiftsTheImageAboveTheFingerAndPulses) {
    TouchInjector finger(*window);
    // (35, 420) is the centre of the chip: 10 + 50 / 2 and 400 + 40 / 2.
    finger.down({35, 420});
    UIImageView* floating = chip->dragging->actualView();
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->superview(), window.get());
    EXPECT_EQ(floating->layer()->presentation().position, CGPointMake(35, 420));  // starts over the chip
    step(0.2);
    // The image rises by half its height, 30 / 2 = 15, so its lower edge rests at the finger.
    EXPECT_EQ(floating->center(), CGPointMake(35, 405));
    EXPECT_EQ(floating->bounds().size, CGSizeMake(40, 30));
    EXPECT_NE(floating->layer()->animationForKey("_pulsate"), nullptr);
    EXPECT_TRUE(chip->dragging->isDragging());
    finger.up({35, 420});
    step(0.3);
}

TEST_F(DragEngine, ReleasedOverNothingSlidesHome) {
    TouchInjector finger(*window);
    finger.down({35, 420});
    step(0.2);
    finger.move({200, 300});
    EXPECT_EQ(chip->dragging->dragOperation(), unsigned(UIDragOperationNone));
    finger.up({200, 300});
    // Taken before the step, because actualView() is null once the slide home is over.
    UIImageView* floating = chip->dragging->actualView();
    // The model values hold the end of the slide at once: the chip's centre, and the chip's 50 x
    // 40 in place of the image's 40 x 30.
    EXPECT_EQ(floating->center(), CGPointMake(35, 420));
    EXPECT_EQ(floating->bounds().size, CGSizeMake(50, 40));
    // The source hears of the end when the finger lifts, not when the slide is done.
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"source ended {200, 300} NO"});
    step(0.3);
    EXPECT_EQ(chip->dragging->actualView(), nullptr);
    EXPECT_FALSE(chip->dragging->isDragging());
    EXPECT_EQ(window->subviews().size(), 3u);
}

TEST_F(DragEngine, MovingFromOneDestinationToAnotherExitsBeforeEntering) {
    TouchInjector finger(*window);
    finger.down({35, 420});
    // The move that enters a strip reports "entered" alone; the next move inside the same strip
    // reports "updated". B is entered by the last move, so no "B updated" appears below.
    finger.move({100, 50});
    EXPECT_EQ(chip->dragging->dragOperation(), unsigned(UIDragOperationCopy));
    EXPECT_FLOAT_EQ(chip->dragging->dragIndicatorView()->alpha(), 1);
    finger.move({110, 60});
    EXPECT_EQ(chip->dragging->dragOperation(), unsigned(UIDragOperationMove));
    finger.move({100, 150});
    // B starts at y = 100, so (100, 150) in the window is (100, 50) in B.
    EXPECT_EQ(chip->dragging->locationInView(b.get()), CGPointMake(100, 50));
    finger.up({100, 150});
    // The destination performs and finishes before the source is told, and the source gets YES
    // because B accepted.
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"A entered", "A updated", "A exited", "B entered", "B perform",
                                                            "B finish YES", "source ended {100, 150} YES"}));
    EXPECT_EQ(chip->dragging->actualView()->center(), CGPointMake(210, 305));
    EXPECT_EQ(chip->dragging->actualView()->bounds().size, CGSizeMake(20, 10));
    step(0.3);
    EXPECT_FLOAT_EQ(chip->dragging->dragIndicatorView()->alpha(), 0);
}

TEST_F(DragEngine, CancelExitsTheDestinationAndGoesHome) {
    TouchInjector finger(*window);
    finger.down({35, 420});
    finger.move({100, 50});
    finger.cancel();
    // A cancelled drag leaves the destination without asking it to perform, yet still finishes it
    // with NO. The point told to the source is that of the last move.
    EXPECT_EQ(recorder.calls(), (std::vector<std::string>{"A entered", "A exited", "A finish NO", "source ended {100, 50} NO"}));
    EXPECT_EQ(chip->dragging->actualView()->center(), CGPointMake(35, 420));
    step(0.3);
}

TEST_F(DragEngine, DeleteWithoutADestinationVanishesInAPuff) {
    chip->deleteOnMove = true;
    TouchInjector finger(*window);
    finger.down({35, 420});
    step(0.2);
    finger.move({200, 300});
    EXPECT_EQ(chip->dragging->dragOperation(), unsigned(UIDragOperationDelete));
    finger.up({200, 300});
    EXPECT_FLOAT_EQ(chip->dragging->actualView()->alpha(), 0);
    // The puff plays at the image's centre.
    bool puff = false;
    // The puff is recognised as an image view that is animating. Its centre is 15 above the
    // release point, 300 - 15 = 285, since the image floats above the finger.
    for (auto& v : window->subviews())
        if (auto image = std::dynamic_pointer_cast<UIImageView>(v); image && image->isAnimating())
            puff = image->center() == CGPointMake(200, 285);
    EXPECT_TRUE(puff);
    // A deletion counts as not deposited.
    EXPECT_EQ(recorder.calls(), std::vector<std::string>{"source ended {200, 300} NO"});
    step(0.4);
    // Both the faded image and the puff have left the window; strips and chip remain.
    EXPECT_EQ(window->subviews().size(), 3u);
}

TEST(ObjectMoving, MovesIndexesInFrontOfTheTarget) {
    using V = std::vector<char>;
    struct Case {
        V array;
        // Indexes and target refer to the array before anything is moved. With {0, 2} and 4 in a b
        // c d e, the target is e: a and c are taken out, keep their order and go in front of it,
        // giving b d a c e.
        IndexSet indexes;
        size_t to;
        V expected;
    } cases[] = {
        {{'a', 'b', 'c', 'd'}, {1}, 3, {'a', 'c', 'b', 'd'}},
        {{'a', 'b', 'c', 'd'}, {3}, 1, {'a', 'd', 'b', 'c'}},
        {{'a', 'b', 'c', 'd', 'e'}, {0, 2}, 4, {'b', 'd', 'a', 'c', 'e'}},
        {{'a', 'b'}, {0}, 0, {'a', 'b'}},
    };
    // The array is changed in place, so each case holds its own copy.
    for (auto& c : cases) {
        moveItemsAtIndexes(c.array, c.indexes, c.to);
        EXPECT_EQ(c.array, c.expected);
    }
}

}  // namespace
}  // namespace mv
