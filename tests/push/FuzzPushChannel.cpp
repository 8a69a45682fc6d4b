// The push channel's decoder as the application runs it on what arrives: the byte stream split
// into frames, each frame read as a JSON object, the payload wrapped as a push message and
// written as the stored XML property list. Nothing may crash, hang or grow without bound.
#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <cstdint>

#include "online/push/APNSMessage.h"
#include "platform/foundation/PropertyList.h"
#include "platform/push/PushFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mv::PushFrameReader reader;
    // The first byte picks how the stream is cut into reads; the rest is the stream.
    const size_t piece = size > 0 ? size_t(data[0] % 16) + 1 : 1;
    const std::span<const uint8_t> stream(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    auto handle = [](const std::string& body) {
        auto payload = mv::decodePushPayload(body);
        if (!payload) return;
        const mv::APNSMessage message(*payload);
        (void)message.type();
        (void)message.alert();
        (void)message.colors();
        (void)message.URL();
        (void)message.UUID();
        (void)mv::dataFromPropertyList(mv::Value(*payload), mv::PropertyListFormat::Xml);
    };
    for (size_t at = 0; at < stream.size(); at += piece) {
        reader.append(stream.subspan(at, std::min(piece, stream.size() - at)));
        while (auto frame = reader.next())
            if (!frame->error) handle(frame->body);
    }
    // A whole stream read as one payload too, so that JSON alone is fuzzed without framing.
    handle(std::string(stream.begin(), stream.end()));
    return 0;
}
