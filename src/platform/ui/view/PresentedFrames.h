#pragma once
// What the desktop windows show of the layer trees: how many frames the hosts have put on the
// screen, and whether the last one is behind (a change not drawn yet, animations still running in
// it, or views moving by timers of their own). The view dump reports it, so that a look from outside reads pixels only once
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
// Held while a view moves by a timer of its own rather than by animations (a scroll view running
// out or paging, a wheel's stroke not yet ended): the screen is behind until every one is let go.
class Motion {
public:
    Motion();
    ~Motion();
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;
};

// After the display server has been handed every frame counted (a round trip to it).
State current();

}  // namespace mv::PresentedFrames
