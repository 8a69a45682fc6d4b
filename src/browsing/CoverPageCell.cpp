/*
 * A table row that lays a check mark at its left edge and fits a cover image into the space beside
 * it.
 */
#include "browsing/CoverPageCell.h"

#include "platform/ui/controls/ImageView.h"

namespace mv {

CoverPageCell::CoverPageCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    // The mark starts at alpha 0, which checked() reads as unchecked.
    checkImageView_ = std::make_shared<UIImageView>(UIImage::imageNamed("check.png"));
    checkImageView_->setAlpha(0);
    contentView()->addSubview(checkImageView_);
}

void CoverPageCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGSize content = contentView()->bounds().size;
    const CGSize mark = checkImageView_->bounds().size;
    checkImageView_->setFrame(CGRectMake(10, (content.height - mark.height) / 2, mark.width, mark.height));
    UIImageView& cover = *imageView();
    cover.setContentMode(UIViewContentMode::ScaleAspectFit);
    cover.layer()->setShadowOpacity(0.3f);
    cover.layer()->setShadowOffset(CGSizeZero);
    cover.layer()->setShadowRadius(3);
    // The mark's width is counted even while it is invisible, so checking a row never moves the
    // cover: in a 320-point row a 20-point mark gives x = 40 and a cover 270 wide.
    const float x = 10 + mark.width + 10;
    cover.setFrame(CGRectMake(x, 7, content.width - x - 10, content.height - 14));
}

}  // namespace mv
