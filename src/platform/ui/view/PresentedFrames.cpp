#include "platform/ui/view/PresentedFrames.h"

#include "platform/graphics/LayerCommit.h"

#include <QGuiApplication>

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
    // screen must find them there.
    if (qGuiApp) QGuiApplication::sync();
    return {frames, due || moving || motions > 0 || layerCommitPending()};
}

}  // namespace mv::PresentedFrames
