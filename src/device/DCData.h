#pragma once
// A cursor over a byte buffer that reads and writes the field types of the device protocol.
// With swapping on (as every caller uses it) 16- and 32-bit integers are big-endian.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace mv {

// Bytes read as ASCII; a byte outside ASCII becomes U+FFFD, so the text stays valid UTF-8.
std::string asciiText(const uint8_t* bytes, size_t count);

class DCData {
public:
    // Reading codec over a copy of the data.
    DCData(Data data, bool swap);
    // Writing codec over a new, empty, growable buffer.
    static DCData mutableWithSwap(bool swap);

    const Data& data() const { return data_; }
    Data* mutableData() { return growable_ ? &data_ : nullptr; }
    size_t offset() const { return offset_; }
    void setOffset(size_t offset);
    bool endOfFile() const { return offset_ >= data_.size(); }

    bool canReadSize(size_t size) const;
    void read(void* destination, size_t size);
    std::optional<Data> readDataOfSize(size_t size);
    uint8_t readByte();
    int16_t readShort();
    int32_t readLong();
    float readFloat();
    // Strings come back as UTF-8; a missing terminator gives no string.
    std::optional<std::string> readASCIIString();
    std::optional<std::string> readUTF16LEString();
    std::optional<std::string> readUTF16BEString();

    void resizeForNumberOfBytes(size_t count);
    void writeByte(uint8_t value);
    void writeShort(int16_t value);
    void writeLong(int32_t value);
    void writeFloat(float value);
    void writeASCIIString(std::string_view utf8);
    void writeUTF16LEString(std::string_view utf8);
    void writeUTF16BEString(std::string_view utf8);
    void writeData(const Data& bytes);

private:
    DCData(bool swap, bool growable) : swap_(swap), growable_(growable) {}
    std::optional<std::string> readUTF16String(bool bigEndian);
    void writeUTF16String(std::string_view utf8, bool bigEndian);
    void writeBytes(const void* bytes, size_t count);

    Data data_;
    size_t offset_ = 0;
    bool swap_ = false;
    bool growable_ = false;
};

}  // namespace mv
