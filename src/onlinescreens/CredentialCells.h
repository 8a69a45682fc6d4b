#pragma once
// The e-mail and password rows of the web account, shared by the sign-in and New Account forms
// and the share screen: editable cells of the value style under one reuse identifier, whose
// fields carry tag 0 (e-mail) and 1 (password).
#include "shell/UIEditableTableViewCell.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mv {

class UITableView;

inline constexpr const char* kCredentialCellIdentifier = "pellory";
inline constexpr const char* kEmailPlaceholder = "name@example.com";

struct Credentials {
    std::optional<std::string> username;
    std::optional<std::string> password;

    // Both present and non-empty: what "Save", "Create" and "Publish" need to be enabled.
    bool complete() const;
    // Takes the text of the field that changed: tag 1 the password, tag 0 the e-mail.
    void takeFieldText(const UITextField& field);
    // The first missing or empty field's row (0 the e-mail, 1 the password), if any.
    std::optional<int64_t> firstMissingRow() const;
};

// The cell of row 0 (e-mail) or 1 (password) showing `credentials`, reused from the table when it
// holds one. A cell made anew is handed to `observeNewField`, so that the screen hears the text
// changes of its field from then on (a reused cell keeps its field and so its observation).
std::shared_ptr<UIEditableTableViewCell> credentialCell(UITableView& table, int64_t row, const Credentials& credentials,
                                                        const std::weak_ptr<UITextFieldDelegate>& delegate,
                                                        bool enabled,
                                                        const std::function<void(UITextField&)>& observeNewField);

// Observes the text changes of `field` for as long as `owner` lives.
void observeTextChanges(const std::shared_ptr<const void>& owner, UITextField& field,
                        std::function<void(UITextField&)> changed);

}  // namespace mv
