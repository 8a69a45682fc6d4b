#pragma once
// Where and how one element of a collection view is shown (a cell, a supplementary view or a
// decoration view), and the hashable identity of a displayed element.
#include "platform/foundation/IndexPath.h"
#include "platform/graphics/Transform3D.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mv {

extern const char* const GRCollectionElementKindCell;            // "UICollectionElementKindCell"
extern const char* const GRCollectionElementKindSectionHeader;   // "UICollectionElementKindSectionHeader"
extern const char* const GRCollectionElementKindSectionFooter;   // "UICollectionElementKindSectionFooter"
extern const char* const GRCollectionElementKindDecorationView;  // "GRCollectionElementKindDecorationView"

enum class GRCollectionViewItemType : uint32_t { Cell = 0, SupplementaryView = 1, DecorationView = 2 };

// The category of an element kind: cell, decoration, or (anything else, no kind too) supplementary.
GRCollectionViewItemType categoryOfKind(const std::optional<std::string>& kind);

class GRCollectionViewLayoutAttributes {
public:
    static std::shared_ptr<GRCollectionViewLayoutAttributes> layoutAttributesForCellWithIndexPath(IndexPath path);
    static std::shared_ptr<GRCollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
        std::optional<std::string> kind, IndexPath path);
    static std::shared_ptr<GRCollectionViewLayoutAttributes> layoutAttributesForDecorationViewWithReuseIdentifier(
        std::string reuseIdentifier, IndexPath path);
    virtual ~GRCollectionViewLayoutAttributes() = default;

    CGRect frame() const { return frame_; }
    // Sets the size and the center (the frame's midpoint) too.
    void setFrame(CGRect frame);
    CGPoint center() const { return center_; }
    // Moves the frame to the center; the sizes stay.
    void setCenter(CGPoint center);
    CGSize size() const { return size_; }
    // The frame's size too; its origin and the center stay.
    void setSize(CGSize size);
    CATransform3D transform3D = CATransform3DIdentity;
    float alpha = 1;
    int32_t zIndex = 0;
    bool hidden = false;
    bool isHidden() const { return hidden; }
    IndexPath indexPath;
    std::optional<std::string> elementKind;
    std::optional<std::string> reuseIdentifier;

    const std::optional<std::string>& representedElementKind() const { return elementKind; }
    GRCollectionViewItemType representedElementCategory() const { return categoryOfKind(elementKind); }
    bool isCell() const { return representedElementCategory() == GRCollectionViewItemType::Cell; }
    bool isSupplementaryView() const { return representedElementCategory() == GRCollectionViewItemType::SupplementaryView; }
    bool isDecorationView() const { return representedElementCategory() == GRCollectionViewItemType::DecorationView; }

    // Same kind (a missing kind equals nothing) and index path; the geometry does not count.
    bool isEqual(const GRCollectionViewLayoutAttributes& other) const;
    uint32_t hash() const;
    // A new object of the same class with the same values.
    virtual std::shared_ptr<GRCollectionViewLayoutAttributes> copy() const;
    std::string description() const;

private:
    CGRect frame_{};
    CGPoint center_{};
    CGSize size_{};
};

// The identity of one displayed element: category, identifier (the kind) and index path.
struct GRCollectionViewItemKey {
    IndexPath indexPath;
    uint32_t type = 0;
    std::optional<std::string> identifier;

    static GRCollectionViewItemKey collectionItemKeyForCellWithIndexPath(IndexPath path);
    static GRCollectionViewItemKey collectionItemKeyForLayoutAttributes(const GRCollectionViewLayoutAttributes& attributes);
    static GRCollectionViewItemKey collectionItemKeyForSupplementaryViewOfKind(std::string kind, IndexPath path);
    static GRCollectionViewItemKey collectionItemKeyForDecorationViewOfKind(std::string kind, IndexPath path);

    bool operator==(const GRCollectionViewItemKey& other) const {
        return type == other.type && indexPath == other.indexPath && identifier == other.identifier;
    }
    uint32_t hash() const;
    std::string description() const;
};

// A hash of text in unsigned 32-bit arithmetic, as the element hashes combine it.
uint32_t hashOfString(const std::optional<std::string>& text);
uint32_t hashOfIndexPath(const IndexPath& path);

}  // namespace mv

template <>
struct std::hash<mv::GRCollectionViewItemKey> {
    size_t operator()(const mv::GRCollectionViewItemKey& key) const noexcept { return key.hash(); }
};
