#pragma once
// Holds the desktop's screen saver off while asked to, through the freedesktop screen-saver
// service on the session bus (Inhibit answers a cookie, UnInhibit hands it back). The calls do
// not block: a release asked for while the hold is still being granted follows once the cookie
// arrives. Without a session bus or the service nothing is held, and that is logged once.
#include <cstdint>
#include <memory>
#include <optional>

namespace mv {

class ScreenSaverInhibitor {
public:
    ScreenSaverInhibitor();
    void setInhibited(bool on);
    // What was last asked for.
    bool isInhibited() const { return state_->wanted; }

private:
    struct State {
        bool wanted = false;
        bool pending = false;
        std::optional<uint32_t> cookie;
        bool warned = false;
    };
    static void inhibit(const std::shared_ptr<State>& state);
    static void release(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

}  // namespace mv
