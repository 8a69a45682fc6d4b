#pragma once
// Writes object graphs as keyed archives: binary property lists of the form
//   {"$archiver": "NSKeyedArchiver", "$version": 100000,
//    "$objects": ["$null", ...], "$top": {"root": UID}}
// where every object is one entry of $objects, referred to by UID: strings, numbers and data as
// plain entries; dates, arrays, dictionaries and UUIDs as dictionaries of the platform's classes
// (NSDate "NS.time", NSArray "NS.objects", NSDictionary "NS.keys"/"NS.objects", NSUUID
// "NS.uuidbytes"); objects of our classes as dictionaries of their keys. Every such dictionary
// names its class by a "$class" UID of an entry {"$classname", "$classes"}. An object reached
// twice is written once, so shared objects and cycles survive.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Coding.h"
#include "platform/foundation/Value.h"

namespace mv {

inline constexpr const char* kKeyedArchiveRootObjectKey = "root";

class KeyedArchiver {
public:
    KeyedArchiver();
    ~KeyedArchiver();
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // Into the object being encoded (at the top level: the archive's $top).
    void encodeObject(const std::shared_ptr<const Coding>& object, std::string_view key);
    void encodeObject(const Value& value, std::string_view key);
    template <typename T>
    void encodeObject(const std::vector<std::shared_ptr<T>>& objects, std::string_view key) {
        encodeArrayOfObjects(std::vector<std::shared_ptr<const Coding>>(objects.begin(), objects.end()), key);
    }
    void encodeArrayOfObjects(const std::vector<std::shared_ptr<const Coding>>& objects, std::string_view key);
    void encodeBool(bool value, std::string_view key);
    void encodeInt32(int32_t value, std::string_view key);
    void encodeInt64(int64_t value, std::string_view key);
    void encodeDouble(double value, std::string_view key);
    void encodeFloat(float value, std::string_view key);

    // Ends the archive and gives its bytes; nothing can be added afterwards.
    Data encodedData();

    static Data archivedDataWithRootObject(const std::shared_ptr<const Coding>& object);
    static Data archivedDataWithRootObject(const Value& value);
    template <typename T>
    static Data archivedDataWithRootObject(const std::vector<std::shared_ptr<T>>& objects) {
        KeyedArchiver archiver;
        archiver.encodeObject(objects, kKeyedArchiveRootObjectKey);
        return archiver.encodedData();
    }

private:
    uint64_t uidForObject(const std::shared_ptr<const Coding>& object);
    uint64_t uidForValue(const Value& value);
    uint64_t uidForClass(const std::string& className);
    uint64_t addClassDictionary(void* dict, const std::string& className);
    void set(std::string_view key, void* node);

    std::vector<void*> objects_;  // plist nodes, owned until encodedData()
    void* top_;
    void* current_;
    bool finished_ = false;
    std::map<const Coding*, uint64_t> objectUids_;
    std::vector<std::shared_ptr<const Coding>> retained_;  // so no address is reused while encoding
    std::map<std::string, uint64_t> stringUids_;
    std::map<std::string, uint64_t> classUids_;
};

}  // namespace mv
