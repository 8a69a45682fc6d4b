// Feeds arbitrary bytes to the keyed-archive reader, through a class that reads every kind of
// value, and through the plain-value and property-list readers.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"

namespace {

// Reads and drops: holding decoded objects could tie cycles that the fuzzer makes.
struct Probe : mv::Coding {
    std::string classNameForArchiver() const override { return "MVFuzzProbe"; }
    void encodeWithCoder(mv::KeyedArchiver&) const override {}
    void initWithCoder(mv::KeyedUnarchiver& coder) override {
        coder.decodeObjectForKey("object");
        coder.decodeValueForKey("value");
        coder.decodeArrayOfObjects("objects");
        coder.decodeBoolForKey("flag");
        coder.decodeInt32ForKey("number");
        coder.decodeFloatForKey("ratio");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::once_flag registered;
    std::call_once(registered, [] { mv::registerCodingClass<Probe>("MVFuzzProbe"); });
    const std::span<const uint8_t> bytes(data, size);
    mv::KeyedUnarchiver::unarchiveObjectWithData(bytes);
    mv::KeyedUnarchiver::unarchiveValueWithData(bytes);
    mv::propertyListFromData(bytes);
    return 0;
}
