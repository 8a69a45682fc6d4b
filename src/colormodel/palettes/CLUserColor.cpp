/*
 * Keeps one palette entry as a reference, guide identifier plus database identifier, and finds the
 * colour itself when asked. Setting a colour stores both the reference and the object, while an
 * entry read from an archive has the reference alone until color() looks it up in its guide.
 */
#include "colormodel/palettes/CLUserColor.h"

#include "colormodel/CLColor.h"
#include "colormodel/palettes/CLUserLibrary.h"
#include "colormodel/palettes/PaletteCoding.h"
#include "platform/foundation/StringFormat.h"

#include <algorithm>

namespace mv {

CLUserColor::CLUserColor() : voiceMemo_(std::make_shared<CLVoiceMemo>()) {}

void CLUserColor::setColor(const CLColorRef& color) {
    if (color == color_) return;
    dbid_ = -1;
    fdid_.reset();
    color_.reset();
    if (!color) return;
    color_ = color;
    dbid_ = color->veltoraDatabaseIdentifier;
    fdid_ = color->veltoraFandeckIdentifier;
}

CLColorRef CLUserColor::color() {
    if (color_ || !hasColor()) return color_;
    // Database identifiers count from 1 and book order from 0, so dbid 12 asks for index 11. A
    // lookup that fails leaves the cache empty and is tried again at the next call.
    if (auto guide = CLLibrary::veltoraFandeckWithIdentifier(*fdid_))
        color_ = guide->colorInBookOrderAtIndex(unsigned(dbid_ - 1));
    return color_;
}

void CLUserColor::removeTextTag(const std::string& tag) { std::erase(textTags_, tag); }

std::string CLUserColor::description() {
    const auto colour = color();
    const auto palette = userLibrary();
    return stringWithFormat("<CLUserColor: %p>\n", static_cast<void*>(this)) +
           "color: " + (colour ? colour->description() : std::string("(null)")) + "\n" +
           "userLibrary: " + (palette ? palette->name() : std::string("(null)")) + "\n";
}

void CLUserColor::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeInt32(dbid_, "dbid");
    if (fdid_) coder.encodeObject(Value(*fdid_), "fdid");
    // One copy of the pointer serves both the null test and the encoding, as another thread may
    // replace the memo.
    if (auto memo = voiceMemo()) coder.encodeObject(std::shared_ptr<const Coding>(memo), "voiceMemo");
    Value::Array tags(textTags_.begin(), textTags_.end());
    coder.encodeObject(Value(std::move(tags)), "textTags");
}

void CLUserColor::initWithCoder(KeyedUnarchiver& coder) {
    dbid_ = coder.decodeInt32ForKey("dbid");
    fdid_ = decodeStringForKey(coder, "fdid");
    setVoiceMemo(coder.decodeObjectOfClass<CLVoiceMemo>("voiceMemo"));
    textTags_ = decodeTextsForKey(coder, "textTags");
}

}  // namespace mv
