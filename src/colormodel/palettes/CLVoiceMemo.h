#pragma once
// One recorded audio note of a palette or a palette entry. The memo exists before any audio is
// recorded; the voice-memo screens record to and play from `filename()`.
#include "colormodel/palettes/AtomicProperty.h"
#include "platform/foundation/Coding.h"

#include <filesystem>
#include <string>

namespace mv {

class CLVoiceMemo : public Coding {
public:
    // The "memos" folder under Application Support, made when missing.
    static std::filesystem::path voiceMemoFolder();

    CLVoiceMemo();  // a new globally unique uuid, which is also the file name

    std::string uuid() const { return uuid_.get(); }
    void setUuid(std::string uuid) { uuid_.set(std::move(uuid)); }
    // The full path in the memos folder; empty when the stored name would lead out of it.
    std::filesystem::path filename() const;
    void setFilename(std::string name) { storedFilename_ = std::move(name); }
    // The stored name alone, as archives hold it.
    const std::string& storedFilename() const { return storedFilename_; }
    bool audioFileExists() const;

    std::string classNameForArchiver() const override { return "CLVoiceMemo"; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    AtomicProperty<std::string> uuid_;
    std::string storedFilename_;
};

}  // namespace mv
