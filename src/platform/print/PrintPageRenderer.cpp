/*
 * Lays a page out as up to three stacked bands and has the virtual draw methods fill them.
 */
#include "platform/print/PrintPageRenderer.h"

#include <algorithm>

namespace mv {

void UIPrintPageRenderer::drawPageAtIndex(int index, CGRect r) {
    // The header takes its height first: on a 100-point page, header 80 and footer 40 leave a
    // footer of 20 and no content.
    float header = std::clamp(headerHeight_, 0.f, r.size.height);
    float footer = std::clamp(footerHeight_, 0.f, r.size.height - header);
    CGRect headerRect = CGRectMake(r.origin.x, r.origin.y, r.size.width, header);
    CGRect footerRect = CGRectMake(r.origin.x, r.origin.y + r.size.height - footer, r.size.width, footer);
    CGRect contentRect = CGRectMake(r.origin.x, r.origin.y + header, r.size.width, r.size.height - header - footer);
    if (header > 0) drawHeaderForPageAtIndex(index, headerRect);
    drawContentForPageAtIndex(index, contentRect);
    if (footer > 0) drawFooterForPageAtIndex(index, footerRect);
}

}  // namespace mv
