#pragma once
// One entry of a palette: a guide colour named by its reference {"fdid", "dbid"}, with the
// entry's own text tags and voice memo. The colour itself is resolved through its guide on first
// use and cached.
#include "colormodel/CLLibrary.h"
#include "colormodel/palettes/AtomicProperty.h"
#include "colormodel/palettes/CLVoiceMemo.h"
#include "platform/foundation/Coding.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

class CLUserLibrary;

class CLUserColor : public Coding {
public:
    CLUserColor();  // no colour, a new memo, no tags, no palette

    // Takes the colour's reference (nullptr empties the entry); a colour already held is kept.
    void setColor(const CLColorRef& color);
    // The cached colour, else resolved through its guide; null when the guide or colour is gone.
    CLColorRef color();
    bool hasColor() const { return dbid_ >= 0 && fdid_.has_value(); }
    int32_t databaseIdentifier() const { return dbid_; }
    const std::optional<std::string>& fandeckIdentifier() const { return fdid_; }

    // Editing tags never marks the palette: callers send it sync().
    std::vector<std::string> textTags() const { return textTags_; }
    void addTextTag(const std::string& tag) { textTags_.push_back(tag); }
    void removeTextTag(const std::string& tag);
    void removeAllTextTags() { textTags_.clear(); }

    std::shared_ptr<CLVoiceMemo> voiceMemo() const { return voiceMemo_.get(); }
    void setVoiceMemo(std::shared_ptr<CLVoiceMemo> memo) { voiceMemo_.set(std::move(memo)); }

    std::shared_ptr<CLUserLibrary> userLibrary() const { return userLibrary_.lock(); }
    void setUserLibrary(const std::shared_ptr<CLUserLibrary>& palette) { userLibrary_ = palette; }

    std::string description();

    std::string classNameForArchiver() const override { return "CLUserColor"; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    int32_t dbid_ = -1;
    std::optional<std::string> fdid_;
    CLColorRef color_;
    std::weak_ptr<CLUserLibrary> userLibrary_;
    AtomicProperty<std::shared_ptr<CLVoiceMemo>> voiceMemo_;
    std::vector<std::string> textTags_;
};

}  // namespace mv
