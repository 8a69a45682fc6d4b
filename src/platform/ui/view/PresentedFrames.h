#pragma once
// What the desktop windows show of the layer trees: how many frames the hosts have put on the
// screen, and whether the last one is behind (a change not drawn yet, or animations still
// running in it). The view dump reports it, so that a look from outside reads pixels only once
// what it saw in the tree is on the screen.
namespace mv::PresentedFrames {

struct State {
    unsigned frames = 0;
    bool behind = false;
};

// The window host: the tree changed and a frame is due.
void frameDue();
// The window host, once it has drawn a frame; `moving` when animations ran in it.
void framePresented(bool moving);
// After the display server has been handed every frame counted (a round trip to it).
State current();

}  // namespace mv::PresentedFrames
