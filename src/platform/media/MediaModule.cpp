#include "platform/media/MediaModule.h"

#include "platform/foundation/Module.h"

namespace mv {

MediaModule& mediaModule() { return openModule<MediaModule>("media"); }

}  // namespace mv
