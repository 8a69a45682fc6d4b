#pragma once
// One row of the measuring-device screen: a stored measurement as the device delivered it and
// the guide colour matched to it (an empty colour carrying the device's colour name when none
// matched). Made on a background queue, then only read.
#include "colormodel/CLColor.h"
#include "colormodel/CLLibrary.h"
#include "device/MVTintoraDevice.h"

#include <memory>

namespace mv {

struct MVDeviceColor {
    TintoraEntryPtr entry;
    CLColorRef color;
};

using MVDeviceColorPtr = std::shared_ptr<const MVDeviceColor>;

}  // namespace mv
