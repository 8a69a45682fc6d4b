#include "platform/ui/view/PresentedFrames.h"

#include "platform/graphics/LayerCommit.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace mv::PresentedFrames {

namespace {

unsigned frames = 0;
bool due = false;
bool moving = false;
unsigned motions = 0;

}  // namespace

void frameDue() { due = true; }

void framePresented(bool stillMoving) {
    ++frames;
    due = false;
    moving = stillMoving;
}

Motion::Motion() { ++motions; }

Motion::~Motion() { --motions; }

State current() {
    // The frames drawn so far may still sit in the connection's buffer; an outside reader of the
    // screen must find them there. A bare round trip, not QGuiApplication::sync(): running the loop
    // here would serve whatever came meanwhile (a peer's request, its question to the user) inside
    // the caller.
    // (The offscreen platform may answer for X11 too, without a connection.)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return {frames, due || moving || motions > 0 || layerCommitPending()};
}

}  // namespace mv::PresentedFrames
