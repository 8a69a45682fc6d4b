#include "platform/graphics/JpegLayout.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <vector>

namespace mv {

namespace {

// Reads a device forwards through a buffer, and skips far by seeking. Past the end it reads what
// the decoder's source gives there, end markers (FF D9) over and over.
class ForwardReader {
public:
    explicit ForwardReader(QIODevice& device) : device_(device) {}

    uint8_t byte() {
        if (at_ == size_ && !fill()) return kEnd[pastEnd_++ % 2];
        return buffer_[at_++];
    }
    uint16_t be16() {
        const uint8_t high = byte();
        return uint16_t(high << 8 | byte());
    }
    void skip(uint64_t count) {
        if (count <= size_ - at_) {
            at_ += count;
            return;
        }
        count -= size_ - at_;
        at_ = size_ = 0;
        const uint64_t left = uint64_t(std::max<qint64>(device_.size() - device_.pos(), 0));
        if (count <= left && device_.seek(device_.pos() + qint64(count))) return;
        device_.seek(device_.size());
        pastEnd_ += count - std::min(count, left);
    }
    // The next marker as the decoder finds it: whatever comes before its FF is passed over (the
    // bytes of a scan, or stray ones), and so are fill bytes (FF FF) and a stuffed zero (FF 00),
    // which is a scan's data.
    uint8_t marker() {
        for (;;) {
            skipPastFF();
            uint8_t b = byte();
            while (b == 0xFF) b = byte();
            if (b != 0x00) return b;
        }
    }

private:
    static constexpr uint8_t kEnd[2] = {0xFF, 0xD9};

    bool fill() {
        at_ = size_ = 0;
        if (pastEnd_ > 0) return false;
        const qint64 read = device_.read(reinterpret_cast<char*>(buffer_), sizeof buffer_);
        size_ = read > 0 ? size_t(read) : 0;
        return size_ > 0;
    }
    void skipPastFF() {
        for (;;) {
            if (at_ == size_ && !fill()) {
                if (kEnd[pastEnd_++ % 2] == 0xFF) return;
                continue;
            }
            const auto* found = static_cast<const uint8_t*>(std::memchr(buffer_ + at_, 0xFF, size_ - at_));
            if (found) {
                at_ = size_t(found - buffer_) + 1;
                return;
            }
            at_ = size_;
        }
    }

    QIODevice& device_;
    uint8_t buffer_[16384];
    size_t at_ = 0, size_ = 0;
    // Bytes read past the end.
    uint64_t pastEnd_ = 0;
};

struct Component {
    uint8_t id;
    uint64_t horizontal, vertical;
    uint64_t blocks = 0;
};

// The frames the decoder reads (baseline, extended, progressive, and the arithmetic-coded ones);
// it refuses the others.
bool isFrame(uint8_t marker) { return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA; }
bool isProgressive(uint8_t marker) { return marker == 0xC2 || marker == 0xCA; }
bool isArithmetic(uint8_t marker) { return marker == 0xC9 || marker == 0xCA; }
bool isRestart(uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }
// Segments the decoder passes over by their length, taking a length under 2 as none.
bool isPassedOver(uint8_t marker) { return (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE || marker == 0xDC; }
// Those it keeps: comments, and the EXIF and colour profile segments.
bool isKept(uint8_t marker) { return marker == 0xFE || marker == 0xE1 || marker == 0xE2; }
// Tables and the restart interval, which it reads to their exact length or refuses.
bool isTable(uint8_t marker) { return marker == 0xC4 || marker == 0xCC || marker == 0xDB || marker == 0xDD; }

// The coefficients a scan goes through in each block of its components, from its spectral band.
// A DC scan decodes one. A progressive scan of the others goes through its band; where the decoder
// refuses the band, the whole block stands for it. A sequential scan coded with Huffman tables
// decodes only the coefficients its bytes hold (runs of zeros are jumped, and where the bytes end
// the decoder decodes no more), so it costs a pass over its blocks; coded arithmetically it may
// decode its whole block, bytes or not. Each coefficient so decoded is a few decisions of the coder
// in a photo, a few dozen at most. A scan cut short goes on past its bytes with its coder taught by
// them, and can decide every coefficient of every block: as slow as a photo of noise, which no walk
// tells from a photo. It is counted as a photo's, once a coefficient of its band, and the time the
// process reading the picture may take holds the rest.
uint64_t coefficientsPerBlock(bool progressive, bool arithmetic, uint8_t start, uint8_t end) {
    if (progressive && start == 0) return 1;
    if (progressive && start <= end && end < 64) return uint64_t(end - start + 1);
    return progressive || arithmetic ? 64 : 1;
}

uint64_t roundUp(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

// Each component's blocks as the decoder holds them: rounded up to whole groups of the blocks it
// contributes to one unit of the interleaving, as an interleaved scan goes through them.
void countBlocks(uint64_t width, uint64_t height, std::vector<Component>& components) {
    uint64_t widest = 1, tallest = 1;
    for (const auto& c : components) {
        widest = std::max(widest, c.horizontal);
        tallest = std::max(tallest, c.vertical);
    }
    for (auto& c : components) {
        const uint64_t columns = (width * c.horizontal + 8 * widest - 1) / (8 * widest);
        const uint64_t rows = (height * c.vertical + 8 * tallest - 1) / (8 * tallest);
        c.blocks = roundUp(columns, c.horizontal) * roundUp(rows, c.vertical);
    }
}

// The decoder's limits on a frame.
constexpr uint16_t kLargestSide = 65500;
constexpr unsigned kMostComponents = 10, kMostScanComponents = 4;

// Walks the markers as the decoder reads them, through every scan it reads, and stops where the
// decoder stops (at the end, or at a fault it refuses) or where a limit is passed. A fault before
// the first scan leaves the layout without one.
std::optional<JpegLayout> walk(QIODevice& device) {
    ForwardReader in(device);
    if (in.byte() != 0xFF || in.byte() != 0xD8) return std::nullopt;
    JpegLayout layout;
    std::vector<Component> components;
    bool frameDecodable = false, progressive = false, multipleScans = false;
    for (;;) {
        const uint8_t marker = in.marker();
        if (marker == 0xD9) return layout;
        if (isRestart(marker) || marker == 0x01) continue;  // no length
        // Other markers below the frames are faults before the first scan; within scans the
        // decoder passes over them where a restart is due, or stops.
        if (marker < 0xC0) {
            if (layout.scanFound) continue;
            return layout;
        }
        if (isPassedOver(marker) || isTable(marker)) {
            const uint16_t length = in.be16();
            if (isTable(marker) && length < 2) return layout;
            if (isKept(marker) && ++layout.keptSegments > kMostKeptSegments) return layout;
            uint64_t left = length > 2 ? length - 2 : 0;
            if (marker == 0xE2 && left >= 14) {
                char head[14];
                for (char& b : head) b = char(in.byte());
                left -= 14;
                if (std::memcmp(head, "ICC_PROFILE", 12) == 0) layout.profileBytes += left;
            }
            in.skip(left);
            continue;
        }
        if (isFrame(marker)) {
            if (!components.empty()) return layout;  // a second frame
            // Length, precision, height, width, the number of components, then 3 bytes for each.
            const uint16_t length = in.be16();
            const uint8_t precision = in.byte();
            const uint16_t height = in.be16(), width = in.be16();
            const uint8_t count = in.byte();
            if (height == 0 || width == 0 || count == 0 || length != 8 + 3 * count) return layout;
            // The decoder refuses the rest of what it cannot decode only at the first scan.
            frameDecodable = precision == 8 && height <= kLargestSide && width <= kLargestSide && count <= kMostComponents;
            for (unsigned i = 0; i < count; ++i) {
                const uint8_t id = in.byte(), sampling = in.byte();
                in.byte();  // its quantisation table
                const uint64_t horizontal = sampling >> 4, vertical = sampling & 0x0F;
                frameDecodable &= horizontal >= 1 && horizontal <= 4 && vertical >= 1 && vertical <= 4;
                components.push_back({id, horizontal, vertical});
            }
            if (frameDecodable) countBlocks(width, height, components);
            layout.width = width;
            layout.height = height;
            layout.components = count;
            progressive = isProgressive(marker);
            layout.arithmeticCoded = isArithmetic(marker);
            continue;
        }
        if (marker == 0xDA) {
            // A picture decoded in one scan ends with it.
            if (!frameDecodable || (layout.scanFound && !multipleScans)) return layout;
            const uint16_t length = in.be16();
            const uint8_t count = in.byte();
            if (count < 1 || count > kMostScanComponents || length != 6 + 2 * count) return layout;
            uint64_t blocks = 0;
            for (unsigned i = 0; i < count; ++i) {
                const uint8_t id = in.byte();
                in.byte();  // its tables
                const auto named = std::find_if(components.begin(), components.end(), [&](const Component& c) { return c.id == id; });
                if (named == components.end()) return layout;
                blocks += named->blocks;
            }
            const uint8_t start = in.byte(), end = in.byte();
            in.byte();  // the bits of this pass
            if (!layout.scanFound) {
                for (const auto& c : components) layout.pictureBlocks += c.blocks;
                multipleScans = progressive || count < components.size();
                if (multipleScans) layout.wholeCoefficientBytes = layout.pictureBlocks * 128;
                layout.scanFound = true;
            }
            ++layout.scans;
            layout.decodedBlocks += blocks;
            layout.decodedCoefficients += blocks * coefficientsPerBlock(progressive, layout.arithmeticCoded, start, end);
            if (layout.tooLongToDecode()) return layout;
            continue;
        }
        // A second start, and markers the decoder does not know.
        return layout;
    }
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
