/*
 * Moves typed values in and out of a byte buffer through one cursor, offset_, which reads and
 * writes share and which advances by what was handled. Fixed-size reads funnel through read(),
 * which throws when too few bytes remain; block and string reads return no value instead. Writes
 * funnel through writeBytes(), which grows the buffer first and needs a codec made by
 * mutableWithSwap(). The swap_ flag affects 16- and 32-bit integers alone.
 */
#include "device/DCData.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/Exception.h"
#include "platform/foundation/TextEncoding.h"

namespace mv {

namespace {

// Throws when the condition is false, so a caller's later lines can rely on it; the text becomes
// part of the message.
void require(bool condition, const char* text) {
    if (!condition)
        throw Exception(kInternalInconsistencyException, std::string("Invalid parameter not satisfying: ") + text);
}

// The swap is its own inverse, so reading and writing share it: 0x1234 becomes 0x3412 and back.
int16_t swapped(int16_t value, bool swap) { return swap ? int16_t(__builtin_bswap16(uint16_t(value))) : value; }
int32_t swapped(int32_t value, bool swap) { return swap ? int32_t(__builtin_bswap32(uint32_t(value))) : value; }

}  // namespace

// A replaced byte takes three bytes of UTF-8, so the result can outgrow count: 41 FF 42 gives five
// bytes.
std::string asciiText(const uint8_t* bytes, size_t count) {
    std::string text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] < 0x80) text.push_back(char(bytes[i]));
        else text += "\xEF\xBF\xBD";
    }
    return text;
}

// growable_ stays false here, so a write to this codec throws.
DCData::DCData(Data data, bool swap) : data_(std::move(data)), swap_(swap) {}

DCData DCData::mutableWithSwap(bool swap) { return DCData(swap, true); }

// The bound is strict: the end itself is refused, and an empty buffer accepts no offset at all.
void DCData::setOffset(size_t offset) {
    require(offset < data_.size(), "offset < _data.length");
    offset_ = offset;
}

// Testing the offset first keeps the subtraction from wrapping. With 10 bytes and offset 8, a size
// of 2 fits and 3 does not.
bool DCData::canReadSize(size_t size) const { return offset_ <= data_.size() && size <= data_.size() - offset_; }

void DCData::read(void* destination, size_t size) {
    require(canReadSize(size), "[self canReadSize:size]");
    if (size > 0) std::memcpy(destination, data_.data() + offset_, size);
    offset_ += size;
}

// Too few bytes leave the cursor where it was.
std::optional<Data> DCData::readDataOfSize(size_t size) {
    if (!canReadSize(size)) return std::nullopt;
    Data out(data_.begin() + long(offset_), data_.begin() + long(offset_ + size));
    offset_ += size;
    return out;
}

uint8_t DCData::readByte() {
    uint8_t v = 0;
    read(&v, 1);
    return v;
}

int16_t DCData::readShort() {
    int16_t v = 0;
    read(&v, 2);
    return swapped(v, swap_);
}

int32_t DCData::readLong() {
    int32_t v = 0;
    read(&v, 4);
    return swapped(v, swap_);
}

// Floats keep the machine's byte order whatever swap_ says; writeFloat() matches this.
float DCData::readFloat() {
    float v = 0;
    read(&v, 4);
    return v;
}

// Bytes 41 42 00 give "AB" and move the cursor by 3. A lone zero gives an empty string, which
// differs from no string; with no zero the cursor goes to the end.
std::optional<std::string> DCData::readASCIIString() {
    const size_t start = std::min(offset_, data_.size());
    for (size_t i = start; i < data_.size(); ++i) {
        if (data_[i] != 0) continue;
        offset_ = i + 1;
        return asciiText(data_.data() + start, i - start);
    }
    offset_ = data_.size();
    return std::nullopt;
}

// Byte order comes from the argument, not swap_: 00 41 is 0x0041 when big-endian. Without a
// terminator the units read stay consumed, and an odd last byte is left unread.
std::optional<std::string> DCData::readUTF16String(bool bigEndian) {
    std::u16string units;
    while (canReadSize(2)) {
        const uint8_t a = data_[offset_], b = data_[offset_ + 1];
        offset_ += 2;
        const char16_t unit = bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
        if (unit == 0) return utf8FromUTF16(units);
        units.push_back(unit);
    }
    return std::nullopt;
}

std::optional<std::string> DCData::readUTF16LEString() { return readUTF16String(false); }
std::optional<std::string> DCData::readUTF16BEString() { return readUTF16String(true); }

// Grows but never shrinks: with 4 bytes, offset 2 and count 5 the size becomes 7, while count 1
// leaves it at 4.
void DCData::resizeForNumberOfBytes(size_t count) {
    require(growable_, "self.mutableData");
    if (offset_ + count > data_.size()) data_.resize(offset_ + count);
}

// Growing comes first because it may move the storage that data_.data() points to.
void DCData::writeBytes(const void* bytes, size_t count) {
    resizeForNumberOfBytes(count);
    if (count > 0) std::memcpy(data_.data() + offset_, bytes, count);
    offset_ += count;
}

void DCData::writeByte(uint8_t value) { writeBytes(&value, 1); }

void DCData::writeShort(int16_t value) {
    const int16_t v = swapped(value, swap_);
    writeBytes(&v, 2);
}

void DCData::writeLong(int32_t value) {
    const int32_t v = swapped(value, swap_);
    writeBytes(&v, 4);
}

void DCData::writeFloat(float value) { writeBytes(&value, 4); }

void DCData::writeASCIIString(std::string_view utf8) {
    bool ascii = true;
    for (const char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // A string without an ASCII form contributes no bytes, only the terminator.
    if (ascii) writeBytes(utf8.data(), utf8.size());
    writeByte(0);
}

// The terminator is added explicitly, so big-endian "A" is written as 00 41 00 00.
void DCData::writeUTF16String(std::string_view utf8, bool bigEndian) {
    const std::u16string text = utf16FromUTF8(utf8);
    Data bytes;
    bytes.reserve(size_t(text.size()) * 2 + 2);
    auto put = [&](char16_t unit) {
        const uint8_t hi = uint8_t(unit >> 8), lo = uint8_t(unit & 0xFF);
        bytes.push_back(bigEndian ? hi : lo);
        bytes.push_back(bigEndian ? lo : hi);
    };
    for (const char16_t unit : text) put(unit);
    put(0);
    writeBytes(bytes.data(), bytes.size());
}

void DCData::writeUTF16LEString(std::string_view utf8) { writeUTF16String(utf8, false); }
void DCData::writeUTF16BEString(std::string_view utf8) { writeUTF16String(utf8, true); }

void DCData::writeData(const Data& bytes) { writeBytes(bytes.data(), bytes.size()); }

}  // namespace mv
