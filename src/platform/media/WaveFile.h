#pragma once
// 16-bit PCM WAVE files: the recorder writes one as the samples come, and fixes the sizes in its
// header when the take ends.
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace mv {

class WaveFileWriter {
public:
    // Creates (or empties) the file with a header for no samples yet; false when it cannot.
    bool open(const std::filesystem::path& path, int sampleRate, int channels);
    bool append(const char* bytes, int64_t count);
    // Writes the final sizes and closes the file.
    bool finish();
    bool isOpen() const { return file_.is_open(); }
    int64_t dataBytes() const { return dataBytes_; }

private:
    bool writeHeader();

    std::ofstream file_;
    int sampleRate_ = 0, channels_ = 0;
    int64_t dataBytes_ = 0;
};

}  // namespace mv
