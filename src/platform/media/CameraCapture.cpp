#include "platform/media/CameraCapture.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace mv {

bool CameraCapture::isAvailable() { return !QMediaDevices::videoInputs().isEmpty(); }

CameraCapture::CameraCapture()
    : session_(std::make_unique<QMediaCaptureSession>()),
      camera_(std::make_unique<QCamera>(QMediaDevices::defaultVideoInput())),
      imageCapture_(std::make_unique<QImageCapture>()),
      sink_(std::make_unique<QVideoSink>()) {
    session_->setCamera(camera_.get());
    session_->setImageCapture(imageCapture_.get());
    session_->setVideoSink(sink_.get());
    QObject::connect(sink_.get(), &QVideoSink::videoFrameChanged, sink_.get(), [this](const QVideoFrame& frame) {
        if (previewChanged) previewChanged(frame.toImage());
    });
    QObject::connect(imageCapture_.get(), &QImageCapture::imageCaptured, imageCapture_.get(),
                     [this](int, const QImage& image) {
                         if (auto taken = std::exchange(taken_, nullptr)) taken(image);
                     });
    QObject::connect(imageCapture_.get(), &QImageCapture::errorOccurred, imageCapture_.get(),
                     [this](int, QImageCapture::Error, const QString&) {
                         if (auto taken = std::exchange(taken_, nullptr)) taken(QImage());
                     });
}

CameraCapture::~CameraCapture() {
    sink_->disconnect();
    imageCapture_->disconnect();
    camera_->stop();
}

void CameraCapture::start() { camera_->start(); }
void CameraCapture::stop() { camera_->stop(); }

void CameraCapture::capture(std::function<void(const QImage&)> taken) {
    taken_ = std::move(taken);
    if (!imageCapture_->isReadyForCapture() || imageCapture_->capture() < 0)
        if (auto t = std::exchange(taken_, nullptr)) t(QImage());
}

}  // namespace mv
