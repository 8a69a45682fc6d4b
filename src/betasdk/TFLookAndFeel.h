#pragma once
// The images of the SDK's screens, carried in the program as Base64 text and written into the
// SDK's folder the first time they are needed. A file already there is never replaced.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace mv::betasdk {

struct TFLookAndFeelImage {
    const char* name;
    const char* base64;
};
inline constexpr size_t kTFLookAndFeelImageCount = 18;
// Drawn by tools/lookandfeelgen, in the order they are written.
extern const TFLookAndFeelImage kTFLookAndFeelImages[kTFLookAndFeelImageCount];

// Bytes written, or -1 when the output does not fit (what was written stays). Characters outside
// the alphabet are skipped; "=" only ends a quantum; the first short quantum ends the text, and a
// quantum with "=" before an alphabet character gives nothing.
long tf_base64_decode(const char* text, uint8_t* output, size_t size);

class TFRunLoopOperation;

class TFLookAndFeel {
public:
    // Writes every missing image file through one 1 MiB buffer.
    static void setupLookAndFeel();
    static void extract_image(size_t bufferSize, uint8_t* buffer, const char* base64, const char* name);
    // Fetches the service's look-and-feel manifest into the SDK's folder, then writes the images
    // again. The manifest names nothing the screens use, so nothing asks for it yet.
    static void getLatest();
    static void doneReceivingLatest(const std::shared_ptr<TFRunLoopOperation>& operation);
    // The service's version check and manifest have nothing to act on here.
    static void checkVersion(const std::string& version) { (void)version; }
    static std::string lookAndFeelManifest() { return {}; }
};

}  // namespace mv::betasdk
