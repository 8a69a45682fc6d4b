// The one hue-linearised model of the process: built on first request under a mutex and shared
// by every hue-linearised colour space until exit.
#pragma once

#include "engine/linearhue/LinearHueModel.h"

#include <memory>
#include <mutex>

namespace mv::engine {

class cLinearHueModelCache {
public:
    // Remembers the last option a colour space was made with; the model is the same for every
    // option and nothing reads it.
    static void SetOption(int option);
    // 0 with the model in out (built by the first call, which may take long; concurrent callers
    // wait for it), or 2 when memory ran out while building (out untouched; a later call tries
    // again).
    static int GetModel(const cLinearHueModel** out);
};

}  // namespace mv::engine
