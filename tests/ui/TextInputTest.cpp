/*
 * Drives the text field, text view, search bar and edit menu with real Qt key events and injected
 * touches, then compares the resulting text, focus and delegate calls with exact expected lists.
 * The fixture shows a window and keeps the desktop window beneath it, which takes the keys;
 * touches go to the UI window instead. Keys act on the first responder, so a case taps an editor
 * or makes it first responder before typing. The recorder delegates log calls in order, and cases
 * clear those logs between phases so that each comparison covers one phase.
 */
#include "platform/graphics/Pasteboard.h"
#include "platform/ui/alerts/MenuController.h"
#include "platform/ui/text/SearchBar.h"
#include "platform/ui/text/TextField.h"
#include "platform/ui/text/TextView.h"
#include "platform/ui/view/Window.h"
#include "UITestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

namespace mv {
namespace {

using test::CallRecorder;
using test::TouchInjector;
using test::UITest;

// Types on the desktop window as a keyboard would: real key events through Qt.
void type(QWindow* window, const std::string& text) {
    // Sends one press and release per byte, so the text has to be ASCII: a multi-byte UTF-8
    // character would arrive as several unrelated keys.
    for (char c : text) QTest::keyClick(window, c);
}

// Answers yes to every question except a change that contains a digit. The comma expressions log
// first and then yield true, so the log keeps the order in which the field asked.
class FieldRecorder : public UITextFieldDelegate {
public:
    bool textFieldShouldBeginEditing(UITextField&) override { return log("should begin"), true; }
    void textFieldDidBeginEditing(UITextField&) override { log("did begin"); }
    bool textFieldShouldEndEditing(UITextField&) override { return log("should end"), true; }
    void textFieldDidEndEditing(UITextField& f) override { log("did end " + f.text()); }
    // Logged before the verdict, so a refused change appears in the log as well. A deletion
    // arrives with an empty string, which holds no digit and is therefore allowed.
    bool textFieldShouldChangeCharactersInRange(UITextField&, NSRange r, const std::string& s) override {
        log("change " + std::to_string(r.location) + "+" + std::to_string(r.length) + " '" + s + "'");
        return s.find_first_of("0123456789") == std::string::npos;  // no digits
    }
    bool textFieldShouldReturn(UITextField&) override { return log("return"), true; }
    void log(std::string call) { calls.record(std::move(call)); }
    CallRecorder calls;
};

class TextInput : public UITest {
protected:
    // The base set-up runs before the window is made. A null host fails fatally here, which makes
    // gtest skip the test body, so the cases can use the pointer unchecked.
    void SetUp() override {
        UITest::SetUp();
        window = std::make_shared<UIWindow>();
        window->makeKeyAndVisible();
        host = window->hostWindow();
        ASSERT_NE(host, nullptr);
    }
    void TearDown() override {
        // The first responder is looked up through the class rather than this window, so editing
        // is ended here before the base tear-down instead of being left for the next case.
        if (auto* first = UIResponder::firstResponder()) first->resignFirstResponder();
        UITest::TearDown();
    }
    std::shared_ptr<UIWindow> window;
    QWindow* host = nullptr;
};

// Tab and Shift+Tab walk the fields a user can reach in reading order, whatever order the tree
// holds them in, past hidden, disabled and covered ones, round at the ends; nothing is typed.
TEST_F(TextInput, TabAndShiftTabWalkTheReachableFieldsInReadingOrder) {
    auto field = [&](float x, float y) {
        auto f = std::make_shared<UITextField>(CGRectMake(x, y, 100, 31));
        window->addSubview(f);
        return f;
    };
    // Added in an order that differs from the reading order, which is top, lowLeft, lowRight. A
    // walk in subview order would fail the steps below.
    auto lowRight = field(160, 100), top = field(10, 10), lowLeft = field(10, 100);
    auto hidden = field(10, 50), disabled = field(160, 50), covered = field(10, 150);
    hidden->setHidden(true);
    disabled->setEnabled(false);
    // Spans y 140 to 200, over the covered field at 150 to 181 but clear of the low row, which
    // ends at 131. It is added after the fields so that it lies above them.
    auto cover = std::make_shared<UIView>(CGRectMake(0, 140, 320, 60));
    window->addSubview(cover);
    TouchInjector(*window).tap({50, 20});
    ASSERT_TRUE(top->isFirstResponder());
    // Each step starts where the previous one ended. From top, Tab goes to lowLeft, lowRight and
    // round to top; Shift+Tab then goes round to lowRight and back to lowLeft.
    const std::pair<bool, UITextField*> steps[] = {
        {false, lowLeft.get()}, {false, lowRight.get()}, {false, top.get()}, {true, lowRight.get()}, {true, lowLeft.get()}};
    for (const auto& [backward, expected] : steps) {
        // Qt reports Shift+Tab as a key of its own, Backtab, with the Shift modifier still set.
        QTest::keyClick(host, backward ? Qt::Key_Backtab : Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_TRUE(expected->isFirstResponder());
    }
    for (const auto& f : {lowRight, top, lowLeft, hidden, disabled, covered}) EXPECT_EQ(f->text(), "");
    // The first flag asks for the field before this one and the second turns off going round, so
    // top, the first in reading order, has no neighbour here.
    EXPECT_EQ(neighbouringTextField(*lowLeft, true, false), top);
    EXPECT_EQ(neighbouringTextField(*top, true, false), nullptr);
}

TEST_F(TextInput, TypedKeysReachATappedFieldWithItsDelegateAskedFirst) {
    auto field = std::make_shared<UITextField>(CGRectMake(10, 10, 200, 31));
    auto delegate = std::make_shared<FieldRecorder>();
    field->setDelegate(delegate);
    std::vector<std::string> events;
    // Records the text as it stands when the event fires, so each entry shows the result of one
    // accepted change.
    field->addTarget(delegate, "edit", [&](UIResponder*, UIEvent*) { events.push_back(field->text()); },
                     UIControlEventEditingChanged);
    field->addTarget(delegate, "exit", [&](UIResponder*, UIEvent*) { events.push_back("exit"); },
                     UIControlEventEditingDidEndOnExit);
    window->addSubview(field);

    type(host, "ab");  // nobody is first responder yet
    EXPECT_EQ(field->text(), "");
    TouchInjector(*window).tap({50, 20});
    ASSERT_TRUE(field->isFirstResponder());
    // The delegate refuses the 1, leaving "Ox" with the cursor at 2. Left moves it to 1, Backspace
    // removes the O, End and "id" give "xid", and Home with Delete removes the x, leaving "id"
    // with the cursor at 0.
    type(host, "Ox1");
    QTest::keyClick(host, Qt::Key_Left);
    QTest::keyClick(host, Qt::Key_Backspace);
    QTest::keyClick(host, Qt::Key_End);
    type(host, "id");
    QTest::keyClick(host, Qt::Key_Home);
    QTest::keyClick(host, Qt::Key_Delete);
    QTest::keyClick(host, Qt::Key_Return);
    EXPECT_EQ(field->text(), "id");
    EXPECT_EQ(field->cursorPosition(), 0u);
    // Ranges are location+length before the change: Backspace at cursor 1 and Delete at cursor 0
    // both report 0+1. Nothing follows "return", as the Return key leaves the field editing.
    EXPECT_EQ(delegate->calls.calls(),
              (std::vector<std::string>{"should begin", "did begin", "change 0+0 'O'", "change 1+0 'x'", "change 2+0 '1'",
                                        "change 0+1 ''", "change 1+0 'i'", "change 2+0 'd'", "change 0+1 ''",
                                        "return"}));
    // Six changes and the exit: the refused 1 sends no editing-changed event, although the
    // delegate was asked about it.
    EXPECT_EQ(events, (std::vector<std::string>{"O", "Ox", "x", "xi", "xid", "id", "exit"}));
    delegate->calls.clear();
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(delegate->calls.calls(), (std::vector<std::string>{"should end", "did end id"}));
}

TEST_F(TextInput, CopyShortcutAndEditMenuCopyTheFirstResponder) {
    auto field = std::make_shared<UITextField>(CGRectMake(10, 10, 200, 31));
    window->addSubview(field);
    field->setText("Cobalt");
    ASSERT_TRUE(field->becomeFirstResponder());
    UIPasteboard::generalPasteboard()->setString("");
    // Nothing has been marked, so the shortcut copies the whole text.
    QTest::keyClick(host, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "Cobalt");
    EXPECT_EQ(field->text(), "Cobalt");  // the shortcut typed nothing

    UIPasteboard::generalPasteboard()->setString("");
    auto& menu = UIMenuController::sharedMenuController();
    menu.setTargetRect(field->bounds(), field.get());
    menu.setMenuVisible(true, true);
    ASSERT_TRUE(menu.isMenuVisible());
    // The pasteboard holds text, so the field offers to paste too.
    EXPECT_EQ(menu.visibleActions(), (std::vector<std::string>{"copy:", "paste:"}));
    // Below the field, as there is no room above it.
    CGRect frame = menu.menuFrame();
    // The field covers y 10 to 41, so a menu below it starts at 41 or lower.
    EXPECT_GE(frame.origin.y, 41);
    // Two actions sit side by side, so a quarter of the way across lands on the first, copy.
    TouchInjector(*window).tap({frame.origin.x + frame.size.width / 4, CGRectGetMidY(frame)});
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), "Cobalt");

    // A touch elsewhere puts the menu away and still reaches its view.
    menu.setMenuVisible(true, false);
    ASSERT_TRUE(menu.isMenuVisible());
    step(1);
    TouchInjector(*window).tap({300, 400});
    EXPECT_FALSE(menu.isMenuVisible());
}

TEST_F(TextInput, SelectAllCutAndPasteWithTheDesktopClipboard) {
    auto field = std::make_shared<UITextField>(CGRectMake(10, 10, 200, 31));
    auto delegate = std::make_shared<FieldRecorder>();
    field->setDelegate(delegate);
    window->addSubview(field);
    field->setText("Cobalt");
    ASSERT_TRUE(field->becomeFirstResponder());
    // Drops the calls made on becoming first responder, so that the first entry left is the change
    // made by typing.
    delegate->calls.clear();
    auto pasteboard = UIPasteboard::generalPasteboard();

    // Ctrl+A marks the whole text: typing replaces it, as one change the delegate is asked about.
    QTest::keyClick(host, Qt::Key_A, Qt::ControlModifier);
    type(host, "Ink");
    EXPECT_EQ(field->text(), "Ink");
    EXPECT_EQ(delegate->calls.calls().front(), "change 0+6 'I'");
    // A move drops the mark: typing inserts again.
    QTest::keyClick(host, Qt::Key_A, Qt::ControlModifier);
    // From a fully marked text, Left puts the insertion point at the start, which is why "Blue "
    // lands before "Ink".
    QTest::keyClick(host, Qt::Key_Left);
    type(host, "Blue ");
    EXPECT_EQ(field->text(), "Blue Ink");

    // Ctrl+X cuts the whole text to the clipboard; Ctrl+V pastes it at the insertion point, or
    // over the marked text.
    QTest::keyClick(host, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(pasteboard->string(), "Blue Ink");
    QTest::keyClick(host, Qt::Key_V, Qt::ControlModifier);
    // Nothing is marked after the first paste, so the second adds to the text instead of replacing
    // it.
    QTest::keyClick(host, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "Blue InkBlue Ink");
    QTest::keyClick(host, Qt::Key_A, Qt::ControlModifier);
    pasteboard->setString("Teal");
    QTest::keyClick(host, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "Teal");
    QTest::keyClick(host, Qt::Key_A, Qt::ControlModifier);
    // With the text marked, one Backspace clears it all; without the mark it would take a single
    // character.
    QTest::keyClick(host, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "");

    // A secure field gives nothing away.
    field->setText("secret");
    field->setSecureTextEntry(true);
    QTest::keyClick(host, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "secret");
    // Still the string set before the paste above, so a cut that copied but kept the text would
    // show up here.
    EXPECT_EQ(pasteboard->string(), "Teal");
}

class SearchRecorder : public UISearchBarDelegate {
public:
    bool searchBarShouldBeginEditing(UISearchBar&) override { return log("should begin"), true; }
    void searchBarTextDidBeginEditing(UISearchBar&) override { log("did begin"); }
    bool searchBarShouldEndEditing(UISearchBar& bar) override {
        log("should end");
        // Resigns from within the question that a resign raised. The bar has to cope with this
        // nesting and still report one "should end" and one "did end".
        bar.resignFirstResponder();  // as the search screen does
        return true;
    }
    void searchBarTextDidEndEditing(UISearchBar&) override { log("did end"); }
    void searchBarTextDidChange(UISearchBar&, const std::string& text) override { log("changed " + text); }
    void searchBarSearchButtonClicked(UISearchBar& bar) override { log("search " + bar.text()); }
    void searchBarCancelButtonClicked(UISearchBar&) override { log("cancel"); }
    void log(std::string call) { calls.record(std::move(call)); }
    CallRecorder calls;
};

TEST_F(TextInput, SearchBarReportsTypingSearchAndCancel) {
    auto bar = std::make_shared<UISearchBar>(CGRectMake(0, 0, 320, 0));
    // A height of 0 is passed in, and the bar replaces it with its own.
    EXPECT_EQ(bar->frame().size.height, 44);
    auto delegate = std::make_shared<SearchRecorder>();
    bar->setDelegate(delegate);
    bar->setShowsCancelButton(true);
    window->addSubview(bar);
    turn();

    ASSERT_TRUE(bar->becomeFirstResponder());
    EXPECT_TRUE(bar->isEditing());
    type(host, "red");
    QTest::keyClick(host, Qt::Key_Return);
    QTest::keyClick(host, Qt::Key_Escape);
    // Checked before the button is tapped, as Escape and the button log the same word and the
    // final list alone could not tell them apart.
    EXPECT_EQ(delegate->calls.calls().back(), "cancel");
    // The button's frame serves as window coordinates because the bar sits at the window's origin.
    CGRect cancel = bar->cancelButton()->frame();
    TouchInjector(*window).tap({CGRectGetMidX(cancel), CGRectGetMidY(cancel)});
    ASSERT_TRUE(bar->resignFirstResponder());
    EXPECT_FALSE(bar->isEditing());
    // Neither Return nor the two cancels end editing: "should end" comes only with the explicit
    // resign.
    EXPECT_EQ(delegate->calls.calls(),
              (std::vector<std::string>{"should begin", "did begin", "changed r", "changed re", "changed red", "search red",
                                        "cancel", "cancel", "should end", "did end"}));
}

class ViewRecorder : public UITextViewDelegate {
public:
    void textViewDidChange(UITextView& view) override { texts.push_back(view.text()); }
    std::vector<std::string> texts;
};

TEST_F(TextInput, TextViewTakesNewLinesAndIgnoresKeysWhenNotEditable) {
    auto view = std::make_shared<UITextView>(CGRectMake(0, 100, 320, 200));
    auto delegate = std::make_shared<ViewRecorder>();
    view->setDelegate(delegate);
    window->addSubview(view);
    TouchInjector(*window).tap({100, 150});
    ASSERT_TRUE(view->isFirstResponder());
    type(host, "a");
    // In a text view Return is a change like any other: it inserts a newline and reports it to the
    // delegate.
    QTest::keyClick(host, Qt::Key_Return);
    type(host, "b");
    EXPECT_EQ(view->text(), "a\nb");
    EXPECT_EQ(delegate->texts, (std::vector<std::string>{"a", "a\n", "a\nb"}));
    // Turning editing off also gives up first responder, without a separate resign, so the c typed
    // next has no effect.
    view->setEditable(false);
    EXPECT_FALSE(view->isFirstResponder());
    type(host, "c");
    EXPECT_EQ(view->text(), "a\nb");
    // Leaving the window gives up the keys.
    view->setEditable(true);
    // Editing again first, so that the null first responder below is the result of the removal.
    ASSERT_TRUE(view->becomeFirstResponder());
    view->removeFromSuperview();
    EXPECT_EQ(UIResponder::firstResponder(), nullptr);
}

// Answers the begin and end questions of fields and views alike, as a case asks.
class Gatekeeper : public UITextFieldDelegate, public UITextViewDelegate {
public:
    // ResignInside resigns during the question and then also answers yes; Refuse is the one value
    // that answers no.
    enum class End { Allow, Refuse, ResignInside };
    bool allowBegin = true;
    End end = End::Allow;
    CallRecorder calls;

    bool textFieldShouldBeginEditing(UITextField&) override { return shouldBegin(); }
    void textFieldDidBeginEditing(UITextField&) override { calls.record("did begin"); }
    bool textFieldShouldEndEditing(UITextField& f) override { return shouldEnd(f); }
    void textFieldDidEndEditing(UITextField&) override { calls.record("did end"); }
    bool textViewShouldBeginEditing(UITextView&) override { return shouldBegin(); }
    void textViewDidBeginEditing(UITextView&) override { calls.record("did begin"); }
    bool textViewShouldEndEditing(UITextView& v) override { return shouldEnd(v); }
    void textViewDidEndEditing(UITextView&) override { calls.record("did end"); }

private:
    // Fields and views share these two helpers, so one table of expected calls holds for both
    // kinds of editor.
    bool shouldBegin() {
        calls.record("should begin");
        return allowBegin;
    }
    bool shouldEnd(UIResponder& editor) {
        calls.record("should end");
        // The mode stays ResignInside during this call, so an editor that asked again on a nested
        // resign would recurse without end.
        if (end == End::ResignInside) editor.resignFirstResponder();
        return end != End::Refuse;
    }
};

TEST_F(TextInput, FieldsAndViewsAskTheirDelegatesToBeginAndEndEditing) {
    using End = Gatekeeper::End;
    struct Case {
        const char* name;
        bool allowBegin;
        End end;
        // Where beginning is refused no resign is tried, so false there just means that editing
        // never started.
        bool editingAfterResign;
        std::vector<std::string> calls;
    } cases[] = {
        {"begin refused", false, End::Allow, false, {"should begin"}},
        {"end refused", true, End::Refuse, true, {"should begin", "did begin", "should end"}},
        {"resigned while asked", true, End::ResignInside, false, {"should begin", "did begin", "should end", "did end"}},
    };
    for (const Case& c : cases) {
        auto field = std::make_shared<UITextField>(CGRectMake(10, 10, 200, 31));
        auto view = std::make_shared<UITextView>(CGRectMake(10, 50, 200, 100));
        auto delegate = std::make_shared<Gatekeeper>();
        field->setDelegate(delegate);
        view->setDelegate(delegate);
        // The casts give both pointers one type, which the braced list needs for its element type
        // to be deduced.
        for (UIView* editor : {static_cast<UIView*>(field.get()), static_cast<UIView*>(view.get())}) {
            SCOPED_TRACE(std::string(c.name) + (editor == field.get() ? " (field)" : " (view)"));
            window->addSubview(editor->sharedFromThis());
            delegate->calls.clear();
            delegate->allowBegin = c.allowBegin;
            delegate->end = c.end;
            EXPECT_EQ(editor->becomeFirstResponder(), c.allowBegin);
            if (c.allowBegin) {
                // A refused end returns false and leaves the editor editing. When the delegate has
                // already resigned inside the question, the outer call still returns true.
                EXPECT_EQ(editor->resignFirstResponder(), !c.editingAfterResign);
            }
            EXPECT_EQ(editor->isFirstResponder(), c.editingAfterResign);
            EXPECT_EQ(delegate->calls.calls(), c.calls);
            // After the refused case the editor is still first responder, so the delegate is set
            // to agree before the removal makes it give that up.
            delegate->end = End::Allow;
            editor->removeFromSuperview();
        }
    }
}

}  // namespace
}  // namespace mv
