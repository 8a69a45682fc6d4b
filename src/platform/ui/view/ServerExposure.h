#pragma once
// Whether the display server shows a window, so that a frame drawn into it reaches the screen.
// Qt takes an X11 window for exposed as soon as the window is mapped, also inside a window
// manager's frame that is not mapped yet; what it draws then is lost, and the server's own Expose
// comes once the window can be seen. There a window counts as shown from its first Expose until it
// is unmapped; on other platforms Qt's word is taken.
#include <QAbstractNativeEventFilter>

#include <functional>

class QWindow;

namespace mv {

class ServerExposure : public QAbstractNativeEventFilter {
public:
    explicit ServerExposure(QWindow& window);
    ~ServerExposure() override;
    ServerExposure(const ServerExposure&) = delete;
    ServerExposure& operator=(const ServerExposure&) = delete;

    bool isShown() const;
    // Called once the display server says another client destroyed the window.
    void setDestroyedHandler(std::function<void()> handler) { destroyed_ = std::move(handler); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWindow& window_;
    const bool x11_;
    bool exposedByServer_ = false;
    std::function<void()> destroyed_;
};

}  // namespace mv
