/*
 * Passes camera calls on to the media module's stream and its frames to previewChanged.
 */
#include "platform/media/CameraCapture.h"

#include "platform/media/MediaModule.h"

namespace mv {

bool CameraCapture::isAvailable() { return mediaModule().hasCamera(); }

CameraCapture::CameraCapture()
    : stream_(mediaModule().makeCamera([this](const QImage& frame) {
          // Looked up for each frame, so it may be set after construction; frames before that are
          // dropped.
          if (previewChanged) previewChanged(frame);
      })) {}

CameraCapture::~CameraCapture() = default;

void CameraCapture::start() { stream_->start(); }
void CameraCapture::stop() { stream_->stop(); }
void CameraCapture::capture(std::function<void(const QImage&)> taken) { stream_->capture(std::move(taken)); }

}  // namespace mv
