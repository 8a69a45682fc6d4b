#pragma once
// The editing state shared by text fields and text views: the text and the insertion point,
// changed by typed keys (characters, backspace, delete, arrows, home and end). The owner is
// asked before each change. Ranges count UTF-16 code units, as the platform does.
#include "platform/foundation/Range.h"
#include "platform/ui/Responder.h"

#include <QString>

#include <functional>
#include <string>

namespace mv {

class TextEditing {
public:
    enum class Outcome { Ignored, Changed, Moved, Refused, Return };

    std::string text() const { return text_.toStdString(); }
    // Puts the insertion point at the end.
    void setText(const std::string& text);
    const QString& qText() const { return text_; }
    size_t cursor() const { return cursor_; }

    // What a key does: `allow` is asked before the text changes (range and replacement).
    Outcome apply(const UIKeyPress& key, bool multiline,
                  const std::function<bool(NSRange, const std::string&)>& allow);
    // Inserts at the insertion point, as typing would.
    Outcome insert(const QString& text, const std::function<bool(NSRange, const std::string&)>& allow);

private:
    QString text_;
    size_t cursor_ = 0;
};

}  // namespace mv
