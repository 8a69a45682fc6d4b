/*
 * Watches the application's raw X11 events to learn when the server exposes, unmaps or destroys
 * one window. isShown combines that with Qt's own word. The filter is installed only on the xcb
 * platform; elsewhere the server flag is not consulted.
 */
#include "platform/ui/view/ServerExposure.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <utility>

namespace mv {

ServerExposure::ServerExposure(QWindow& window)
    : window_(window), x11_(QGuiApplication::platformName() == QLatin1String("xcb")) {
    if (x11_) qGuiApp->installNativeEventFilter(this);
}

ServerExposure::~ServerExposure() {
    if (x11_ && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool ServerExposure::isShown() const { return window_.isExposed() && (!x11_ || exposedByServer_); }

bool ServerExposure::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // The handle is tested first because winId would create the native window if there were none.
    if (eventType != "xcb_generic_event_t" || window_.handle() == nullptr) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const auto own = static_cast<xcb_window_t>(window_.winId());
    // The high bit marks an event another client sent.
    switch (event->response_type & 0x7f) {
    case XCB_EXPOSE:
        if (reinterpret_cast<const xcb_expose_event_t*>(event)->window == own) exposedByServer_ = true;
        break;
    case XCB_UNMAP_NOTIFY:
        if (reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == own) exposedByServer_ = false;
        break;
    case XCB_DESTROY_NOTIFY:
        // Qt destroys its own windows only after they are closed, and hears no more of them.
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == own) {
            exposedByServer_ = false;
            // Emptied before the call, so the handler runs once for each time it is set.
            if (auto handler = std::exchange(destroyed_, nullptr)) handler();
        }
        break;
    default: break;
    }
    // Qt still gets the event.
    return false;
}

}  // namespace mv
