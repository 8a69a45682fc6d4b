#pragma once
// A reader of swatch-exchange (.ase) files written from the public description of the format,
// independent of the project's writer, so that tests check what the writer makes.
// File: "ASEF", version (two 16-bit numbers), block count (32 bits), blocks. Block: type (16 bits;
// 0x0001 colour entry, 0xC001 group start, 0xC002 group end), length of the rest (32 bits). Colour
// entry: name length in UTF-16 units with the terminator (16 bits), the name in UTF-16 big-endian,
// colour model (4 ASCII bytes), the model's 32-bit floats, colour type (16 bits). Big-endian.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace mv::test {

struct AseColor {
    std::u16string name;
    std::string model;
    std::vector<float> values;
    uint16_t type = 0;
    uint32_t blockLength = 0;
};

struct AseFile {
    uint16_t major = 0, minor = 0;
    std::vector<AseColor> colors;
};

class AseReader {
public:
    explicit AseReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    std::optional<AseFile> read() {
        AseFile file;
        if (take(4) != "ASEF") return std::nullopt;
        uint32_t blocks = 0;
        if (!u16(file.major) || !u16(file.minor) || !u32(blocks)) return std::nullopt;
        for (uint32_t i = 0; i < blocks; ++i) {
            uint16_t type = 0;
            AseColor color;
            if (!u16(type) || type != 0x0001 || !u32(color.blockLength)) return std::nullopt;
            const size_t end = at_ + color.blockLength;
            uint16_t units = 0;
            if (!u16(units) || units == 0) return std::nullopt;
            for (uint16_t k = 0; k < units; ++k) {
                uint16_t unit = 0;
                if (!u16(unit)) return std::nullopt;
                if (k + 1 < units) color.name += char16_t(unit);
                else if (unit != 0) return std::nullopt;
            }
            color.model = take(4);
            const size_t count = color.model == "CMYK" ? 4 : color.model == "Gray" ? 1 : 3;
            for (size_t k = 0; k < count; ++k) {
                uint32_t raw = 0;
                if (!u32(raw)) return std::nullopt;
                float value;
                std::memcpy(&value, &raw, 4);
                color.values.push_back(value);
            }
            if (!u16(color.type) || at_ != end) return std::nullopt;
            file.colors.push_back(color);
        }
        if (at_ != bytes_.size()) return std::nullopt;
        return file;
    }

private:
    std::string take(size_t n) {
        if (bytes_.size() - at_ < n) return {};
        std::string out(bytes_.begin() + long(at_), bytes_.begin() + long(at_ + n));
        at_ += n;
        return out;
    }
    bool u16(uint16_t& value) {
        if (bytes_.size() - at_ < 2) return false;
        value = uint16_t(bytes_[at_] << 8 | bytes_[at_ + 1]);
        at_ += 2;
        return true;
    }
    bool u32(uint32_t& value) {
        uint16_t high = 0, low = 0;
        if (!u16(high) || !u16(low)) return false;
        value = uint32_t(high) << 16 | low;
        return true;
    }

    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

}  // namespace mv::test
