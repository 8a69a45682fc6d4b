#pragma once
// The flow layout's grid model, rebuilt at every preparation: sections of rows of items, laid
// out along the row axis (x when scrolling vertically, y when scrolling horizontally) and stacked
// along the scrolling axis.
#include "platform/graphics/Geometry.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mv {

extern const char* const GRFlowLayoutCommonRowHorizontalAlignmentKey;  // "UIFlowLayoutCommonRowHorizontalAlignmentKey"
extern const char* const GRFlowLayoutLastRowHorizontalAlignmentKey;    // "UIFlowLayoutLastRowHorizontalAlignmentKey"
extern const char* const GRFlowLayoutRowVerticalAlignmentKey;          // "UIFlowLayoutRowVerticalAlignmentKey"

using GRRowAlignmentOptions = std::map<std::string, int64_t>;

class GRGridLayoutSection;
class GRGridLayoutRow;

struct GRGridLayoutItem {
    GRGridLayoutSection* section = nullptr;
    GRGridLayoutRow* rowObject = nullptr;
    CGRect itemFrame{};
};

class GRGridLayoutInfo {
public:
    std::vector<std::unique_ptr<GRGridLayoutSection>> sections;
    CGSize contentSize{};
    bool horizontal = false;
    float dimension = 0;
    std::optional<GRRowAlignmentOptions> rowAlignmentOptions;

    GRGridLayoutSection& addSection();
};

class GRGridLayoutRow {
public:
    GRGridLayoutSection* section = nullptr;
    std::vector<GRGridLayoutItem*> items;  // owned by the section
    int64_t itemCount = 0;                 // the stored count with a fixed item size
    int64_t index = 0;
    bool fixedItemSize = false;
    bool complete = false;
    CGRect rowFrame{};
    CGSize rowSize{};

    void addItem(GRGridLayoutItem* item);
    int64_t count() const { return fixedItemSize ? itemCount : int64_t(items.size()); }
    void layoutRow() { layoutRowAndGenerateRectArray(false); }
    // The rectangles of the row's items, recomputed every time.
    std::vector<CGRect> itemRects() { return layoutRowAndGenerateRectArray(true); }
    void invalidate();

private:
    std::vector<CGRect> layoutRowAndGenerateRectArray(bool wantRects);
    bool valid_ = false;
};

class GRGridLayoutSection {
public:
    GRGridLayoutInfo* layoutInfo = nullptr;
    std::vector<std::unique_ptr<GRGridLayoutItem>> items;
    std::vector<std::unique_ptr<GRGridLayoutRow>> rows;
    bool fixedItemSize = false;
    CGSize itemSize{};
    int64_t storedItemsCount = 0;
    float verticalInterstice = 0;
    float horizontalInterstice = 0;
    UIEdgeInsets sectionMargins{};
    float headerDimension = 0;
    float footerDimension = 0;
    CGRect headerFrame{};
    CGRect footerFrame{};
    CGRect frame{};
    int64_t itemsByRowCount = 0;
    int64_t indexOfImcompleteRow = 0;

    int64_t itemsCount() const { return fixedItemSize ? storedItemsCount : int64_t(items.size()); }
    GRGridLayoutItem& addItem();
    GRGridLayoutRow& addRow();
    void computeLayout();
    void invalidate();

private:
    bool valid_ = false;
};

}  // namespace mv
