// What the social clients' JSON parser and writer share: the error trace, the nesting depth and
// its limit.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace mv {

inline constexpr const char* kSMJSONErrorDomain = "com.veltora.social.JSON.ErrorDomain";

enum SMJsonErrorCode : int64_t {
    kSMJsonUnsupportedType = 1,
    kSMJsonNumberSyntax = 2,
    kSMJsonParseError = 3,
    kSMJsonFragment = 4,
    kSMJsonControlCharacter = 5,
    kSMJsonUnicodeEscape = 6,
    kSMJsonTooDeep = 7,
    kSMJsonIllegalEscape = 8,
    kSMJsonTrailingComma = 9,
    kSMJsonGarbage = 10,
    kSMJsonEndOfInput = 11,
    kSMJsonNoInput = 12,
};

class SMJsonBase {
public:
    static constexpr uint32_t kDefaultMaxDepth = 512;
    // Nesting is bounded even when maxDepth is 0 ("no limit"), so that deep input cannot
    // overflow the stack of the recursive parser and writer.
    static constexpr uint32_t kDepthCeiling = 2000;

    // The errors of the last failed top-level call, innermost first; absent until an error.
    const std::optional<std::vector<Error>>& errorTrace() const { return errorTrace_; }
    // Each error's userInfo holds its text and, under kUnderlyingErrorKey, the error recorded
    // before it (its domain, code and text: the trace itself keeps the whole chain).
    void addErrorWithCode(int64_t code, std::string description);
    void clearErrorTrace() { errorTrace_.reset(); }

    uint32_t maxDepth() const { return maxDepth_; }
    void setMaxDepth(uint32_t maxDepth) { maxDepth_ = maxDepth; }

protected:
    void appendError(Error error);
    // One more level of nesting; false (with the error recorded) when that is too deep.
    bool enterLevel();
    void leaveLevel() { --depth_; }

    uint32_t depth_ = 0;

private:
    std::optional<std::vector<Error>> errorTrace_;
    std::atomic<uint32_t> maxDepth_{kDefaultMaxDepth};
};

// The trace as one text for log lines: the errors in order, one per line.
std::string describeErrorTrace(const std::optional<std::vector<Error>>& trace);

}  // namespace mv
