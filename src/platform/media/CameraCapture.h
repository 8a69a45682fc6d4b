#pragma once
// A camera that Qt Multimedia lists: a live picture and one still on request.
#include <QImage>

#include <functional>
#include <memory>

namespace mv {

class CameraStream;

class CameraCapture {
public:
    // Whether Qt Multimedia lists a camera.
    static bool isAvailable();

    CameraCapture();
    ~CameraCapture();
    void start();
    void stop();
    // Frames of the live picture, and the still once taken (a null image when it failed).
    std::function<void(const QImage&)> previewChanged;
    void capture(std::function<void(const QImage&)> taken);

private:
    std::unique_ptr<CameraStream> stream_;
};

}  // namespace mv
