#include "betasdk/TFLookAndFeel.h"

#include <memory>
#include <span>

#include "betasdk/TFAirTrafficController.h"
#include "betasdk/TFHTTPOperation.h"
#include "betasdk/TFNetworkManager.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Base64.h"

namespace mv::betasdk {

namespace {

// Bytes of one quantum: 3 less one per "=" at its end; 0 when "=" comes before an alphabet character.
size_t decodeQuantum(const char quantum[4], uint8_t bytes[3]) {
    uint32_t bits = 0;
    size_t padding = 0;
    for (int i = 0; i < 4; ++i) {
        if (quantum[i] == '=') {
            ++padding;
            bits <<= 6;
            continue;
        }
        if (padding > 0) return 0;
        bits = (bits << 6) | uint32_t(base64AlphabetIndex(quantum[i]));
    }
    if (padding > 2) return 0;
    bytes[0] = uint8_t(bits >> 16);
    bytes[1] = uint8_t(bits >> 8);
    bytes[2] = uint8_t(bits);
    return 3 - padding;
}

}  // namespace

long tf_base64_decode(const char* text, uint8_t* output, size_t size) {
    // The text is read as if "====" followed it, which always ends it with a short quantum.
    static constexpr char kEnd[] = "====";
    size_t written = 0;
    char quantum[4];
    int filled = 0;
    const char* p = text;
    bool inEnd = false;
    for (;;) {
        const char c = *p;
        if (c == '\0') {
            if (inEnd) return long(written);
            inEnd = true;
            p = kEnd;
            continue;
        }
        ++p;
        if (c != '=' && base64AlphabetIndex(c) < 0) continue;
        quantum[filled++] = c;
        if (filled < 4) continue;
        filled = 0;
        uint8_t bytes[3];
        const size_t n = decodeQuantum(quantum, bytes);
        if (n > size - written) return -1;
        for (size_t i = 0; i < n; ++i) output[written++] = bytes[i];
        if (n < 3) return long(written);
    }
}

void TFLookAndFeel::extract_image(size_t bufferSize, uint8_t* buffer, const char* base64, const char* name) {
    const std::filesystem::path path = TFAirTrafficController::imagePath(name, std::nullopt);
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) return;
    const long n = tf_base64_decode(base64, buffer, bufferSize);
    // A failed write is ignored: the screen then finds no image.
    if (n >= 0) writeFileAtomically(path, std::span<const uint8_t>(buffer, size_t(n)));
}

void TFLookAndFeel::setupLookAndFeel() {
    // Not zeroed: that touched a megabyte at every start, though the images are written once and
    // found on disk after that.
    constexpr size_t kBufferSize = 1 << 20;
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
    for (const TFLookAndFeelImage& image : kTFLookAndFeelImages)
        extract_image(kBufferSize, buffer.get(), image.base64, image.name);
}

void TFLookAndFeel::getLatest() {
    TFNetworkManager::sharedNetworkManager().addEventOperation(
        TFHTTPOperation::initWithURL(TFAirTrafficController::webManifestPath()), doneReceivingLatest);
}

void TFLookAndFeel::doneReceivingLatest(const std::shared_ptr<TFRunLoopOperation>& operation) {
    const auto fetched = std::dynamic_pointer_cast<TFHTTPOperation>(operation);
    if (!fetched) return;
    const std::optional<mv::Data> body = fetched->responseBody();
    if (!body) return;
    // A failed write leaves the last manifest; the images are written again all the same.
    writeFileAtomically(TFAirTrafficController::localManifestPath(), std::span<const uint8_t>(*body));
    setupLookAndFeel();
}

}  // namespace mv::betasdk
