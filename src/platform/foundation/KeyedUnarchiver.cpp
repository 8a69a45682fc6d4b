/*
 * Turns a binary property list into values and live objects by following UIDs from $top into
 * $objects. The constructor checks and parses the bytes; key lookups then go to the innermost
 * dictionary of containers_, and decode() caches an entry per UID, running initWithCoder for
 * registered classes, which calls back into the same lookups. Arrays and dictionaries stay unread
 * until asked for as a value (plainValue and plainContainer, which call each other) or as a list
 * of objects. Failures are kept in error_ rather than thrown, so callers of decode() and
 * plainValue() check it before using the answer.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BinaryPlistCheck.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/HugePageHeap.h"
#include "platform/foundation/PlistNode.h"

namespace mv {

namespace {

// Objects inside objects, and values inside values, nest at most this deep.
constexpr size_t kMaxObjectDepth = 256;
// Compared with a depth that starts at 0 for each decodeValueForKey call, so a value at depth 512
// still passes and one at 513 fails.
constexpr int kMaxValueDepth = 512;
// From this much heap held by a read (its tree and the values it handed out), the pages are worth
// giving back once it is over, whatever the archive's size: a small one of many references can
// cost that much.
constexpr uint64_t kLargeReadBytes = uint64_t{1} << 20;
// What an object made from an archive holds of the heap besides the values it takes (a palette
// entry, with its memo and their control blocks, rounded up).
constexpr uint64_t kObjectHeapBytes = 512;

// Accepts null, so the result of a lookup that found nothing can be passed straight in.
bool isType(void* node, plist_type type) { return node != nullptr && plist_get_node_type(node) == type; }

// What a plain value holds of the heap, itself included: a long string's or data's own block.
uint64_t heldBytesOf(const Value& value) {
    // The string threshold approximates the text kept inside the string object itself: with a
    // 32-byte std::string, 15 characters add nothing, while 16 add a block for 17 bytes, the
    // terminator included.
    uint64_t bytes = sizeof(Value);
    if (const std::string* text = value.getString(); text != nullptr && text->size() >= sizeof(std::string) / 2)
        bytes += heapBlockBytes(text->size() + 1);
    if (const Data* data = value.getData(); data != nullptr && !data->empty()) bytes += heapBlockBytes(data->size());
    return bytes;
}

}  // namespace

// The cached outcome for one UID. Containers start with only `dict` set; their plain value is
// built on first demand and remembered through valueReady and valueIsPlain, so a container found
// to hold objects is not walked again as a value.
struct KeyedUnarchiver::Decoded {
    enum class Kind { Null, Plain, Object, Array, Dictionary };
    Kind kind = Kind::Null;
    Value value;                      // Plain; for containers once made (valueReady)
    std::shared_ptr<Coding> object;   // Object
    void* dict = nullptr;             // Array, Dictionary: the archived dictionary
    // On a container, true while its plain value is being built; meeting it again in that state
    // means it contains itself.
    bool inProgress = false;
    bool valueReady = false;
    // Has meaning only once valueReady is set; false means that an object or a key that is no
    // string was found somewhere inside.
    bool valueIsPlain = false;
    uint64_t heldBytes = sizeof(Value);  // what a copy of `value` holds of the heap

    // The size is measured before the move, which would leave `v` without its text or data.
    static Decoded plain(Value v) {
        Decoded d;
        d.kind = Kind::Plain;
        d.heldBytes = heldBytesOf(v);
        d.value = std::move(v);
        return d;
    }
};

// Each early return leaves error_ set and containers_ empty, and either one is enough to make
// every later key lookup answer null.
KeyedUnarchiver::KeyedUnarchiver(std::span<const uint8_t> bytes) {
    // The length test comes first so that memcmp stays within the input.
    if (bytes.size() < 8 || std::memcmp(bytes.data(), "bplist", 6) != 0) {
        fail(kNotAnArchive, "not a keyed archive: not a binary property list");
        return;
    }
    // The check runs before the parser sees the bytes, and also reports the heap the tree will
    // take, which becomes the starting amount of the shared bound.
    uint64_t treeBytes = 0;
    if (auto problem = binaryPropertyListProblem(bytes, &treeBytes)) {
        fail(kDamaged, "damaged keyed archive: " + *problem);
        return;
    }
    // The tree, the values handed out and the objects made share one bound, the most the tree
    // alone may hold: every copy and object is charged before it is made.
    mostValueBytes_ = mostPropertyListHeapBytes(bytes.size());
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), &root);
    // Stored before the checks below, so the destructor frees the tree whichever of them fails.
    root_ = root;
    treeBytes_ = root != nullptr ? treeBytes : 0;
    if (root == nullptr) {
        fail(kDamaged, "damaged keyed archive: the property list cannot be read");
        return;
    }
    void* archiver = isType(root, PLIST_DICT) ? plist_dict_get_item(root, "$archiver") : nullptr;
    if (!isType(archiver, PLIST_STRING) || plist_string_val_compare(archiver, "NSKeyedArchiver") != 0) {
        fail(kNotAnArchive, "not a keyed archive: no \"$archiver\" of \"NSKeyedArchiver\"");
        return;
    }
    objects_ = plist_dict_get_item(root, "$objects");
    void* top = plist_dict_get_item(root, "$top");
    if (!isType(objects_, PLIST_ARRAY) || !isType(top, PLIST_DICT)) {
        fail(kNotAnArchive, "not a keyed archive: \"$objects\" or \"$top\" missing");
        return;
    }
    // These are borrowed pointers into the tree, valid until root_ is freed. The position in the
    // list is the UID.
    objectNodes_ = plistArrayItems(objects_);
    // The bottom of the stack: outside any object's initWithCoder, keys are looked up in $top.
    containers_.push_back(top);
}

KeyedUnarchiver::~KeyedUnarchiver() {
    // Objects decoded here may refer to each other; what the caller keeps stays alive.
    decoded_.clear();
    // Cached entries hold bare pointers into this tree, so they are dropped before it is freed.
    if (root_ != nullptr) plist_free(root_);
    // Comes after both releases. Left to ordinary member destruction, decoded_ would be emptied
    // only after this body, when its pages could no longer be given back here.
    if (treeBytes_ + valueBytes_ >= kLargeReadBytes) largeHeapWorkEnded();
}

// Keeps the first error, so failures that merely follow from it do not hide the cause. It does not
// stop the caller, which must return or test error_ itself.
void KeyedUnarchiver::fail(int code, std::string text) {
    if (!error_) error_ = Error::withDescription(kKeyedArchiveErrorDomain, code, std::move(text));
}

// A running total that is never reduced, even when a copy is soon dropped. With a bound of 1000
// and a tree of 600, charges of 300 and 100 pass, and one more byte fails. This stops small
// archives that multiply: 30 arrays, each naming the one below twice, would expand to about 2^30
// copies of the innermost value.
bool KeyedUnarchiver::charge(uint64_t bytes) {
    valueBytes_ += bytes;
    if (treeBytes_ + valueBytes_ <= mostValueBytes_) return true;
    fail(kTooLarge, "keyed archive: values expand too far");
    return false;
}

// While an object's initWithCoder runs, the last container is that object's dictionary, so the
// same key can mean different fields at different levels. The key is copied because a string_view
// need not end in a null character.
void* KeyedUnarchiver::fieldForKey(std::string_view key) const {
    if (error_ || containers_.empty()) return nullptr;
    return plist_dict_get_item(containers_.back(), std::string(key).c_str());
}

bool KeyedUnarchiver::containsValueForKey(std::string_view key) const { return fieldForKey(key) != nullptr; }

// Nothing means that the node is no reference, which differs from UID 0, the reference to "$null".
std::optional<uint64_t> KeyedUnarchiver::uidOf(void* node) const {
    if (!isType(node, PLIST_UID)) return std::nullopt;
    uint64_t uid = 0;
    plist_get_uid_val(node, &uid);
    return uid;
}

std::optional<uint64_t> KeyedUnarchiver::referenceForKey(std::string_view key) { return uidOf(fieldForKey(key)); }

// Follows "$class" to its entry in $objects and reads "$classname" there. The UID comes from the
// archive, so it is compared with the list's size before use. An empty name may come with a
// failure, so the caller tests error_.
std::string KeyedUnarchiver::classNameOf(void* dict) {
    const auto classUid = uidOf(plist_dict_get_item(dict, "$class"));
    void* classDict = classUid && *classUid < objectNodes_.size() ? objectNodes_[*classUid] : nullptr;
    void* name = isType(classDict, PLIST_DICT) ? plist_dict_get_item(classDict, "$classname") : nullptr;
    if (!isType(name, PLIST_STRING)) {
        fail(kDamaged, "damaged keyed archive: an object without a valid class");
        return {};
    }
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(name, &length);
    return std::string(text, length);
}

// The returned reference stays valid while further entries are decoded, because the map holds
// pointers to separately allocated entries. UID 0 and every failure found here share one static
// null entry, which must not be modified.
const KeyedUnarchiver::Decoded& KeyedUnarchiver::decode(uint64_t uid) {
    static const Decoded null;
    if (error_ || uid == 0) return null;
    if (uid >= objectNodes_.size()) {
        fail(kDamaged, "damaged keyed archive: a reference to an object that does not exist");
        return null;
    }
    if (auto it = decoded_.find(uid); it != decoded_.end()) return *it->second;

    auto entry = std::make_unique<Decoded>();
    Decoded& d = *entry;
    void* node = objectNodes_[uid];
    if (isType(node, PLIST_DICT)) {
        const std::string name = classNameOf(node);
        if (error_) return null;
        // Records a missing or mistyped field but still returns what it found, possibly null. The
        // branches below may carry on with it, since the error_ test at the end discards their
        // result.
        auto field = [&](const char* key, plist_type type) {
            void* f = plist_dict_get_item(node, key);
            if (!isType(f, type)) fail(kDamaged, "damaged keyed archive: " + name + " without its \"" + key + "\"");
            return f;
        };
        if (name == "NSArray" || name == "NSMutableArray") {
            d.kind = Decoded::Kind::Array;
            // The elements are not touched yet: the caller's choice of method decides whether they
            // are read as plain values or as objects.
            d.dict = node;
        } else if (name == "NSDictionary" || name == "NSMutableDictionary") {
            d.kind = Decoded::Kind::Dictionary;
            d.dict = node;
        } else if (name == "NSString" || name == "NSMutableString") {
            if (auto v = valueFromPlist(field("NS.string", PLIST_STRING))) d = Decoded::plain(*v);
        } else if (name == "NSData" || name == "NSMutableData") {
            if (auto v = valueFromPlist(field("NS.data", PLIST_DATA))) d = Decoded::plain(*v);
        } else if (name == "NSDate") {
            double seconds = 0;
            if (void* t = field("NS.time", PLIST_REAL)) plist_get_real_val(t, &seconds);
            d = Decoded::plain(Value(Date{seconds}));
        } else if (name == "NSUUID") {
            uint64_t length = 0;
            void* f = field("NS.uuidbytes", PLIST_DATA);
            const char* bytes = f != nullptr ? plist_get_data_ptr(f, &length) : nullptr;
            // The length is tested before the copy, which reads exactly 16 bytes.
            if (bytes != nullptr && length == 16) {
                Uuid u;
                std::memcpy(u.bytes.data(), bytes, 16);
                d = Decoded::plain(Value(u));
            } else {
                fail(kDamaged, "damaged keyed archive: a UUID that is not 16 bytes");
            }
        } else if (name == "NSNull") {
            d.kind = Decoded::Kind::Null;
        } else if (CodingFactory make = coding_registry::factoryFor(name)) {
            // $top occupies one place on the stack, so the first object sees a size of 1, the
            // 256th nested one sees 256 and passes, and the 257th fails. Tested before
            // initWithCoder can recurse further.
            if (containers_.size() > kMaxObjectDepth) {
                fail(kTooLarge, "keyed archive: objects nest too deep");
                return null;
            }
            if (!charge(kObjectHeapBytes)) return null;
            d.kind = Decoded::Kind::Object;
            d.object = make();
            // Registered before its values are read, so a cycle back to it finds it.
            d.inProgress = true;
            // Only the pointer moves; the entry keeps its address, so `d` remains usable although
            // `entry` is now empty.
            decoded_[uid] = std::move(entry);
            containers_.push_back(node);
            // initWithCoder may throw on values it cannot accept. The exception becomes an
            // ordinary archive error here, and execution continues to the pop, so the stack again
            // matches the enclosing object.
            try {
                d.object->initWithCoder(*this);
            } catch (const std::exception& e) {
                fail(kDamaged, std::string("damaged keyed archive: ") + e.what());
            }
            containers_.pop_back();
            d.inProgress = false;
            // Returned even if initWithCoder failed. The half-read object stays cached, but
            // callers test error_ before handing it out.
            return d;
        } else {
            fail(kUnknownClass, "keyed archive holds an object of class \"" + name + "\", which cannot be decoded");
        }
    } else if (auto v = isType(node, PLIST_UID) || isType(node, PLIST_ARRAY) ? std::nullopt : valueFromPlist(node, 1)) {
        // A bare entry such as a string or number. Bare UIDs and arrays are refused, because
        // archived arrays come as dictionaries with a class.
        d = Decoded::plain(*v);
    } else {
        fail(kDamaged, "damaged keyed archive: an entry of $objects that is no object");
    }
    // A failed entry is dropped without being cached.
    if (error_) return null;
    return *(decoded_[uid] = std::move(entry));
}

// Nothing as a result has two meanings: a failure if error_ is set, otherwise a value that is or
// contains an object. `heldBytes` lets an enclosing container add up its own size.
std::optional<Value> KeyedUnarchiver::plainValue(uint64_t uid, int depth, uint64_t& heldBytes) {
    heldBytes = sizeof(Value);
    if (depth > kMaxValueDepth) {
        fail(kTooLarge, "keyed archive: values nest too deep");
        return std::nullopt;
    }
    const Decoded& found = decode(uid);
    if (error_) return std::nullopt;
    // The entry doubles as a memo and is written below. The shared static null entry is of kind
    // Null and returns from the switch first, so it is never written.
    auto& d = const_cast<Decoded&>(found);
    switch (d.kind) {
    case Decoded::Kind::Null:
        // Nulls cost something too: a long array of references to "$null" still fills a Value for
        // each.
        if (!charge(sizeof(Value))) return std::nullopt;
        return Value();
    case Decoded::Kind::Plain:
        // A value named by many references is copied for each: each copy is paid for first.
        if (!charge(d.heldBytes)) return std::nullopt;
        heldBytes = d.heldBytes;
        return d.value;
    case Decoded::Kind::Object:
        return std::nullopt;
    case Decoded::Kind::Array:
    case Decoded::Kind::Dictionary:
        break;
    }
    if (!d.valueReady) {
        if (d.inProgress) {
            fail(kDamaged, "damaged keyed archive: a value that contains itself");
            return std::nullopt;
        }
        // If array 5 lists UID 5 among its elements, the inner call finds this flag set and fails
        // instead of recursing. The flag is cleared whatever the outcome.
        d.inProgress = true;
        auto made = plainContainer(d.dict, d.kind == Decoded::Kind::Array, depth, d.heldBytes);
        d.inProgress = false;
        if (error_) return std::nullopt;
        // Set for containers that are not plain as well, so the next request is answered without
        // another walk.
        d.valueReady = true;
        d.valueIsPlain = made.has_value();
        heldBytes = d.heldBytes;
        // The copy kept for the container's next reference is paid for as well.
        if (made && charge(d.heldBytes)) d.value = *made;
        // If paying for the kept copy failed, d.value is still null although valueReady is set;
        // error_ keeps later calls from reaching it.
        return error_ ? std::nullopt : made;
    }
    // A container met again is copied again, all it holds with it.
    if (!d.valueIsPlain || !charge(d.heldBytes)) return std::nullopt;
    heldBytes = d.heldBytes;
    return d.value;
}

// Builds a container's value by calling plainValue one level deeper for each element. Finding an
// object does not end the loop: the remaining elements are still decoded, so damage among them is
// reported.
std::optional<Value> KeyedUnarchiver::plainContainer(void* dict, bool isArray, int depth, uint64_t& heldBytes) {
    // Starts with the container's own Value and grows by each element's total. If S is
    // sizeof(Value), an array of three numbers holds 4S, and an array naming that one twice holds
    // S + 2 * 4S = 9S.
    heldBytes = sizeof(Value);
    void* refs = plist_dict_get_item(dict, "NS.objects");
    void* keys = isArray ? nullptr : plist_dict_get_item(dict, "NS.keys");
    // Equal sizes are required because the loop below uses one index for both lists.
    if (!isType(refs, PLIST_ARRAY) || (!isArray && !isType(keys, PLIST_ARRAY)) ||
        (!isArray && plist_array_get_size(keys) != plist_array_get_size(refs))) {
        fail(kDamaged, std::string("damaged keyed archive: ") + (isArray ? "an array" : "a dictionary") +
                           " without matching \"NS.keys\" and \"NS.objects\"");
        return std::nullopt;
    }
    Value::Array items;
    std::vector<Value::Dictionary::value_type> entries;  // a repeated key's later value wins
    bool plain = true;
    const std::vector<plist_t> refItems = plistArrayItems(refs);
    const std::vector<plist_t> keyItems = isArray ? std::vector<plist_t>() : plistArrayItems(keys);
    for (size_t i = 0; i < refItems.size() && !error_; ++i) {
        const auto ref = uidOf(refItems[i]);
        // Arrays have no keys, so a placeholder reference lets the test below serve both kinds of
        // container.
        const auto keyRef = isArray ? std::optional<uint64_t>(0) : uidOf(keyItems[i]);
        if (!ref || !keyRef) {
            fail(kDamaged, "damaged keyed archive: a container element that is no reference");
            break;
        }
        uint64_t itemBytes = 0;
        auto item = plainValue(*ref, depth + 1, itemBytes);
        if (!item) {
            plain = false;  // holds an object (or failed: error_ says which)
            continue;
        }
        heldBytes += itemBytes;
        if (isArray) {
            items.push_back(std::move(*item));
            continue;
        }
        uint64_t keyBytes = 0;
        auto key = plainValue(*keyRef, depth + 1, keyBytes);
        heldBytes += keyBytes;
        // A key of another kind, null included, makes the whole dictionary count as not plain,
        // without an error.
        if (key && key->isString()) entries.emplace_back(std::move(*key->getString()), std::move(*item));
        else plain = false;
    }
    if (error_ || !plain) return std::nullopt;
    return isArray ? Value(std::move(items)) : Value(Value::Dictionary::fromEntries(std::move(entries)));
}

// A plain value or container under the key gives null without an error. In a cycle, the object
// returned may still be inside its own initWithCoder, so the receiver can keep the pointer but
// should not rely on its fields yet.
std::shared_ptr<Coding> KeyedUnarchiver::decodeObjectForKey(std::string_view key) {
    const auto ref = referenceForKey(key);
    if (!ref) return nullptr;
    const Decoded& d = decode(*ref);
    return !error_ && d.kind == Decoded::Kind::Object ? d.object : nullptr;
}

// A container that holds an object comes back as null, just like a missing key; only error() tells
// a failure apart.
Value KeyedUnarchiver::decodeValueForKey(std::string_view key) {
    void* field = fieldForKey(key);
    if (field == nullptr) return Value();
    uint64_t heldBytes = 0;
    if (const auto ref = uidOf(field)) return plainValue(*ref, 0, heldBytes).value_or(Value());
    return valueFromPlist(field, 1).value_or(Value());  // a number or flag written in place
}

// Elements that are null or plain are skipped without an error, so the result can be shorter than
// the archived array and positions may shift.
std::vector<std::shared_ptr<Coding>> KeyedUnarchiver::decodeArrayOfObjects(std::string_view key) {
    std::vector<std::shared_ptr<Coding>> result;
    const auto ref = referenceForKey(key);
    if (!ref) return result;
    const Decoded& array = decode(*ref);
    if (error_ || array.kind != Decoded::Kind::Array) return result;
    void* refs = plist_dict_get_item(array.dict, "NS.objects");
    if (!isType(refs, PLIST_ARRAY)) {
        fail(kDamaged, "damaged keyed archive: an array without \"NS.objects\"");
        return result;
    }
    const std::vector<plist_t> items = plistArrayItems(refs);
    // Each call makes a list of its own, however often the array is named.
    if (!charge(items.size() * sizeof(std::shared_ptr<Coding>))) return result;
    for (plist_t item : items) {
        if (error_) break;
        const auto uid = uidOf(item);
        if (!uid) {
            fail(kDamaged, "damaged keyed archive: an array element that is no reference");
            break;
        }
        const Decoded& d = decode(*uid);
        if (!error_ && d.kind == Decoded::Kind::Object) result.push_back(d.object);
    }
    // All or nothing: objects decoded before the failure are not handed out as a partial list.
    if (error_) result.clear();
    return result;
}

// Numbers go through the integer conversion, so 2 is true, while a real 0.5 is cut to 0 and gives
// false.
bool KeyedUnarchiver::decodeBoolForKey(std::string_view key) {
    void* f = fieldForKey(key);
    if (isType(f, PLIST_BOOLEAN)) return plist_bool_val_is_true(f) != 0;
    return decodeInt64ForKey(key) != 0;
}

int64_t KeyedUnarchiver::decodeInt64ForKey(std::string_view key) {
    void* f = fieldForKey(key);
    if (isType(f, PLIST_UINT)) {
        uint64_t v = 0;
        plist_get_uint_val(f, &v);
        // Keeps the bit pattern, so a stored 18446744073709551615 reads as -1.
        return static_cast<int64_t>(v);
    }
    if (isType(f, PLIST_BOOLEAN)) return plist_bool_val_is_true(f) != 0 ? 1 : 0;
    if (isType(f, PLIST_REAL)) {
        // The fraction is cut off toward zero: -2.7 reads as -2. The limits of 9.2e18 lie just
        // inside the int64_t range, which ends near 9.223e18.
        double v = 0;
        plist_get_real_val(f, &v);
        // Out of range (or not a number) reads as 0 rather than as an undefined conversion.
        if (std::isfinite(v) && v >= -9.2e18 && v <= 9.2e18) return static_cast<int64_t>(v);
    }
    return 0;
}

// Out of range gives 0 rather than a wrapped number: 2147483648 reads as 0, not as -2147483648.
int32_t KeyedUnarchiver::decodeInt32ForKey(std::string_view key) {
    const int64_t v = decodeInt64ForKey(key);
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max() ? int32_t(v) : 0;
}

// A real is returned unchanged, infinities and NaN included. Integers and flags are converted, and
// integers beyond 2^53 may be rounded.
double KeyedUnarchiver::decodeDoubleForKey(std::string_view key) {
    void* f = fieldForKey(key);
    if (isType(f, PLIST_REAL)) {
        double v = 0;
        plist_get_real_val(f, &v);
        return v;
    }
    return double(decodeInt64ForKey(key));
}

float KeyedUnarchiver::decodeFloatForKey(std::string_view key) {
    const double v = decodeDoubleForKey(key);
    // Tested before the cast, which is undefined for finite values outside float's range: 1e39
    // gives 0. Infinities and NaN pass through.
    if (std::isfinite(v) && std::fabs(v) > double(std::numeric_limits<float>::max())) return 0;
    return float(v);
}

// Separates an archive without a root from one of nil, since decoding would answer null for both.
void KeyedUnarchiver::requireRoot() {
    // An archive of nil still has its root, referring to "$null".
    if (!uidOf(fieldForKey(kKeyedArchiveRootObjectKey)) && !error_)
        fail(kDamaged, "damaged keyed archive: no root object");
}

std::shared_ptr<Coding> KeyedUnarchiver::unarchiveObjectWithData(std::span<const uint8_t> bytes, Error* error) {
    KeyedUnarchiver unarchiver(bytes);
    unarchiver.requireRoot();
    auto object = unarchiver.decodeObjectForKey(kKeyedArchiveRootObjectKey);
    // A null object may mean nil or a root of another kind, so the root is read again as a value.
    // The cached entry is reused for this.
    if (!unarchiver.error_ && !object && !unarchiver.decodeValueForKey(kKeyedArchiveRootObjectKey).isNull())
        unarchiver.fail(kWrongType, "keyed archive: the root is a plain value, not an object");
    if (unarchiver.error_) {
        if (error != nullptr) *error = *unarchiver.error_;
        return nullptr;
    }
    // Shared ownership lets the object outlive the unarchiver, which is destroyed on return.
    return object;
}

std::shared_ptr<Coding> KeyedUnarchiver::unarchiveObjectWithFile(const std::filesystem::path& path, Error* error) {
    const auto bytes = readFile(path, error);
    return bytes ? unarchiveObjectWithData(*bytes, error) : nullptr;
}

std::optional<Value> KeyedUnarchiver::unarchiveValueWithData(std::span<const uint8_t> bytes, Error* error) {
    KeyedUnarchiver unarchiver(bytes);
    unarchiver.requireRoot();
    Value value = unarchiver.decodeValueForKey(kKeyedArchiveRootObjectKey);
    // The mirror of the test in unarchiveObjectWithData: a null value is looked at again as an
    // object, so that an object at the root is reported rather than passed off as nil.
    if (!unarchiver.error_ && value.isNull() && unarchiver.decodeObjectForKey(kKeyedArchiveRootObjectKey))
        unarchiver.fail(kWrongType, "keyed archive: the root holds objects, not plain values");
    if (unarchiver.error_) {
        if (error != nullptr) *error = *unarchiver.error_;
        return std::nullopt;
    }
    return value;
}

}  // namespace mv
