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

class UIPasteboard {
public:
    // Needs the application object (QGuiApplication).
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
};

}  // namespace mv
