#pragma once
// A table row showing a guide's cover with a check mark to its left.
#include "platform/ui/scroll/TableViewCell.h"

#include <memory>

namespace mv {

class CoverPageCell : public UITableViewCell {
public:
    CoverPageCell(UITableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<UIImageView>& checkImageView() const { return checkImageView_; }
    // The mark shows (alpha 1) or hides (alpha 0).
    bool checked() const { return checkImageView_->alpha() == 1.0f; }
    void setChecked(bool checked) { checkImageView_->setAlpha(checked ? 1.0f : 0.0f); }

    // The mark 10 points in, centred; the cover fills the rest of the row less margins.
    void layoutSubviews() override;

private:
    std::shared_ptr<UIImageView> checkImageView_;
};

}  // namespace mv
