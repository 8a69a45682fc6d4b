#include "platform/graphics/JpegLayout.h"

#include <QIODevice>

#include <algorithm>
#include <vector>

namespace mv {

namespace {

// Reads a device forwards through a small buffer, and skips far by seeking.
class ForwardReader {
public:
    explicit ForwardReader(QIODevice& device) : device_(device) {}

    std::optional<uint8_t> byte() {
        if (at_ == size_ && !fill()) return std::nullopt;
        return buffer_[at_++];
    }
    std::optional<uint16_t> be16() {
        const auto high = byte(), low = byte();
        if (!high || !low) return std::nullopt;
        return uint16_t(*high << 8 | *low);
    }
    bool skip(uint64_t count) {
        if (count <= size_ - at_) {
            at_ += count;
            return true;
        }
        count -= size_ - at_;
        at_ = size_ = 0;
        return device_.seek(device_.pos() + qint64(count));
    }

private:
    bool fill() {
        const qint64 read = device_.read(reinterpret_cast<char*>(buffer_), sizeof buffer_);
        at_ = 0;
        size_ = read > 0 ? size_t(read) : 0;
        return size_ > 0;
    }

    QIODevice& device_;
    uint8_t buffer_[4096];
    size_t at_ = 0, size_ = 0;
};

struct Sampling {
    uint64_t horizontal, vertical;
};

// Markers of a frame: every SOFn but the Huffman and arithmetic table markers among them.
bool isFrame(uint8_t marker) { return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC; }
bool isProgressive(uint8_t marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }

uint64_t roundUp(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

// The buffer as the decoder sizes it: each component's blocks, rounded up to whole groups of the
// blocks it contributes to one unit of the interleaving.
uint64_t coefficientBytes(uint64_t width, uint64_t height, const std::vector<Sampling>& components) {
    uint64_t widest = 1, tallest = 1;
    for (const auto& c : components) {
        widest = std::max(widest, c.horizontal);
        tallest = std::max(tallest, c.vertical);
    }
    uint64_t bytes = 0;
    for (const auto& c : components) {
        const uint64_t columns = (width * c.horizontal + 8 * widest - 1) / (8 * widest);
        const uint64_t rows = (height * c.vertical + 8 * tallest - 1) / (8 * tallest);
        bytes += roundUp(columns, c.horizontal) * roundUp(rows, c.vertical) * 128;
    }
    return bytes;
}

// A photo has a few dozen segments before its first scan.
constexpr int kMostSegments = 10000;

// Stops at the first scan; the layout says whether it got there.
std::optional<JpegLayout> walk(QIODevice& device) {
    ForwardReader in(device);
    if (in.byte() != 0xFF || in.byte() != 0xD8) return std::nullopt;
    JpegLayout layout;
    std::vector<Sampling> components;
    bool progressive = false;
    for (int segment = 0; segment < kMostSegments; ++segment) {
        // As the decoder does: bytes before a marker are passed over, and so are fill bytes.
        auto b = in.byte();
        while (b && *b != 0xFF) b = in.byte();
        while (b && *b == 0xFF) b = in.byte();
        if (!b || *b == 0xD9) return layout;
        const uint8_t marker = *b;
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        const auto length = in.be16();
        if (!length || *length < 2) return layout;
        if (isFrame(marker)) {
            // Precision, height, width, the number of components, then 3 bytes for each.
            in.byte();
            const auto height = in.be16(), width = in.be16();
            const auto count = in.byte();
            if (!height || !width || !count || *count == 0 || *length != 8 + 3 * *count) return layout;
            components.clear();
            for (unsigned i = 0; i < *count; ++i) {
                in.byte();
                const auto sampling = in.byte();
                in.byte();
                if (!sampling) return layout;
                const uint64_t horizontal = *sampling >> 4, vertical = *sampling & 0x0F;
                if (horizontal < 1 || horizontal > 4 || vertical < 1 || vertical > 4) return layout;
                components.push_back({horizontal, vertical});
            }
            layout.width = *width;
            layout.height = *height;
            progressive = isProgressive(marker);
            continue;
        }
        if (marker == 0xDA) {
            const auto scanComponents = in.byte();
            if (components.empty() || !scanComponents) return layout;
            if (progressive || *scanComponents < components.size())
                layout.wholeCoefficientBytes = coefficientBytes(layout.width, layout.height, components);
            layout.scanFound = true;
            return layout;
        }
        if (!in.skip(*length - 2)) return layout;
    }
    return layout;
}

}  // namespace

std::optional<JpegLayout> readJpegLayout(QIODevice& device) {
    if (!device.isOpen() || device.isSequential()) return std::nullopt;
    const qint64 position = device.pos();
    if (!device.seek(0)) return std::nullopt;
    auto layout = walk(device);
    device.seek(position);
    return layout;
}

bool jpegTooCostlyToDecode(QIODevice& device) {
    const auto layout = readJpegLayout(device);
    return layout && layout->tooCostlyFullSize();
}

}  // namespace mv
