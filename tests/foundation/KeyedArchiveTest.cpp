#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <plist/plist.h>

#include "AllocatedPeak.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/BinaryPlistCheck.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PlistNode.h"

namespace mv {
namespace {

struct Node : Coding {
    std::string name;
    int32_t weight = 0;
    bool flag = false;
    double ratio = 0;
    Value info;
    std::vector<std::shared_ptr<Node>> children;
    std::shared_ptr<Node> shared;
    std::weak_ptr<Node> parent;

    std::string classNameForArchiver() const override { return "MVTestNode"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObject(Value(name), "name");
        coder.encodeInt32(weight, "weight");
        coder.encodeBool(flag, "flag");
        coder.encodeDouble(ratio, "ratio");
        coder.encodeObject(info, "info");
        coder.encodeObject(children, "children");
        coder.encodeObject(shared, "shared");
        coder.encodeObject(parent.lock(), "parent");
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        name = coder.decodeValueForKey("name").toString();
        weight = coder.decodeInt32ForKey("weight");
        flag = coder.decodeBoolForKey("flag");
        ratio = coder.decodeDoubleForKey("ratio");
        info = coder.decodeValueForKey("info");
        children = coder.decodeArrayOfObjectsOfClass<Node>("children");
        shared = coder.decodeObjectOfClass<Node>("shared");
        parent = coder.decodeObjectOfClass<Node>("parent");
    }
};

class KeyedArchiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerCodingClass<Node>("MVTestNode"); }

    // root -> two children, both holding the same shared node, both pointing back at root.
    static std::shared_ptr<Node> graph() {
        auto root = std::make_shared<Node>();
        root->name = "root";
        root->weight = -7;
        root->flag = true;
        root->ratio = 0.25;
        root->info = Value(Value::Dictionary{{"fdid", Value("guide")}, {"dbid", Value(12)},
                                             {"tags", Value(Value::Array{Value("a"), Value("b")})},
                                             {"when", Value(Date{123.5})},
                                             {"bytes", Value(Data{0, 1, 255})},
                                             {"id", Value(*Uuid::fromString("68753A44-4D6F-1226-9C60-0050E4C00067"))}});
        auto shared = std::make_shared<Node>();
        shared->name = "shared";
        for (const char* name : {"first", "second"}) {
            auto child = std::make_shared<Node>();
            child->name = name;
            child->shared = shared;
            child->parent = root;
            root->children.push_back(child);
        }
        return root;
    }
};

TEST_F(KeyedArchiveTest, GraphWithSharedObjectsAndACycleRoundTripsThroughAFile) {
    const auto original = graph();
    const Data bytes = KeyedArchiver::archivedDataWithRootObject(original);
    const auto file = applicationSupportDirectory() / "graph.iupf";
    ASSERT_TRUE(writeFileAtomically(file, bytes));

    Error error;
    auto root = std::dynamic_pointer_cast<Node>(KeyedUnarchiver::unarchiveObjectWithFile(file, &error));
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(root->name, "root");
    EXPECT_EQ(root->weight, -7);
    EXPECT_TRUE(root->flag);
    EXPECT_EQ(root->ratio, 0.25);
    EXPECT_EQ(root->info, original->info);
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->children[0]->name, "first");
    EXPECT_EQ(root->children[1]->name, "second");
    ASSERT_NE(root->children[0]->shared, nullptr);
    EXPECT_EQ(root->children[0]->shared, root->children[1]->shared);  // one object, not two copies
    EXPECT_EQ(root->children[0]->shared->name, "shared");
    EXPECT_EQ(root->children[0]->parent.lock(), root);  // the cycle closes on the decoded root
    EXPECT_EQ(root->children[1]->parent.lock(), root);
    EXPECT_EQ(root->parent.lock(), nullptr);

    // Another reader sees a binary property list in the keyed-archive layout.
    const std::string command = "plistutil -i '" + file.string() + "' -f xml";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string xml;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) xml.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "bplist00");
    for (const char* expected : {"<key>$archiver</key>", "<string>NSKeyedArchiver</string>", "<key>$top</key>",
                                 "<key>root</key>", "<key>CF$UID</key>", "<key>$classname</key>",
                                 "<string>MVTestNode</string>", "<string>NSDictionary</string>"})
        EXPECT_NE(xml.find(expected), std::string::npos) << expected;
    const size_t objects = xml.find("<key>$objects</key>");
    ASSERT_NE(objects, std::string::npos);
    EXPECT_EQ(xml.find("<string>$null</string>", objects), xml.find("<string>", objects));
    size_t nodes = 0;
    for (size_t at = xml.find("<key>weight</key>"); at != std::string::npos; at = xml.find("<key>weight</key>", at + 1))
        ++nodes;
    EXPECT_EQ(nodes, 4u);  // root, two children and the shared node, each written once
}

TEST_F(KeyedArchiveTest, MissingKeysAndOtherKindsReadAsNothing) {
    auto node = std::make_shared<Node>();
    node->name = "alone";
    KeyedUnarchiver reader(KeyedArchiver::archivedDataWithRootObject(node));
    auto decoded = reader.decodeObjectOfClass<Node>(kKeyedArchiveRootObjectKey);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(reader.decodeObjectForKey("no such key"), nullptr);
    EXPECT_TRUE(reader.decodeValueForKey("no such key").isNull());
    EXPECT_EQ(decoded->shared, nullptr);  // encoded as nil
    EXPECT_TRUE(decoded->children.empty());
    EXPECT_FALSE(reader.error());

    // Plain roots: an index of names, and an archive of nil.
    const Value names(Value::Array{Value("B1"), Value("A2")});
    EXPECT_EQ(KeyedUnarchiver::unarchiveValueWithData(KeyedArchiver::archivedDataWithRootObject(names)), names);
    Error error;
    EXPECT_EQ(KeyedUnarchiver::unarchiveValueWithData(KeyedArchiver::archivedDataWithRootObject(Value()), &error), Value());
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(Value()), &error), nullptr);
}

TEST_F(KeyedArchiveTest, OlderClassNamesDecodeAsTheirNewClass) {
    struct Renamed : Node {
        std::string classNameForArchiver() const override { return "MVOldNode"; }
    };
    auto old = std::make_shared<Renamed>();
    old->name = "from version 1";
    const Data bytes = KeyedArchiver::archivedDataWithRootObject(old);
    Error error;
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(bytes, &error), nullptr);
    EXPECT_EQ(error.code, KeyedUnarchiver::kUnknownClass);
    setClassForClassName("MVTestNode", "MVOldNode");
    auto decoded = std::dynamic_pointer_cast<Node>(KeyedUnarchiver::unarchiveObjectWithData(bytes, &error));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->name, "from version 1");
}

// A flipped reference can make a node its own child; such graphs are taken apart so they free.
void dismantle(const std::shared_ptr<Node>& node) {
    if (!node) return;
    auto children = std::move(node->children);
    auto shared = std::move(node->shared);
    node->children.clear();
    for (const auto& child : children) dismantle(child);
    dismantle(shared);
}

TEST_F(KeyedArchiveTest, TruncatedAndBitFlippedArchivesFailWithoutHarm) {
    const Data good = KeyedArchiver::archivedDataWithRootObject(graph());
    for (size_t length = 0; length < good.size(); ++length) {
        Error error;
        const Data cut(good.begin(), good.begin() + long(length));
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(cut, &error), nullptr) << length;
        EXPECT_EQ(error.domain, kKeyedArchiveErrorDomain) << length;
    }
    size_t failed = 0;
    for (size_t bit = 0; bit < good.size() * 8; ++bit) {
        Data flipped = good;
        flipped[bit / 8] ^= uint8_t(1u << (bit % 8));
        Error error;
        // A flip inside a string or number may still give an archive (or, in the root's
        // reference, an archive of nil); it must never give harm.
        if (auto decoded = KeyedUnarchiver::unarchiveObjectWithData(flipped, &error))
            dismantle(std::dynamic_pointer_cast<Node>(decoded));
        else if (error.domain == kKeyedArchiveErrorDomain)
            ++failed;
    }
    EXPECT_GT(failed, good.size());
}

// libplist reads {"CF$UID": n} in XML as a dictionary; archives need real UIDs.
std::optional<uint64_t> uidInDict(plist_t node) {
    if (plist_get_node_type(node) != PLIST_DICT || plist_dict_get_size(node) != 1) return std::nullopt;
    plist_t value = plist_dict_get_item(node, "CF$UID");
    if (value == nullptr) return std::nullopt;
    uint64_t n = 0;
    plist_get_uint_val(value, &n);
    return n;
}

void convertUids(plist_t node) {
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
            plist_t item = plist_array_get_item(node, i);
            if (auto n = uidInDict(item)) plist_array_set_item(node, plist_new_uid(*n), i);
            else convertUids(item);
        }
    } else if (plist_get_node_type(node) == PLIST_DICT) {
        for (const auto& entry : plistDictItems(node)) {
            const std::string& key = entry.first;
            plist_t item = plist_dict_get_item(node, key.c_str());
            if (auto n = uidInDict(item)) plist_dict_set_item(node, key.c_str(), plist_new_uid(*n));
            else convertUids(item);
        }
    }
}

// A binary property list made from XML, where UIDs are written as {"CF$UID": n}.
Data binaryFromXml(const std::string& body) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">" + body + "</plist>";
    plist_t node = nullptr;
    plist_from_xml(xml.data(), uint32_t(xml.size()), &node);
    EXPECT_NE(node, nullptr) << body;
    convertUids(node);
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &out, &length);
    Data data(out, out + length);
    plist_to_bin_free(out);
    plist_free(node);
    return data;
}

// A binary property list of arrays nested `depth` deep, each holding the next.
Data nestedArrays(uint32_t depth) {
    Data out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    auto put32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
    };
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < depth; ++i) {
        offsets.push_back(uint32_t(out.size()));
        if (i + 1 == depth) {
            out.push_back(0xA0);
        } else {
            out.push_back(0xA1);
            put32(i + 1);
        }
    }
    const uint32_t table = uint32_t(out.size());
    for (uint32_t offset : offsets) put32(offset);
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, 4, 4});
    for (uint64_t v : {uint64_t(depth), uint64_t(0), uint64_t(table)}) {
        put32(uint32_t(v >> 32));
        put32(uint32_t(v));
    }
    return out;
}

// An archive whose $top key "root" has become "ro\0t" (libplist would abort on it).
Data withNulKey() {
    Data bytes = KeyedArchiver::archivedDataWithRootObject(Value("x"));
    const std::string key = "\x54root";  // ASCII string marker of length 4
    auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    EXPECT_NE(at, bytes.end());
    if (at != bytes.end()) at[3] = 0;
    return bytes;
}

std::string uid(int n) { return "<dict><key>CF$UID</key><integer>" + std::to_string(n) + "</integer></dict>"; }

std::string archive(const std::string& objects, int root = 1) {
    return "<dict><key>$archiver</key><string>NSKeyedArchiver</string><key>$version</key><integer>100000</integer>"
           "<key>$objects</key><array><string>$null</string>" + objects + "</array>"
           "<key>$top</key><dict><key>root</key>" + uid(root) + "</dict></dict>";
}

std::string classDict(const std::string& name) {
    return "<dict><key>$classname</key><string>" + name + "</string><key>$classes</key><array><string>" + name +
           "</string></array></dict>";
}

TEST_F(KeyedArchiveTest, ForeignAndMalformedArchivesGiveTheirErrors) {

    const struct {
        const char* what;
        Data bytes;
        int64_t code;
    } cases[] = {
        {"empty", Data(), KeyedUnarchiver::kNotAnArchive},
        {"XML property list", Data{'<', '?', 'x', 'm', 'l', ' '}, KeyedUnarchiver::kNotAnArchive},
        {"plain property list", binaryFromXml("<array><string>x</string></array>"), KeyedUnarchiver::kNotAnArchive},
        {"other archiver", binaryFromXml("<dict><key>$archiver</key><string>Other</string></dict>"),
         KeyedUnarchiver::kNotAnArchive},
        {"objects not an array",
         binaryFromXml("<dict><key>$archiver</key><string>NSKeyedArchiver</string><key>$objects</key><dict/>"
                       "<key>$top</key><dict/></dict>"),
         KeyedUnarchiver::kNotAnArchive},
        {"reference past the end", binaryFromXml(archive("", 9)), KeyedUnarchiver::kDamaged},
        {"object without class", binaryFromXml(archive("<dict><key>name</key>" + uid(0) + "</dict>")),
         KeyedUnarchiver::kDamaged},
        {"class that is no class", binaryFromXml(archive("<dict><key>$class</key>" + uid(1) + "</dict>")),
         KeyedUnarchiver::kDamaged},
        {"unregistered class",
         binaryFromXml(archive("<dict><key>$class</key>" + uid(2) + "</dict>" + classDict("NSTask"))),
         KeyedUnarchiver::kUnknownClass},
        {"array without its elements", binaryFromXml(archive("<dict><key>$class</key>" + uid(2) + "</dict>" + classDict("NSArray"))),
         KeyedUnarchiver::kDamaged},
        {"root is a string", binaryFromXml(archive("<string>just text</string>")), KeyedUnarchiver::kWrongType},
        {"nesting bomb", nestedArrays(100000), KeyedUnarchiver::kDamaged},
        {"key holding NUL", withNulKey(), KeyedUnarchiver::kDamaged},
    };
    for (const auto& c : cases) {
        Error error;
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(c.bytes, &error), nullptr) << c.what;
        EXPECT_EQ(error.domain, kKeyedArchiveErrorDomain) << c.what;
        EXPECT_EQ(error.code, c.code) << c.what << ": " << error;
    }
}

// A binary property list of the objects given, each as its bytes, the first at its top, with
// references of one byte and an offset table of `entries` entries: past the objects they all
// name the last one.
Data binaryList(const std::vector<Data>& objects, uint64_t entries) {
    Data out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (const Data& object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const uint8_t offsetSize = out.size() < 256 ? 1 : 4;
    const uint64_t table = out.size();
    const auto put = [&](uint64_t v, int size) {
        for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
    };
    for (uint64_t i = 0; i < entries; ++i) put(offsets[std::min<uint64_t>(i, offsets.size() - 1)], offsetSize);
    out.insert(out.end(), {0, 0, 0, 0, 0, 0, offsetSize, 1});
    put(entries, 8);
    put(0, 8);
    put(table, 8);
    return out;
}

// An object's marker with its length: in the marker's low nibble, or as an integer after it.
Data marked(uint8_t type, uint32_t length) {
    if (length < 15) return {uint8_t(type << 4 | length)};
    return {uint8_t(type << 4 | 0xF), 0x12, uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
}

// Lists whose counts their bytes do not pay for: an offset table of millions of entries all
// naming one number, one string named again and again (libplist copies it each time), arrays
// that each name the next twice. Each is read, or found damaged, holding far less than the
// list's own size; an archive of many values is still read.
TEST_F(KeyedArchiveTest, ReadingCostsWhatTheBytesPayFor) {
    Data manyNames = marked(0xA, 300);
    manyNames.insert(manyNames.end(), 300, 1);
    Data bigString = marked(0x5, 1 << 20);
    bigString.insert(bigString.end(), 1 << 20, 'a');
    std::vector<Data> doubling;
    for (uint8_t level = 1; level <= 20; ++level) doubling.push_back({0xA2, level, level});
    doubling.push_back({0x10, 0x00});
    Value::Array many;
    for (int i = 0; i < 20000; ++i) many.push_back(Value("colour " + std::to_string(i)));

    const struct {
        const char* what;
        Data bytes;
        int64_t code;  // 0: read
    } cases[] = {
        {"an offset table of 16.7 million entries", binaryList({{0x10, 0x01}}, 16'700'000), KeyedUnarchiver::kNotAnArchive},
        {"a string of 1 MiB named 300 times", binaryList({manyNames, bigString}, 2), KeyedUnarchiver::kDamaged},
        {"arrays naming the next twice, 20 deep", binaryList(doubling, doubling.size()), KeyedUnarchiver::kDamaged},
        {"an archive of 20,000 strings", KeyedArchiver::archivedDataWithRootObject(Value(many)), 0},
    };
    for (const auto& c : cases) {
        Error error;
        std::optional<Value> value;
        const uint64_t peak = test::allocatedPeak([&] { value = KeyedUnarchiver::unarchiveValueWithData(c.bytes, &error); });
        EXPECT_EQ(error.code, c.code) << c.what << ": " << error;
        if (c.code == 0) {
            EXPECT_EQ(value, Value(many)) << c.what;
            continue;
        }
        if (test::countsAllocations()) {
            EXPECT_LT(peak, c.bytes.size() / 4 + 64 * 1024) << c.what;
        }
    }
}

// Lists at the check's bound, each of many references to one object of a kind (libplist makes a
// node of it for each): the heap the parsed tree really holds, at its most while it is made,
// stays within what the check charged, and that charge within the list's share; the charge is
// what the tree holds, not far above it. Past the bound, such a list costs next to nothing: the
// check refuses it before anything is made.
TEST_F(KeyedArchiveTest, TheCheckChargesWhatTheParsedTreeHolds) {
    const auto text = [](uint8_t type, uint32_t units, uint8_t unitBytes) {
        Data d = marked(type, units);
        for (uint32_t i = 0; i < units * unitBytes; ++i) d.push_back(i % unitBytes == unitBytes - 1u ? 'a' : 0);
        return d;
    };
    const auto references = [](uint32_t count) {  // an array naming object 1 `count` times
        Data d = marked(0xA, count);
        d.insert(d.end(), count, 1);
        return d;
    };
    const Data one{0x10, 0x01};
    const struct {
        const char* what;
        std::vector<Data> objects;  // after the array of references
    } kinds[] = {
        {"an empty ASCII string", {text(0x5, 0, 1)}},
        {"an ASCII string of 23", {text(0x5, 23, 1)}},
        {"an ASCII string of 40", {text(0x5, 40, 1)}},
        {"a UTF-16 string of 8", {text(0x6, 8, 2)}},
        {"empty data", {text(0x4, 0, 1)}},
        {"data of 24", {text(0x4, 24, 1)}},
        {"an integer", {one}},
        {"a real", {{0x23, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"a date", {{0x33, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"true", {{0x09}}},
        {"a UID", {{0x80, 0x01}}},
        {"an empty array", {{0xA0}}},
        {"an empty dictionary", {{0xD0}}},
        {"an array of an integer", {{0xA1, 2}, one}},
        {"a dictionary of one key", {{0xD1, 2, 3}, text(0x5, 1, 1), one}},
    };
    // The references, the object of the kind, and unread bytes twice as many as the references,
    // so that the list's bytes carry the nodes of a kind that makes two or three for each.
    const auto list = [&](const std::vector<Data>& kind, uint32_t count) {
        std::vector<Data> objects{references(count)};
        objects.insert(objects.end(), kind.begin(), kind.end());
        objects.push_back(Data(2 * size_t(count), 0));
        return binaryList(objects, objects.size());
    };
    for (const auto& kind : kinds) {
        // As many references as the check lets through, and one more than that.
        uint32_t most = 0;
        for (uint32_t step = 1u << 20; step > 0; step /= 2)
            if (!binaryPropertyListProblem(list(kind.objects, most + step))) most += step;
        ASSERT_GT(most, 10'000u) << kind.what;
        const Data bytes = list(kind.objects, most);
        uint64_t charged = 0;
        ASSERT_FALSE(binaryPropertyListProblem(bytes, &charged)) << kind.what;
        EXPECT_LE(charged, mostPropertyListHeapBytes(bytes.size())) << kind.what;
        const auto peak = test::heapPeak([&] {
            plist_t root = nullptr;
            plist_from_bin(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), &root);
            ASSERT_NE(root, nullptr);
            plist_free(root);
        });
        if (test::countsAllocations()) {
            EXPECT_LE(peak.blocks, charged) << kind.what << ": " << most << " references";
            EXPECT_GE(peak.blocks, charged * 3 / 4) << kind.what << ": " << most << " references";
        }
        EXPECT_TRUE(binaryPropertyListProblem(list(kind.objects, most + 1))) << kind.what;
    }
    // 4,193,304 references of a byte each to a one-letter string, some 4 MB that libplist would
    // make into half a gigabyte: refused, having held next to nothing.
    Data many = marked(0xA, 4'193'304);
    many.insert(many.end(), 4'193'304, 1);
    const Data huge = binaryList({many, text(0x5, 1, 1)}, 2);
    Error error;
    const auto peak = test::heapPeak([&] { KeyedUnarchiver::unarchiveObjectWithData(huge, &error); });
    EXPECT_EQ(error.code, KeyedUnarchiver::kDamaged) << error;
    if (test::countsAllocations()) {
        EXPECT_LT(peak.blocks, 1u << 20);
    }
}

TEST_F(KeyedArchiveTest, SharedContainersCannotMultiplyIntoAnEnormousValue) {
    // Each array holds the next one twice: 40 levels would expand to 2^40 elements.
    std::string objects;
    for (int level = 1; level <= 40; ++level)
        objects += "<dict><key>$class</key>" + uid(42) + "<key>NS.objects</key><array>" + uid(level + 1) +
                   uid(level + 1) + "</array></dict>";
    objects += "<string>leaf</string>" + classDict("NSArray");  // indexes 41 and 42
    Error error;
    EXPECT_FALSE(KeyedUnarchiver::unarchiveValueWithData(binaryFromXml(archive(objects)), &error));
    EXPECT_EQ(error.code, KeyedUnarchiver::kTooLarge) << error;
}

// Small archives whose values are named by many references: a 5,000-byte string as a plain
// entry, as an NSString object, and inside an NSArray that another array names again and again.
// Each copy is paid for before it is made, so each is refused having held far less than the 50 MB
// its copies would take; a value named a few times is still read.
TEST_F(KeyedArchiveTest, AValueNamedByManyReferencesIsPaidForEachTime) {
    const std::string text(5000, 't');
    const auto refs = [](int named, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += uid(named);
        return out;
    };
    const auto nsArray = [](const std::string& items, int classUid) {
        return "<dict><key>$class</key>" + uid(classUid) + "<key>NS.objects</key><array>" + items + "</array></dict>";
    };
    // 1: the array, 2: what it names, 3: the array's class, then `more`.
    const auto manyTo = [&](const std::string& named, int count, const std::string& more = "") {
        return archive(nsArray(refs(2, count), 3) + named + classDict("NSArray") + more);
    };
    const std::string nsString = "<dict><key>$class</key>" + uid(4) + "<key>NS.string</key><string>" + text +
                                 "</string></dict>";
    const struct {
        const char* what;
        std::string objects;
        int64_t code;  // 0: read
    } cases[] = {
        {"a string named 10,000 times", manyTo("<string>" + text + "</string>", 10000), KeyedUnarchiver::kTooLarge},
        {"an NSString named 10,000 times", manyTo(nsString, 10000, classDict("NSString")), KeyedUnarchiver::kTooLarge},
        // 1 names 2 200 times; 2 names the string (4) 100 times.
        {"an NSArray of 100 copies named 200 times",
         archive(nsArray(refs(2, 200), 3) + nsArray(refs(4, 100), 3) + classDict("NSArray") + "<string>" + text +
                 "</string>"),
         KeyedUnarchiver::kTooLarge},
        {"a string named 100 times", manyTo("<string>" + text + "</string>", 100), 0},
    };
    for (const auto& c : cases) {
        const Data bytes = binaryFromXml(c.objects);
        ASSERT_LT(bytes.size(), 200'000u) << c.what;
        Error error;
        std::optional<Value> value;
        const uint64_t peak = test::allocatedPeak([&] { value = KeyedUnarchiver::unarchiveValueWithData(bytes, &error); });
        EXPECT_EQ(error.code, c.code) << c.what << ": " << error;
        if (c.code == 0) {
            ASSERT_TRUE(value && value->isArray()) << c.what;
            EXPECT_EQ(value->size(), 100u) << c.what;
            EXPECT_EQ((*value)[99], Value(text)) << c.what;
        } else if (test::countsAllocations()) {
            EXPECT_LT(peak, uint64_t{32} << 20) << c.what;
        }
    }
}

// The tree and the values made from it share one bound: a value whose copies alone fit is
// refused once the tree holds the rest of it.
TEST_F(KeyedArchiveTest, TheTreeAndTheValuesShareOneBound) {
    const std::string text(5000, 't');
    constexpr int kCopies = 1400;
    std::string root = "<dict><key>$class</key>" + uid(3) + "<key>NS.objects</key><array>";
    for (int i = 0; i < kCopies; ++i) root += uid(2);
    root += "</array></dict>";
    // An array no object names, its one string named 100,000 times: libplist makes a node of each.
    std::string padding = "<array>";
    for (int i = 0; i < 100'000; ++i) padding += "<string>a</string>";
    padding += "</array>";
    const std::string objects = root + "<string>" + text + "</string>" + classDict("NSArray");
    const Data plain = binaryFromXml(archive(objects)), padded = binaryFromXml(archive(objects + padding));
    uint64_t tree = 0;
    ASSERT_FALSE(binaryPropertyListProblem(padded, &tree));
    // The array's elements, and again the copy of it kept for its next reference.
    const uint64_t copies = 2 * uint64_t{kCopies} * heapBlockBytes(text.size() + 1);
    ASSERT_LT(copies, mostPropertyListHeapBytes(padded.size()));
    ASSERT_GT(tree + copies, mostPropertyListHeapBytes(padded.size()));
    Error error;
    const auto value = KeyedUnarchiver::unarchiveValueWithData(plain, &error);
    ASSERT_TRUE(value && value->isArray()) << error;
    EXPECT_EQ(value->size(), size_t(kCopies));
    EXPECT_FALSE(KeyedUnarchiver::unarchiveValueWithData(padded, &error));
    EXPECT_EQ(error.code, KeyedUnarchiver::kTooLarge) << error;
}

TEST_F(KeyedArchiveTest, ADictionaryKeyGivenTwiceKeepsItsLaterValue) {
    // "tone" is named first and last among the keys: the value given with the later one wins.
    const std::string objects = "<dict><key>$class</key>" + uid(6) + "<key>NS.keys</key><array>" + uid(2) + uid(3) +
                                uid(2) + "</array><key>NS.objects</key><array>" + uid(4) + uid(5) + uid(7) +
                                "</array></dict>"  // 1
                                "<string>tone</string><string>name</string>"  // 2, 3
                                "<string>earlier</string><string>Dune</string>" +  // 4, 5
                                classDict("NSDictionary") + "<string>later</string>";  // 6, 7
    Error error;
    const auto value = KeyedUnarchiver::unarchiveValueWithData(binaryFromXml(archive(objects)), &error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(*value, Value(Value::Dictionary{{"name", Value("Dune")}, {"tone", Value("later")}}));
}

}  // namespace
}  // namespace mv
