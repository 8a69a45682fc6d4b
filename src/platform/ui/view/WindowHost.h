#pragma once
// The on-screen host of a window: a Qt window showing the window's shown part (below the status
// bar while it shows) scaled uniformly to the largest size that fits, centred on a black ground,
// turning the mouse into one touch, the wheel into steps of the scroll view under the pointer and
// passing typed keys to the window. Its size is kept across runs.
#include "platform/graphics/Geometry.h"
#include "platform/ui/view/ServerExposure.h"

#include <QRasterWindow>

#include <memory>
#include <optional>
#include <string>

namespace mv {

class UIView;
class UIWindow;

class WindowHost : public QRasterWindow {
public:
    explicit WindowHost(UIWindow& window);
    ~WindowHost() override;

    // The part of a window the desktop shows: below the status bar while it shows (for a window
    // at the screen's top), else the whole window.
    static CGRect shownBounds(const UIWindow& window);
    // Where a rectangle of the window lies in this host's pixels.
    QRect rectForRect(CGRect rect) const;

    // Where the window's shown part lies in the host, in its (device-independent) pixels.
    QRectF pictureRect() const;
    // Pixels per point of the picture.
    double pixelsPerPoint() const;
    // A position in the host as a point of the window; none outside the picture.
    std::optional<CGPoint> pointAt(QPointF position) const;
    // A position in the host as a point of the window, also outside the picture (a drag that
    // left it goes on).
    CGPoint pointNear(QPointF position) const;

    // Writes the size it has now, when it was shown and the size changed since the last write.
    // The end of the program calls it after the user's data; it is written when the host goes too.
    void saveSize();

    // Points a notch of the wheel (120 eighths of a degree) moves the content.
    static constexpr float kPointsPerWheelNotch = 40;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The size the window opens at: the one it had when the program last ended (fitted to this
    // screen), maximised again when it was, else the shown part at the largest scale up to two
    // pixels a point whose window fits the screen.
    QSize startingSize();
    // The innermost scroll view under a point that takes a stroke (its drag's recogniser), or the
    // one that took the stroke's drag so far.
    void scrollWheel(CGPoint point, CGPoint distance, bool ended, bool momentum);
    // When a mouse event happened on the clock: its own time, counted from its button's press,
    // which is taken as now.
    double clockTime(const QMouseEvent& event) const;

    UIWindow& window_;
    // Only a frame drawn while the display server shows the window reaches the screen.
    ServerExposure exposure_{*this};
    std::weak_ptr<UIView> wheelTarget_;
    bool shown_ = false;
    bool startsMaximised_ = false;
    // The size when not maximised, and the one before it.
    QSize normalSize_;
    QSize previousNormalSize_;
    std::string savedText_;
    bool pressed_ = false;
    // The clock's time less the event time (seconds) at the press.
    double pressClockOffset_ = 0;
};

}  // namespace mv
