#pragma once
// Colour spaces of the drawing layer: the device spaces and ICC-based spaces that carry a
// profile. Colours are drawn through Qt in sRGB; an ICC-based space converts its colours there
// with Little CMS.
#include <QColor>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace mv {

class CGColorSpace {
public:
    enum class Model { Gray, RGB, CMYK };

    static std::shared_ptr<const CGColorSpace> deviceGray();
    static std::shared_ptr<const CGColorSpace> deviceRGB();
    static std::shared_ptr<const CGColorSpace> deviceCMYK();

    // A space defined by an ICC profile of `components` channels (1, 3 or 4), each in the range
    // range[2i]..range[2i+1]. Null when the bytes are no profile of that many channels or the
    // alternate space has another number of components.
    static std::shared_ptr<const CGColorSpace> createICCBased(size_t components, const float* range,
                                                              std::span<const uint8_t> profile,
                                                              std::shared_ptr<const CGColorSpace> alternate);

    ~CGColorSpace();
    CGColorSpace(const CGColorSpace&) = delete;
    CGColorSpace& operator=(const CGColorSpace&) = delete;

    Model model() const { return model_; }
    size_t numberOfComponents() const;
    bool isICCBased() const { return !icc_.empty(); }
    const std::vector<uint8_t>& iccData() const { return icc_; }
    const std::shared_ptr<const CGColorSpace>& alternate() const { return alternate_; }

    // The sRGB colour that shows the given components (numberOfComponents of them).
    QColor displayColor(const float* components, float alpha) const;

private:
    CGColorSpace(Model model, std::vector<uint8_t> icc, std::vector<float> range,
                 std::shared_ptr<const CGColorSpace> alternate, void* toSRGB);
    static std::shared_ptr<const CGColorSpace> device(Model model);

    Model model_;
    std::vector<uint8_t> icc_;
    std::vector<float> range_;
    std::shared_ptr<const CGColorSpace> alternate_;
    void* toSRGB_ = nullptr;  // Little CMS transform from the profile to sRGB, floats in and out
};

}  // namespace mv
