/*
 * Builds the two credential rows and carries text between their fields and a Credentials value.
 * credentialCell writes the value into a field and gives the field its tag; when the user types,
 * the observer set up by observeTextChanges reports the field, and takeFieldText uses that tag to
 * choose the member to update. The tags set in one place and read in the other must therefore stay
 * in step.
 */
#include "onlinescreens/CredentialCells.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/scroll/TableView.h"

namespace mv {

namespace {

bool filled(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

bool Credentials::complete() const { return filled(username) && filled(password); }

// A field with another tag changes neither member.
void Credentials::takeFieldText(const UITextField& field) {
    if (field.tag() == 1) password = field.text();
    else if (field.tag() == 0) username = field.text();
}

// The e-mail is checked first, so with both missing the answer is 0; username "x" with an empty
// password gives 1.
std::optional<int64_t> Credentials::firstMissingRow() const {
    if (!filled(username)) return 0;
    if (!filled(password)) return 1;
    return std::nullopt;
}

std::shared_ptr<UIEditableTableViewCell> credentialCell(UITableView& table, int64_t row, const Credentials& credentials,
                                                        const std::weak_ptr<UITextFieldDelegate>& delegate,
                                                        bool enabled,
                                                        const std::function<void(UITextField&)>& observeNewField) {
    auto cell = std::dynamic_pointer_cast<UIEditableTableViewCell>(table.dequeueReusableCellWithIdentifier(kCredentialCellIdentifier));
    if (!cell) {
        cell = std::make_shared<UIEditableTableViewCell>(UITableViewCellStyle::Value1, kCredentialCellIdentifier);
        // Runs only for new cells: doing it on reuse too would add a second observer to the same
        // field.
        if (observeNewField) observeNewField(*cell->valueField());
    }
    const bool password = row == 1;
    cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    cell->textLabel()->setText(password ? "Password" : "Email");
    UITextField& field = *cell->valueField();
    field.setTag(password ? 1 : 0);
    // An absent value still writes an empty text, which clears what a reused cell showed before.
    field.setText((password ? credentials.password : credentials.username).value_or(""));
    field.setPlaceholder(password ? "Required" : kEmailPlaceholder);
    field.keyboardType = password ? UIKeyboardType::Default : UIKeyboardType::EmailAddress;
    field.setSecureTextEntry(password);
    field.autocapitalizationType = UITextAutocapitalizationType::None;
    field.autocorrectionType = UITextAutocorrectionType::No;
    field.returnKeyType = UIReturnKeyType::Go;
    field.setDelegate(delegate);
    field.setEnabled(enabled);
    // A reused cell may come back with the other row's label: its label and field are placed anew.
    cell->setNeedsLayout();
    return cell;
}

void observeTextChanges(const std::shared_ptr<const void>& owner, UITextField& field,
                        std::function<void(UITextField&)> changed) {
    // Held weakly so that the stored callback does not keep the field alive; a notification after
    // the field is gone does nothing.
    std::weak_ptr<UIResponder> weakField = field.weak_from_this();
    NotificationCenter::defaultCenter().addObserver(
        owner, UITextFieldTextDidChangeNotification, &field, [weakField, changed = std::move(changed)](const Notification&) {
            if (auto shown = std::static_pointer_cast<UITextField>(weakField.lock())) changed(*shown);
        });
}

}  // namespace mv
