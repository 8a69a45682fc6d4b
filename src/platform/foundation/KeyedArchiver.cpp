/*
 * Flattens a graph of objects and values into one numbered table and writes it as a binary
 * property list. The encode methods turn what they are given into a table number and store that
 * number, or a plain scalar, under a key in the dictionary being filled: the top one, or that of
 * the object whose encodeWithCoder is running. Nested objects come back through the same methods,
 * so the recursion follows the graph. The table owns its nodes until encodedData hands them to the
 * root, which can happen once; after that, or after a failed object, encoding throws.
 */
#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/Exception.h"
#include "platform/foundation/PlistNode.h"

namespace mv {

KeyedArchiver::KeyedArchiver() : top_(plist_new_dict()), current_(top_) {
    // Number 0 is the null entry: null objects and Null values refer to it, so it must come first.
    objects_.push_back(plist_new_string("$null"));
}

KeyedArchiver::~KeyedArchiver() {
    // Empty slots are those of objects whose encoding threw. After encodedData the table is empty
    // and top_ is null, so nothing is freed twice.
    for (void* node : objects_)
        if (node != nullptr) plist_free(node);
    if (top_ != nullptr) plist_free(top_);
}

// Takes over the node on both paths: the dictionary owns it, or it is freed before the throw.
void KeyedArchiver::set(std::string_view key, void* node) {
    if (finished_) {
        plist_free(node);
        throw Exception(kInternalInconsistencyException, "encoding into a finished archive");
    }
    plist_dict_set_item(current_, std::string(key).c_str(), node);
}

void KeyedArchiver::encodeObject(const std::shared_ptr<const Coding>& object, std::string_view key) {
    set(key, plist_new_uid(uidForObject(object)));
}

void KeyedArchiver::encodeObject(const Value& value, std::string_view key) { set(key, plist_new_uid(uidForValue(value))); }

void KeyedArchiver::encodeArrayOfObjects(const std::vector<std::shared_ptr<const Coding>>& objects,
                                         std::string_view key) {
    PlistPtr refs(plist_new_array());
    // A null element keeps its place as a reference to number 0. Should an element's encoding
    // throw, the smart pointer frees the list.
    for (const auto& object : objects) plist_array_append_item(refs.get(), plist_new_uid(uidForObject(object)));
    PlistPtr dict(plist_new_dict());
    plist_dict_set_item(dict.get(), "NS.objects", refs.release());
    set(key, plist_new_uid(addClassDictionary(dict.release(), "NSArray")));
}

void KeyedArchiver::encodeBool(bool value, std::string_view key) { set(key, plist_new_bool(value ? 1 : 0)); }
void KeyedArchiver::encodeInt32(int32_t value, std::string_view key) { encodeInt64(value, key); }
void KeyedArchiver::encodeInt64(int64_t value, std::string_view key) {
    set(key, plist_new_uint(static_cast<uint64_t>(value)));
}
void KeyedArchiver::encodeDouble(double value, std::string_view key) { set(key, plist_new_real(value)); }
void KeyedArchiver::encodeFloat(float value, std::string_view key) { encodeDouble(value, key); }

uint64_t KeyedArchiver::uidForObject(const std::shared_ptr<const Coding>& object) {
    if (!object) return 0;
    // Identity is by address, not by equality: two equal but distinct objects are written twice.
    if (auto it = objectUids_.find(object.get()); it != objectUids_.end()) return it->second;
    // The number is taken before the object's own values are written, so a value that leads
    // back to this object refers to it instead of writing it again.
    const uint64_t uid = objects_.size();
    objects_.push_back(nullptr);
    objectUids_[object.get()] = uid;
    // Held until the archiver goes, so that no later object can get the same address and be taken
    // for this one.
    retained_.push_back(object);
    PlistPtr dict(plist_new_dict());
    void* outer = current_;
    // While the object encodes itself, its keys go into its own dictionary; the outer one is put
    // back afterwards, on a throw as well.
    current_ = dict.get();
    try {
        object->encodeWithCoder(*this);
    } catch (...) {
        current_ = outer;
        finished_ = true;  // the half-written object cannot be completed
        throw;
    }
    current_ = outer;
    plist_dict_set_item(dict.get(), "$class", plist_new_uid(uidForClass(object->classNameForArchiver())));
    // Fills the slot reserved above. For a root object with one string value, the object is 1, the
    // string 2 and the class 3.
    objects_[uid] = dict.release();
    return uid;
}

uint64_t KeyedArchiver::addClassDictionary(void* dict, const std::string& className) {
    // The class may add an entry of its own, so it is resolved before the dictionary is appended;
    // otherwise the last index would not be the dictionary's. A first date in a new archive puts
    // its class at 1 and itself at 2.
    plist_dict_set_item(dict, "$class", plist_new_uid(uidForClass(className)));
    objects_.push_back(dict);
    return objects_.size() - 1;
}

uint64_t KeyedArchiver::uidForValue(const Value& value) {
    switch (value.type()) {
    case Value::Type::Null:
        return 0;
    case Value::Type::String: {
        // Equal strings are written once.
        const std::string& text = *value.getString();
        if (auto it = stringUids_.find(text); it != stringUids_.end()) return it->second;
        objects_.push_back(plist_new_string(text.c_str()));
        return stringUids_[text] = objects_.size() - 1;
    }
    case Value::Type::Bool:
    case Value::Type::Integer:
    case Value::Type::Real:
    case Value::Type::Decimal:
    case Value::Type::Data:
        // Scalars are not shared: each occurrence gets a new entry, unlike strings.
        objects_.push_back(plistFromValue(value));
        return objects_.size() - 1;
    case Value::Type::Date: {
        PlistPtr dict(plist_new_dict());
        plist_dict_set_item(dict.get(), "NS.time", plist_new_real(value.getDate()->secondsSinceReferenceDate));
        return addClassDictionary(dict.release(), "NSDate");
    }
    case Value::Type::Uuid: {
        const auto& bytes = value.getUuid()->bytes;
        PlistPtr dict(plist_new_dict());
        plist_dict_set_item(dict.get(), "NS.uuidbytes",
                            plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return addClassDictionary(dict.release(), "NSUUID");
    }
    case Value::Type::Array: {
        PlistPtr refs(plist_new_array());
        // Items are numbered first, so they stand before their container in the table.
        for (const Value& item : *value.getArray()) plist_array_append_item(refs.get(), plist_new_uid(uidForValue(item)));
        PlistPtr dict(plist_new_dict());
        plist_dict_set_item(dict.get(), "NS.objects", refs.release());
        return addClassDictionary(dict.release(), "NSArray");
    }
    case Value::Type::Dictionary: {
        PlistPtr keys(plist_new_array());
        PlistPtr refs(plist_new_array());
        for (const auto& [key, item] : *value.getDictionary()) {
            // Keys and items are appended in step: the key at a position belongs to the item at
            // the same position. Keys are strings, so a key repeated across dictionaries is one
            // entry.
            plist_array_append_item(keys.get(), plist_new_uid(uidForValue(Value(key))));
            plist_array_append_item(refs.get(), plist_new_uid(uidForValue(item)));
        }
        PlistPtr dict(plist_new_dict());
        plist_dict_set_item(dict.get(), "NS.keys", keys.release());
        plist_dict_set_item(dict.get(), "NS.objects", refs.release());
        return addClassDictionary(dict.release(), "NSDictionary");
    }
    }
    return 0;
}

uint64_t KeyedArchiver::uidForClass(const std::string& className) {
    // One entry for each class name, however many instances refer to it.
    if (auto it = classUids_.find(className); it != classUids_.end()) return it->second;
    PlistPtr names(plist_new_array());
    for (const std::string& name : coding_registry::classChain(className))
        plist_array_append_item(names.get(), plist_new_string(name.c_str()));
    PlistPtr dict(plist_new_dict());
    plist_dict_set_item(dict.get(), "$classname", plist_new_string(className.c_str()));
    plist_dict_set_item(dict.get(), "$classes", names.release());
    objects_.push_back(dict.release());
    return classUids_[className] = objects_.size() - 1;
}

Data KeyedArchiver::encodedData() {
    if (finished_) throw Exception(kInternalInconsistencyException, "archive already finished");
    // Set before the nodes change hands: current_ still points into the tree given away below, and
    // this flag keeps set from writing there.
    finished_ = true;
    PlistPtr root(plist_new_dict());
    plist_dict_set_item(root.get(), "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root.get(), "$version", plist_new_uint(100000));
    plist_t objects = plist_new_array();
    for (void* node : objects_) plist_array_append_item(objects, node);
    // The array owns the nodes now; forgetting them here, and top_ below, leaves the root as their
    // only owner.
    objects_.clear();
    plist_dict_set_item(root.get(), "$objects", objects);
    plist_dict_set_item(root.get(), "$top", top_);
    top_ = nullptr;
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &out, &length);
    // Copied out, since the buffer belongs to the library and is released by its own function.
    Data data(reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(out) + length);
    plist_to_bin_free(out);
    return data;
}

Data KeyedArchiver::archivedDataWithRootObject(const std::shared_ptr<const Coding>& object) {
    KeyedArchiver archiver;
    archiver.encodeObject(object, kKeyedArchiveRootObjectKey);
    return archiver.encodedData();
}

Data KeyedArchiver::archivedDataWithRootObject(const Value& value) {
    KeyedArchiver archiver;
    archiver.encodeObject(value, kKeyedArchiveRootObjectKey);
    return archiver.encodedData();
}

}  // namespace mv
