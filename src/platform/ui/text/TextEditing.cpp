/*
 * Keeps a text, a cursor and a select-all flag, and turns key presses into edits of them for
 * single-line and multiline use. Positions and ranges count UTF-16 units. An insertion or removal
 * works out its range first, asks the allow callback, and touches the state only on a yes; the
 * outcome tells the caller what came of it. Separately, begin and end wrap an owner's
 * first-responder changes in its own callbacks.
 */
#include "platform/ui/text/TextEditing.h"

#include <QTextBoundaryFinder>

namespace mv {

namespace {

// The neighbouring character boundary, so a pair of surrogates or a combined letter moves and
// deletes as one.
size_t boundary(const QString& text, size_t from, bool forward) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(qsizetype(from));
    // Qt answers -1 when there is no further boundary; from is returned then, which callers take
    // as nothing to delete or nowhere to move.
    qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    return next < 0 ? from : size_t(next);
}

}  // namespace

void TextEditing::setText(const std::string& text) {
    text_ = QString::fromStdString(text);
    cursor_ = size_t(text_.size());
    allSelected_ = false;
}

TextEditing::Outcome TextEditing::insert(const QString& text,
                                         const std::function<bool(NSRange, const std::string&)>& allow) {
    if (text.isEmpty()) return Outcome::Ignored;
    // With "cat" all selected, typing x asks about {0, 3} and leaves the cursor at 1; otherwise
    // the range is empty and sits at the cursor.
    const NSRange range = allSelected_ ? NSRange{0, size_t(text_.size())} : NSRange{cursor_, 0};
    if (!allow(range, text.toStdString())) return Outcome::Refused;
    text_.replace(qsizetype(range.location), qsizetype(range.length), text);
    cursor_ = range.location + size_t(text.size());
    allSelected_ = false;
    return Outcome::Changed;
}

TextEditing::Outcome TextEditing::removeAll(const std::function<bool(NSRange, const std::string&)>& allow) {
    if (text_.isEmpty()) return Outcome::Ignored;
    if (!allow({0, size_t(text_.size())}, std::string())) return Outcome::Refused;
    text_.clear();
    cursor_ = 0;
    allSelected_ = false;
    return Outcome::Changed;
}

TextEditing::Outcome TextEditing::apply(const UIKeyPress& key, bool multiline,
                                        const std::function<bool(NSRange, const std::string&)>& allow) {
    // Backspace passes the boundary before the cursor as from, Delete the cursor itself, so from
    // is where the cursor belongs afterwards in both cases. With a surrogate pair just before a
    // cursor at 3, Backspace removes {1, 2}.
    auto remove = [&](size_t from, size_t to) {
        if (allSelected_) return removeAll(allow);
        if (from == to) return Outcome::Ignored;
        if (!allow({from, to - from}, std::string())) return Outcome::Refused;
        text_.remove(qsizetype(from), qsizetype(to - from));
        cursor_ = from;
        return Outcome::Changed;
    };
    auto move = [&](size_t to) {
        // Dropping the selection counts as a move even when the cursor stays where it was.
        if (to == cursor_ && !allSelected_) return Outcome::Ignored;
        cursor_ = to;
        allSelected_ = false;
        return Outcome::Moved;
    };
    if (key.key == Qt::Key_A && (key.modifiers & Qt::ControlModifier)) {
        allSelected_ = !text_.isEmpty();
        return Outcome::Moved;
    }
    switch (key.key) {
    case Qt::Key_Backspace: return remove(boundary(text_, cursor_, false), cursor_);
    case Qt::Key_Delete: return remove(cursor_, boundary(text_, cursor_, true));
    // A marked text is left at its start or its end.
    case Qt::Key_Left: return move(allSelected_ ? 0 : boundary(text_, cursor_, false));
    case Qt::Key_Right: return move(allSelected_ ? size_t(text_.size()) : boundary(text_, cursor_, true));
    case Qt::Key_Home: return move(0);
    case Qt::Key_End: return move(size_t(text_.size()));
    case Qt::Key_Return:
    // A newline would fail the control character test below, so a multiline text gets it here.
    case Qt::Key_Enter: return multiline ? insert("\n", allow) : Outcome::Return;
    default: break;
    }
    if (key.modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return Outcome::Ignored;
    // Printable text only: no control characters from keys like Escape or Tab.
    QString typed = QString::fromStdString(key.text);
    for (QChar c : typed)
        if (c.category() == QChar::Other_Control) return Outcome::Ignored;
    return insert(typed, allow);
}

bool TextEditing::begin(UIResponder& owner, const Step& should, const Step& change, const std::function<void()>& did) {
    if (owner.isFirstResponder()) return true;
    auto keep = owner.shared_from_this();
    // The order matters: should can still refuse before change is tried, and did runs only once
    // both have agreed.
    if (!owner.canBecomeFirstResponder() || !should() || !change()) return false;
    did();
    return true;
}

bool TextEditing::end(UIResponder& owner, const Step& should, const Step& change, const std::function<void()>& did) {
    // A callback that calls end again while one is under way gets true at once, so the questions
    // are not asked twice.
    if (!owner.isFirstResponder() || ending_) return true;
    // Taken before the flag's reset, which must not outlive the owner.
    auto keep = owner.shared_from_this();
    ending_ = true;
    // Clears the flag on every way out, so a refused end can be tried again.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{ending_};
    if (!should() || !change()) return false;
    did();
    return true;
}

}  // namespace mv
