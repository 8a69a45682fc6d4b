// The SDK's codecs and the online services' JSON parser against their peers, one core. JSON
// decoding (the SDK's decoder kept between documents and rounds; a decoder made per document as
// callers that make one per reply do, which takes over the parse state and value cache the one
// before left, and once more with that cache emptied before each document, the emptying untimed
// and each document timed alone on both sides, its tree released outside the clock on both; the
// front class the SDK's callers use; and the online services' parser) against nlohmann/json on
// two documents, each as one 1 MB text and as 10,000 small ones: the SDK's records (numbers,
// texts with escapes, a list and a nested object) and colour records (decimals, lists of three
// numbers and lists of such lists, short texts). The
// online parser's 1 MB rows are raced once more as the first work of a fresh process
// (programs/json_first_parse, 10 processes each side, ours first in every other, all on one
// processor), where the C library's heap has not yet grown to what the parse needs. MessagePack
// packing of the decoded 1 MB trees against msgpack-c walking the same trees. Each row's check
// compares every value of what it times: the reader's trees against nlohmann's (same kinds, the
// same numbers exactly, the same bytes of text, arrays in order, objects key by key), and the two
// packers' bytes.
#include "PeerRace.h"
#include "betasdk/JXObject.h"
#include "betasdk/TFMessagePack.h"
#include "betasdk/TFMsgPackBuffer.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"
#include "online/json/SMJsonParser.h"
#include "platform/foundation/HugePageHeap.h"

#include <benchmark/benchmark.h>
#include <msgpack.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace {

using namespace mv::betasdk;

// One record of the kind the SDK sends: numbers, texts, a boolean, a list and a nested object.
std::string sdkRecord(int i) {
    char text[400];
    std::snprintf(text, sizeof text,
                  "{\"id\":%d,\"name\":\"tester-%d\",\"score\":%.3f,\"active\":%s,\"build\":\"1.%d.%d\","
                  "\"tags\":[\"beta\",\"device-%d\",\"a fairly long label for the session\"],"
                  "\"device\":{\"model\":\"Phone%d,%d\",\"os\":\"17.%d\",\"free\":%d,\"ratio\":%.6f},"
                  "\"note\":\"line one\\nline two \\u00e9\\u4e2d\"}",
                  i, i, i * 1.25, i % 3 ? "true" : "false", i % 17, i % 5, i % 9, i % 13, i % 4, i % 6,
                  100000 + i * 7, 1.0 / (i + 1));
    return text;
}

// One colour record: Lab, LCh and sRGB as lists of three decimals, the nearest colours as a list
// of such lists, and short texts.
std::string colourRecord(int i) {
    const double L = 20 + (i * 37 % 7000) / 100.0, a = -60 + (i * 53 % 12000) / 100.0,
                 b = -50 + (i * 71 % 10000) / 100.0;
    char text[400];
    std::snprintf(text, sizeof text,
                  "{\"number\":\"%d-%dC\",\"name\":\"Tone %d\",\"page\":%d,\"lab\":[%.3f,%.3f,%.3f],"
                  "\"lch\":[%.2f,%.2f,%.2f],\"srgb\":[%.4f,%.4f,%.4f],"
                  "\"near\":[[%.3f,%.3f,%.3f],[%.3f,%.3f,%.3f]],\"gloss\":%s}",
                  i % 20, i, i % 997, 1 + i / 7, L, a, b, L, 0.5 * (a + 60), (i * 13 % 36000) / 100.0,
                  (i % 255) / 255.0, (i * 7 % 255) / 255.0, (i * 11 % 255) / 255.0, L + 0.5, a - 0.25, b + 1.125,
                  L - 1.5, a + 2.75, b - 0.375, i % 2 ? "true" : "false");
    return text;
}

struct Document {
    const char* name;
    std::string big;                   // one array of about 1 MB
    std::vector<mv::Data> small;       // 10,000 records
};

Document makeDocument(const char* name, std::string (*record)(int)) {
    Document document{name, "[", {}};
    for (int i = 0; document.big.size() < 1'000'000; ++i) document.big += (i ? "," : "") + record(i);
    document.big += "]";
    for (int i = 0; i < 10'000; ++i) {
        const std::string text = record(i);
        document.small.emplace_back(text.begin(), text.end());
    }
    return document;
}

const Document& sdkRecords() {
    static const Document document = makeDocument("SDK records", sdkRecord);
    return document;
}

const Document& colourRecords() {
    static const Document document = makeDocument("colour records", colourRecord);
    return document;
}

const uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }
std::string_view textOf(const mv::Data& data) { return {reinterpret_cast<const char*>(data.data()), data.size()}; }

// Every value of the SDK's tree against nlohmann's; `values` counts those compared.
bool same(const JXRef& ours, const nlohmann::json& theirs, size_t& values) {
    ++values;
    switch (ours->kind()) {
    case JXKind::Array: {
        const auto& array = static_cast<const TrialFrameJXArray&>(*ours);
        if (!theirs.is_array() || array.count() != theirs.size()) return false;
        for (size_t i = 0; i < array.count(); ++i)
            if (!same(array.objectAtIndex(i), theirs[i], values)) return false;
        return true;
    }
    case JXKind::Dictionary: {
        const auto& dictionary = static_cast<const TrialFrameJXDictionary&>(*ours);
        if (!theirs.is_object() || dictionary.count() != theirs.size()) return false;
        for (const JXHashTableEntry& entry : dictionary.entries()) {
            if (!entry.key) continue;
            if (entry.key->kind() != JXKind::String) return false;
            const auto member = theirs.find(static_cast<const JXString&>(*entry.key).utf8());
            if (member == theirs.end() || !same(entry.object, *member, values)) return false;
        }
        return true;
    }
    case JXKind::Number: {
        const auto& number = static_cast<const JXNumber&>(*ours);
        if (number.isBooleanSingleton()) return theirs.is_boolean() && theirs.get<bool>() == (ours == JXNumber::yes());
        if (number.isFloatingPoint()) return theirs.is_number_float() && theirs.get<double>() == number.doubleValue();
        if (number.isUnsigned()) return theirs.is_number_unsigned() && theirs.get<uint64_t>() == number.unsignedLongLongValue();
        return theirs.is_number_integer() && !theirs.is_number_float() &&
               (theirs.is_number_unsigned() ? theirs.get<uint64_t>() <= uint64_t(INT64_MAX) : true) &&
               theirs.get<int64_t>() == number.longLongValue();
    }
    case JXKind::String:
        return theirs.is_string() && theirs.get_ref<const std::string&>() == static_cast<const JXString&>(*ours).utf8();
    case JXKind::Null: return theirs.is_null();
    default: return false;
    }
}

// Every value of the online parser's tree against nlohmann's; its numbers are decimals, read as
// the nearest double (fractions) or as whole numbers.
bool same(const mv::Value& ours, const nlohmann::json& theirs, size_t& values) {
    ++values;
    if (const auto* array = ours.getArray()) {
        if (!theirs.is_array() || array->size() != theirs.size()) return false;
        for (size_t i = 0; i < array->size(); ++i)
            if (!same((*array)[i], theirs[i], values)) return false;
        return true;
    }
    if (const auto* dictionary = ours.getDictionary()) {
        if (!theirs.is_object() || dictionary->size() != theirs.size()) return false;
        for (const auto& [key, member] : *dictionary) {
            const auto found = theirs.find(key);
            if (found == theirs.end() || !same(member, *found, values)) return false;
        }
        return true;
    }
    if (const auto* decimal = ours.getDecimal()) {
        if (theirs.is_number_float()) return decimal->doubleValue() == theirs.get<double>();
        return theirs.is_number() && decimal->string() == theirs.dump();
    }
    if (const auto* text = ours.getString()) return theirs.is_string() && theirs.get_ref<const std::string&>() == *text;
    if (const auto* flag = ours.getBool()) return theirs.is_boolean() && theirs.get<bool>() == *flag;
    return ours.isNull() && theirs.is_null();
}

// One reader's trees against nlohmann's for the text or texts a race times: true when every value
// is the same; `values` counts those compared.
using Reader = std::function<bool(std::string_view json, const nlohmann::json& theirs, size_t& values)>;

bool sameValues(const Document& document, bool big, const Reader& read, std::string& text) {
    size_t values = 0;
    bool same = true;
    if (big) same = read(document.big, nlohmann::json::parse(document.big), values);
    for (size_t i = 0; same && !big && i < document.small.size(); ++i)
        same = read(textOf(document.small[i]), nlohmann::json::parse(document.small[i].begin(), document.small[i].end()),
                    values);
    text = same ? "every value the same as nlohmann's (" + std::to_string(values) + " values)"
                : "a value differs from nlohmann's";
    return same;
}

Reader decoderReader() {
    auto decoder = std::make_shared<TrialFrameJSONDecoder>();  // kept between texts, as in the race
    return [decoder](std::string_view json, const nlohmann::json& theirs, size_t& values) {
        const JXRef tree = decoder->objectWithUTF8String(reinterpret_cast<const uint8_t*>(json.data()), json.size());
        return tree && same(tree, theirs, values);
    };
}

bool freshDecoderReads(std::string_view json, const nlohmann::json& theirs, size_t& values) {
    const JXRef tree = TrialFrameJSONDecoder().objectWithUTF8String(reinterpret_cast<const uint8_t*>(json.data()), json.size());
    return tree && same(tree, theirs, values);
}

// A decoder made now takes over the cache the one before left: emptied, the next one starts cold.
void emptyNextDecodersCache() { TrialFrameJSONDecoder().clearCache(); }

bool coldDecoderReads(std::string_view json, const nlohmann::json& theirs, size_t& values) {
    emptyNextDecodersCache();
    return freshDecoderReads(json, theirs, values);
}

bool frontClassReads(std::string_view json, const nlohmann::json& theirs, size_t& values) {
    const JXRef tree =
        NSData_TrialFrame_JSONCoderDeserializing().objectFromJSONDataonNSData(mv::Data(json.begin(), json.end()));
    return tree && same(tree, theirs, values);
}

bool onlineParserReads(std::string_view json, const nlohmann::json& theirs, size_t& values) {
    const auto tree = mv::SMJsonParser().objectWithString(json);
    return tree && same(*tree, theirs, values);
}

void OursDecoderBig(benchmark::State& state, const Document* document) {
    TrialFrameJSONDecoder decoder;
    for (auto _ : state) benchmark::DoNotOptimize(decoder.objectWithUTF8String(bytesOf(document->big), document->big.size()));
}

void OursFrontClassBig(benchmark::State& state, const Document* document) {
    const mv::Data bytes(document->big.begin(), document->big.end());
    for (auto _ : state) benchmark::DoNotOptimize(NSData_TrialFrame_JSONCoderDeserializing().objectFromJSONDataonNSData(bytes));
}

void OnlineParserBig(benchmark::State& state, const Document* document) {
    for (auto _ : state) benchmark::DoNotOptimize(mv::SMJsonParser().objectWithString(document->big));
}

void NlohmannBig(benchmark::State& state, const Document* document) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(document->big));
}

void OursDecoderSmall(benchmark::State& state, const Document* document) {
    TrialFrameJSONDecoder decoder;
    for (auto _ : state)
        for (const mv::Data& small : document->small) benchmark::DoNotOptimize(decoder.objectWithData(&small));
}

void OursFreshDecoderSmall(benchmark::State& state, const Document* document) {
    for (auto _ : state)
        for (const mv::Data& small : document->small) {
            TrialFrameJSONDecoder decoder;
            benchmark::DoNotOptimize(decoder.objectWithData(&small));
        }
}

// Each document's tree is released after its clock stops, on both sides: the decoder's strings
// and numbers stay in its cache and are freed only in the untimed emptying, so a peer that freed
// its tree inside the clock would pay for what ours does not.
void OursColdDecoderSmall(benchmark::State& state, const Document* document) {
    mv::bench::ItemTimer timer;
    for (auto _ : state)
        for (const mv::Data& small : document->small) {
            emptyNextDecodersCache();
            timer.start();
            const JXRef tree = TrialFrameJSONDecoder().objectWithData(&small);
            timer.stop();
            benchmark::DoNotOptimize(tree);
        }
    timer.report(state);
}

void OursFrontClassSmall(benchmark::State& state, const Document* document) {
    for (auto _ : state)
        for (const mv::Data& small : document->small)
            benchmark::DoNotOptimize(NSData_TrialFrame_JSONCoderDeserializing().objectFromJSONDataonNSData(small));
}

void OnlineParserSmall(benchmark::State& state, const Document* document) {
    for (auto _ : state)
        for (const mv::Data& small : document->small)
            benchmark::DoNotOptimize(mv::SMJsonParser().objectWithString(textOf(small)));
}

void NlohmannSmall(benchmark::State& state, const Document* document) {
    for (auto _ : state)
        for (const mv::Data& small : document->small)
            benchmark::DoNotOptimize(nlohmann::json::parse(small.begin(), small.end()));
}

void NlohmannSmallEachTimed(benchmark::State& state, const Document* document) {
    mv::bench::ItemTimer timer;
    for (auto _ : state)
        for (const mv::Data& small : document->small) {
            timer.start();
            const nlohmann::json tree = nlohmann::json::parse(small.begin(), small.end());
            timer.stop();
            benchmark::DoNotOptimize(tree);
        }
    timer.report(state);
}

// msgpack-c over the same tree, with the SDK's forms: numbers by their type code, and texts with
// the headers the SDK writes (the fixed form only below 16 bytes, for which msgpack-c has no call:
// those headers come from the SDK's own header writer, the bodies from msgpack-c).
void packTexts(msgpack_packer& packer, const std::string& text) {
    uint8_t header[5];
    packer.callback(packer.data, reinterpret_cast<const char*>(header),
                    tf_msgpack_header(header, text.size(), kTFRawFixed, kTFRaw16));
    msgpack_pack_v4raw_body(&packer, text.data(), text.size());
}

void packWithMsgpackC(msgpack_packer& packer, const JXRef& object) {
    switch (object->kind()) {
    case JXKind::Array: {
        const auto& array = static_cast<const TrialFrameJXArray&>(*object);
        msgpack_pack_array(&packer, array.count());
        for (size_t i = 0; i < array.count(); ++i) packWithMsgpackC(packer, array.objectAtIndex(i));
        break;
    }
    case JXKind::Dictionary: {
        const auto& dictionary = static_cast<const TrialFrameJXDictionary&>(*object);
        msgpack_pack_map(&packer, dictionary.count());
        for (const JXHashTableEntry& entry : dictionary.entries())
            if (entry.key) {
                packTexts(packer, static_cast<const JXString&>(*entry.key).utf8());
                packWithMsgpackC(packer, entry.object);
            }
        break;
    }
    case JXKind::Number: {
        const auto& number = static_cast<const JXNumber&>(*object);
        switch (number.objCType()[0]) {
        case 'c': msgpack_pack_fix_int8(&packer, int8_t(number.longLongValue())); break;
        case 'q': msgpack_pack_fix_int64(&packer, number.longLongValue()); break;
        case 'Q': msgpack_pack_fix_uint64(&packer, number.unsignedLongLongValue()); break;
        default: msgpack_pack_double(&packer, number.doubleValue()); break;
        }
        break;
    }
    case JXKind::String: packTexts(packer, static_cast<const JXString&>(*object).utf8()); break;
    default: msgpack_pack_nil(&packer); break;
    }
}

const JXRef& tree(const Document* document) {
    static const JXRef sdk = TrialFrameJSONDecoder().objectWithUTF8String(bytesOf(sdkRecords().big), sdkRecords().big.size());
    static const JXRef colour =
        TrialFrameJSONDecoder().objectWithUTF8String(bytesOf(colourRecords().big), colourRecords().big.size());
    return document == &sdkRecords() ? sdk : colour;
}

std::vector<uint8_t> msgpackC(const Document* document) {
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    msgpack_packer packer;
    msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
    packWithMsgpackC(packer, tree(document));
    std::vector<uint8_t> bytes(buffer.data, buffer.data + buffer.size);
    msgpack_sbuffer_destroy(&buffer);
    return bytes;
}

bool sameBytes(const Document* document, std::string& text) {
    TFMessagePack packer;
    const std::optional<mv::Data> ours = packer.convertArray(tree(document));
    const bool same = ours && *ours == msgpackC(document);
    text = same ? "byte-identical output; msgpack-c writes text headers with the SDK's header writer"
                : "the bytes differ";
    return same;
}

void OursPacker(benchmark::State& state, const Document* document) {
    for (auto _ : state) {
        TFMessagePack packer;
        benchmark::DoNotOptimize(packer.convertArray(tree(document)));
    }
}

void MsgpackC(benchmark::State& state, const Document* document) {
    for (auto _ : state) benchmark::DoNotOptimize(msgpackC(document));
}

using Runner = void (*)(benchmark::State&, const Document*);

void race(const std::string& work, const char* peer, Runner ours, Runner theirs, const Document* document) {
    mv::bench::Race(work, peer, [=](benchmark::State& state) { ours(state, document); },
                    [=](benchmark::State& state) { theirs(state, document); });
}

// Each document's 1 MB text in a file for the fresh processes, removed when the program ends.
class TextFiles {
public:
    ~TextFiles() {
        std::error_code ignored;
        for (const auto& [document, path] : paths_) std::filesystem::remove(path, ignored);
    }
    const std::string& of(const Document* document) {
        std::string& path = paths_[document];
        if (path.empty()) {
            path = (std::filesystem::temp_directory_path() /
                    ("mv-first-parse-" + std::to_string(getpid()) + "-" + std::to_string(paths_.size()) + ".json"))
                       .string();
            std::ofstream(path, std::ios::binary) << document->big;
        }
        return path;
    }

private:
    std::map<const Document*, std::string> paths_;
};

// The 1 MB text parsed as the first work of a fresh process: the seconds the program reports.
// Both sides' processes run on one processor, the one the race began on: the processors of a
// shared host differ in speed by a third, and neither side may gain by where it happened to run.
mv::bench::Measure firstParse(const char* parser, const Document* document) {
    return [parser, document](std::string&) {
        static TextFiles files;
        static const std::string onOneProcessor = "taskset -c " + std::to_string(sched_getcpu()) + " ";
        const std::string command = onOneProcessor + MV_FIRST_PARSE + " " + parser + " " + files.of(document);
        FILE* child = popen(command.c_str(), "r");
        if (child == nullptr) throw mv::bench::RunFailed("could not start `" + command + "`");
        double seconds = 0;
        const bool read = std::fscanf(child, "%lf", &seconds) == 1;
        const int status = pclose(child);
        if (status != 0)
            throw mv::bench::RunFailed("`" + command + "` ended with status " + std::to_string(status) +
                                       " (its reason on standard error)");
        if (!read) throw mv::bench::RunFailed("`" + command + "` printed no seconds");
        return seconds;
    };
}

const bool registered = [] {
    // The codecs run in the program's heap, which the program sets up first thing: without it, the
    // C library moves its thresholds as it goes and hands the top of the heap back after each
    // large message, so both sides of a MessagePack row would fault a fresh megabyte or two back in
    // at every message, a cost of the host's page faults and of what the process did before
    // rather than of either packer.
    mv::growHeapOnHugePages();
    struct Side {
        const char* name;
        Reader (*reader)();
        Runner big, small;  // no big runner: raced on the small documents only
        Runner peerSmall = NlohmannSmall;
    };
    const Side sides[] = {
        {"decoder kept across documents", decoderReader, OursDecoderBig, OursDecoderSmall},
        {"decoder made per document, cache left by the one before", [] { return Reader(freshDecoderReads); },
         nullptr, OursFreshDecoderSmall},
        {"decoder made per document, cache emptied before each", [] { return Reader(coldDecoderReads); }, nullptr,
         OursColdDecoderSmall, NlohmannSmallEachTimed},
        {"front class", [] { return Reader(frontClassReads); }, OursFrontClassBig, OursFrontClassSmall},
        {"online parser", [] { return Reader(onlineParserReads); }, OnlineParserBig, OnlineParserSmall},
    };
    for (const Document* document : {&sdkRecords(), &colourRecords()})
        for (const bool big : {true, false})
            for (const Side& side : sides) {
                if (big && side.big == nullptr) continue;
                const std::string work = std::string(big ? "JSON 1 MB " : "JSON 10,000 ") + document->name + ", " + side.name;
                const Reader reader = side.reader();
                mv::bench::Check(work, [=](std::string& text) { return sameValues(*document, big, reader, text); });
                race(work, "nlohmann", big ? side.big : side.small, big ? NlohmannBig : side.peerSmall, document);
            }
    for (const Document* document : {&sdkRecords(), &colourRecords()}) {
        const std::string work = std::string("JSON 1 MB ") + document->name + ", online parser, fresh process";
        mv::bench::Check(work, [document](std::string& text) {
            return sameValues(*document, true, Reader(onlineParserReads), text);
        });
        mv::bench::AlternatingRace(work, "nlohmann", 10, "s", firstParse("online", document),
                                   firstParse("nlohmann", document));
    }
    for (const Document* document : {&sdkRecords(), &colourRecords()}) {
        const std::string work = std::string("MessagePack of 1 MB ") + document->name;
        mv::bench::Check(work, [document](std::string& text) { return sameBytes(document, text); });
        race(work, "msgpack-c", OursPacker, MsgpackC, document);
    }
    return true;
}();

}  // namespace

MV_RACE_MAIN()
