// The SDK's codecs against their peers, one core: JSON decoding (the decoder kept between
// documents, the front class the SDK's callers use, and the online services' parser) against nlohmann/json on one 1 MB document
// and on 10,000 documents of about 300 bytes; MessagePack packing of the decoded 1 MB tree against
// msgpack-c walking the same tree. The checks: both JSON readers see the same values, and both
// packers write the same bytes (msgpack-c told to write the SDK's string headers).
#include "PeerRace.h"
#include "betasdk/JXObject.h"
#include "betasdk/TFMessagePack.h"
#include "betasdk/TrialFrameJSONDecoder.h"
#include "betasdk/TrialFrameJXArray.h"
#include "betasdk/TrialFrameJXDictionary.h"
#include "betasdk/TFMsgPackBuffer.h"
#include "online/json/SMJsonParser.h"

#include <benchmark/benchmark.h>
#include <msgpack.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace mv::betasdk;

// One record of the kind the SDK sends: numbers, texts, a boolean, a list and a nested object.
std::string record(int i) {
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

const std::string& bigDocument() {
    static const std::string document = [] {
        std::string text = "[";
        for (int i = 0; text.size() < 1'000'000; ++i) text += (i ? "," : "") + record(i);
        return text + "]";
    }();
    return document;
}

const std::vector<mv::Data>& smallDocuments() {
    static const std::vector<mv::Data> documents = [] {
        std::vector<mv::Data> all;
        for (int i = 0; i < 10'000; ++i) {
            const std::string text = record(i);
            all.emplace_back(text.begin(), text.end());
        }
        return all;
    }();
    return documents;
}

// Order-free digest of a tree: counts by kind, the sum of numbers, text bytes.
struct Digest {
    double numbers = 0, texts = 0, containers = 0, nulls = 0, sum = 0;
    bool operator==(const Digest& o) const {
        return numbers == o.numbers && texts == o.texts && containers == o.containers && nulls == o.nulls &&
               std::fabs(sum - o.sum) <= 1e-9 * std::fabs(sum);
    }
};

void digest(const JXRef& object, Digest& d) {
    switch (object->kind()) {
    case JXKind::Array: {
        const auto& array = static_cast<const TrialFrameJXArray&>(*object);
        d.containers += 1;
        for (size_t i = 0; i < array.count(); ++i) digest(array.objectAtIndex(i), d);
        break;
    }
    case JXKind::Dictionary:
        d.containers += 1;
        for (const JXHashTableEntry& entry : static_cast<const TrialFrameJXDictionary&>(*object).entries())
            if (entry.key) {
                digest(entry.key, d);
                digest(entry.object, d);
            }
        break;
    case JXKind::Number:
        d.numbers += 1;
        d.sum += static_cast<const JXNumber&>(*object).doubleValue();
        break;
    case JXKind::String:
        d.texts += 1;
        d.sum += double(static_cast<const JXString&>(*object).utf8().size());
        break;
    default: d.nulls += 1; break;
    }
}

void digest(const nlohmann::json& value, Digest& d) {
    if (value.is_array() || value.is_object()) {
        d.containers += 1;
        if (value.is_object())
            for (const auto& [key, member] : value.items()) {
                d.texts += 1;
                d.sum += double(key.size());
                digest(member, d);
            }
        else
            for (const auto& member : value) digest(member, d);
    } else if (value.is_string()) {
        d.texts += 1;
        d.sum += double(value.get_ref<const std::string&>().size());
    } else if (value.is_boolean()) {
        d.numbers += 1;
        d.sum += value.get<bool>() ? 1 : 0;
    } else if (value.is_number()) {
        d.numbers += 1;
        d.sum += value.get<double>();
    } else {
        d.nulls += 1;
    }
}

const uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

bool sameValues(std::string& text) {
    TrialFrameJSONDecoder decoder;
    Digest ours, theirs;
    digest(decoder.objectWithUTF8String(bytesOf(bigDocument()), bigDocument().size()), ours);
    digest(nlohmann::json::parse(bigDocument()), theirs);
    NSData_TrialFrame_JSONCoderDeserializing front;
    Digest oursSmall, theirsSmall;
    for (const mv::Data& document : smallDocuments()) {
        digest(front.objectFromJSONDataonNSData(document), oursSmall);
        digest(nlohmann::json::parse(document.begin(), document.end()), theirsSmall);
    }
    const bool same = ours == theirs && oursSmall == theirsSmall;
    text = same ? "the same values (1 MB and 10,000 small)" : "the values differ";
    return same;
}

void OursDecoderBig(benchmark::State& state) {
    TrialFrameJSONDecoder decoder;
    for (auto _ : state) benchmark::DoNotOptimize(decoder.objectWithUTF8String(bytesOf(bigDocument()), bigDocument().size()));
}

void OursFrontClassBig(benchmark::State& state) {
    const mv::Data document(bigDocument().begin(), bigDocument().end());
    for (auto _ : state) benchmark::DoNotOptimize(NSData_TrialFrame_JSONCoderDeserializing().objectFromJSONDataonNSData(document));
}

void NlohmannBig(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(bigDocument()));
}

// The online services' JSON library (numbers as decimals, values as the foundation's).
void OnlineParserBig(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(mv::SMJsonParser().objectWithString(bigDocument()));
}

void OnlineParserSmall(benchmark::State& state) {
    for (auto _ : state)
        for (const mv::Data& document : smallDocuments())
            benchmark::DoNotOptimize(mv::SMJsonParser().objectWithString(
                std::string_view(reinterpret_cast<const char*>(document.data()), document.size())));
}

void OursDecoderSmall(benchmark::State& state) {
    TrialFrameJSONDecoder decoder;
    for (auto _ : state)
        for (const mv::Data& document : smallDocuments()) benchmark::DoNotOptimize(decoder.objectWithData(&document));
}

void OursFrontClassSmall(benchmark::State& state) {
    for (auto _ : state)
        for (const mv::Data& document : smallDocuments())
            benchmark::DoNotOptimize(NSData_TrialFrame_JSONCoderDeserializing().objectFromJSONDataonNSData(document));
}

void NlohmannSmall(benchmark::State& state) {
    for (auto _ : state)
        for (const mv::Data& document : smallDocuments())
            benchmark::DoNotOptimize(nlohmann::json::parse(document.begin(), document.end()));
}

const JXRef& tree() {
    static const JXRef decoded = TrialFrameJSONDecoder().objectWithUTF8String(bytesOf(bigDocument()), bigDocument().size());
    return decoded;
}

// msgpack-c over the same tree, with the SDK's forms: raw headers as the SDK writes them (fixed
// below 16 bytes), numbers by their type code.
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

std::vector<uint8_t> msgpackC() {
    msgpack_sbuffer buffer;
    msgpack_sbuffer_init(&buffer);
    msgpack_packer packer;
    msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
    packWithMsgpackC(packer, tree());
    std::vector<uint8_t> bytes(buffer.data, buffer.data + buffer.size);
    msgpack_sbuffer_destroy(&buffer);
    return bytes;
}

bool sameBytes(std::string& text) {
    TFMessagePack packer;
    const std::optional<mv::Data> ours = packer.convertArray(tree());
    const bool same = ours && *ours == msgpackC();
    text = same ? "byte-identical output" : "the bytes differ";
    return same;
}

void OursPacker(benchmark::State& state) {
    for (auto _ : state) {
        TFMessagePack packer;
        benchmark::DoNotOptimize(packer.convertArray(tree()));
    }
}

void MsgpackC(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(msgpackC());
}

const bool registered = [] {
    mv::bench::Check("JSON 1 MB, decoder", sameValues);
    mv::bench::Race("JSON 1 MB, decoder", "nlohmann", OursDecoderBig, NlohmannBig);
    mv::bench::Race("JSON 1 MB, front class", "nlohmann", OursFrontClassBig, NlohmannBig);
    mv::bench::Race("JSON 10,000 x 300 B, decoder", "nlohmann", OursDecoderSmall, NlohmannSmall);
    mv::bench::Race("JSON 10,000 x 300 B, front class", "nlohmann", OursFrontClassSmall, NlohmannSmall);
    mv::bench::Race("JSON 1 MB, online services' parser", "nlohmann", OnlineParserBig, NlohmannBig);
    mv::bench::Race("JSON 10,000 x 300 B, online parser", "nlohmann", OnlineParserSmall, NlohmannSmall);
    mv::bench::Check("MessagePack of the 1 MB tree", sameBytes);
    mv::bench::Race("MessagePack of the 1 MB tree", "msgpack-c", OursPacker, MsgpackC);
    return true;
}();

}  // namespace

MV_RACE_MAIN()
