#pragma once
// The editing state shared by text fields and text views: the text and the insertion point,
// changed by typed keys (characters, backspace, delete, arrows, home and end, Ctrl+A marking the
// whole text so that the next edit replaces it), and the steps of beginning and ending an edit. The owner is asked before each change. Ranges count UTF-16 code
// units, as the platform does.
#include "platform/foundation/Range.h"
#include "platform/ui/view/Responder.h"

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
    // The whole text is marked (Ctrl+A); a move drops the mark.
    bool allSelected() const { return allSelected_; }

    // What a key does: `allow` is asked before the text changes (range and replacement).
    Outcome apply(const UIKeyPress& key, bool multiline,
                  const std::function<bool(NSRange, const std::string&)>& allow);
    // Inserts at the insertion point, as typing would.
    Outcome insert(const QString& text, const std::function<bool(NSRange, const std::string&)>& allow);
    // Removes the whole text (a cut).
    Outcome removeAll(const std::function<bool(NSRange, const std::string&)>& allow);

    // Becoming and resigning the first responder to edit: `should` asks the owner's delegate,
    // `change` becomes or resigns through the owner's base class, `did` tells the owner and its
    // delegate. Each answers whether the owner edits (begin) or no longer edits (end).
    using Step = std::function<bool()>;
    bool begin(UIResponder& owner, const Step& should, const Step& change, const std::function<void()>& did);
    // A delegate asked whether editing may end may itself resign the responder: that inner
    // resign is let through without asking again.
    bool end(UIResponder& owner, const Step& should, const Step& change, const std::function<void()>& did);

private:
    QString text_;
    size_t cursor_ = 0;
    bool allSelected_ = false;
    bool ending_ = false;
};

}  // namespace mv
