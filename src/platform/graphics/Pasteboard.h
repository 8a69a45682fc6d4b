#pragma once
// The system clipboard as the screens use a pasteboard: data stored under type names. The
// general pasteboard is Qt's clipboard, shared with other programs through the display server;
// a type name is used as the clipboard's format name as it stands. Main thread only.
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

// Posted by the general pasteboard (the sender) whenever its contents change, by this program or
// another one. The userInfo lists, as arrays of type names, the types of the new contents (each
// change replaces the contents, so every type they hold counts as added) and the types that the
// old contents held and the new ones do not; a key is left out when its list would be empty.
inline constexpr const char* UIPasteboardChangedNotification = "UIPasteboardChangedNotification";
inline constexpr const char* UIPasteboardChangedTypesAddedKey = "UIPasteboardChangedTypesAddedKey";
inline constexpr const char* UIPasteboardChangedTypesRemovedKey = "UIPasteboardChangedTypesRemovedKey";

class UIPasteboard : public std::enable_shared_from_this<UIPasteboard> {
public:
    // Needs the application object (QGuiApplication). The first call starts watching the
    // clipboard for the changed notification.
    static std::shared_ptr<UIPasteboard> generalPasteboard();

    bool containsPasteboardType(std::string_view type) const;
    std::optional<Data> dataForPasteboardType(std::string_view type) const;
    // Replaces everything the pasteboard held.
    void setData(const Data& data, std::string_view type);
    // Plain text, as other programs paste it.
    std::optional<std::string> string() const;
    void setString(const std::string& string);

private:
    UIPasteboard() = default;
    void clipboardChanged();

    Value::Array types_;  // the types of the contents last seen
};

}  // namespace mv
