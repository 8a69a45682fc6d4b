/*
 * Holds how one collection view element is shown, and builds the keys that identify elements in
 * hash tables. Frame, center and size are stored separately and the setters keep them only partly
 * in step, so the order of setter calls matters. Equality, hashes and keys look at the kind and
 * the index path, not at the geometry. A cell key built from a path equals the one built from that
 * cell's attributes, which lets a table filled from attributes be searched by path.
 */
#include "collectionview/GRCollectionViewLayoutAttributes.h"

#include "platform/foundation/StringFormat.h"

namespace mv {

// Kinds are compared by these texts, not by address, so a string from elsewhere matches when its
// characters do.
const char* const GRCollectionElementKindCell = "UICollectionElementKindCell";
const char* const GRCollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
const char* const GRCollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";
const char* const GRCollectionElementKindDecorationView = "GRCollectionElementKindDecorationView";

GRCollectionViewItemType categoryOfKind(const std::optional<std::string>& kind) {
    if (kind && *kind == GRCollectionElementKindCell) return GRCollectionViewItemType::Cell;
    if (kind && *kind == GRCollectionElementKindDecorationView) return GRCollectionViewItemType::DecorationView;
    return GRCollectionViewItemType::SupplementaryView;
}

// Each step multiplies by 31 and adds a byte, wrapping at 32 bits: "ab" gives 97 * 31 + 98 = 3105.
// Missing and empty text both give 0; key equality still tells them apart.
uint32_t hashOfString(const std::optional<std::string>& text) {
    if (!text) return 0;
    uint32_t h = 0;
    for (unsigned char c : *text) h = h * 31u + c;
    return h;
}

// Different paths can collide: section 2, item 5 and section 1, item 36 both give 67. Equality has
// to decide.
uint32_t hashOfIndexPath(const IndexPath& path) {
    return uint32_t(path.section) * 31u + uint32_t(path.item);
}

// Attributes.

std::shared_ptr<GRCollectionViewLayoutAttributes> GRCollectionViewLayoutAttributes::layoutAttributesForCellWithIndexPath(
    IndexPath path) {
    auto a = std::make_shared<GRCollectionViewLayoutAttributes>();
    a->indexPath = path;
    a->elementKind = GRCollectionElementKindCell;
    return a;
}

std::shared_ptr<GRCollectionViewLayoutAttributes>
GRCollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(std::optional<std::string> kind,
                                                                             IndexPath path) {
    auto a = std::make_shared<GRCollectionViewLayoutAttributes>();
    a->indexPath = path;
    a->elementKind = std::move(kind);
    return a;
}

std::shared_ptr<GRCollectionViewLayoutAttributes>
GRCollectionViewLayoutAttributes::layoutAttributesForDecorationViewWithReuseIdentifier(std::string reuseIdentifier,
                                                                                       IndexPath path) {
    auto a = std::make_shared<GRCollectionViewLayoutAttributes>();
    a->indexPath = path;
    // This kind is shared by the decoration views made here; the reuse identifier takes no part in
    // equality, hash or key.
    a->elementKind = GRCollectionElementKindDecorationView;
    a->reuseIdentifier = std::move(reuseIdentifier);
    return a;
}

// The one setter that brings all three values into agreement: origin (10, 20) with size 100 x 50
// gives the center (60, 45).
void GRCollectionViewLayoutAttributes::setFrame(CGRect frame) {
    frame_ = frame;
    size_ = frame.size;
    center_ = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
}

// The origin is worked back from the frame's size: center (100, 100) with a 40 x 20 frame gives
// the origin (80, 90).
void GRCollectionViewLayoutAttributes::setCenter(CGPoint center) {
    center_ = center;
    frame_.origin = CGPointMake(center.x - frame_.size.width / 2, center.y - frame_.size.height / 2);
}

// The center can stop being the midpoint here: a frame (0, 0, 10, 10) resized to 20 x 20 keeps the
// center (5, 5). Calling setCenter afterwards lines them up again.
void GRCollectionViewLayoutAttributes::setSize(CGSize size) {
    size_ = size;
    frame_.size = size;
}

bool GRCollectionViewLayoutAttributes::isEqual(const GRCollectionViewLayoutAttributes& other) const {
    return elementKind && other.elementKind && *elementKind == *other.elementKind && indexPath == other.indexPath;
}

// Built from just what isEqual compares, so equal attributes hash alike.
uint32_t GRCollectionViewLayoutAttributes::hash() const {
    return hashOfString(elementKind) * 31u + hashOfIndexPath(indexPath);
}

// Fields are copied by hand, so a new one must be added here. A subclass with fields of its own
// must override this, or its copies lose them.
std::shared_ptr<GRCollectionViewLayoutAttributes> GRCollectionViewLayoutAttributes::copy() const {
    auto c = std::make_shared<GRCollectionViewLayoutAttributes>();
    c->indexPath = indexPath;
    c->elementKind = elementKind;
    c->reuseIdentifier = reuseIdentifier;
    // The three directly: through the setters a frame whose center had been moved apart from
    // its midpoint (setCenter, then setSize) would come out shifted.
    c->frame_ = frame_;
    c->center_ = center_;
    c->size_ = size_;
    c->transform3D = transform3D;
    c->alpha = alpha;
    c->zIndex = zIndex;
    c->hidden = hidden;
    return c;
}

std::string GRCollectionViewLayoutAttributes::description() const {
    // The strings behind the c_str() calls are temporaries that live until this full expression
    // ends, so the pointers must not be stored for later.
    return stringWithFormat("<GRCollectionViewLayoutAttributes: %p frame:%s indexPath:%s elementKind:%s>",
                            static_cast<const void*>(this), NSStringFromCGRect(frame_).c_str(),
                            indexPath.description().c_str(), elementKind ? elementKind->c_str() : "(null)");
}

// Item keys.

GRCollectionViewItemKey GRCollectionViewItemKey::collectionItemKeyForCellWithIndexPath(IndexPath path) {
    return {path, 0, std::string(GRCollectionElementKindCell)};
}

GRCollectionViewItemKey GRCollectionViewItemKey::collectionItemKeyForLayoutAttributes(
    const GRCollectionViewLayoutAttributes& attributes) {
    return {attributes.indexPath, uint32_t(attributes.representedElementCategory()), attributes.representedElementKind()};
}

GRCollectionViewItemKey GRCollectionViewItemKey::collectionItemKeyForSupplementaryViewOfKind(std::string kind,
                                                                                             IndexPath path) {
    // The kind is not checked against the type: the cell kind passed here would give a key that
    // never equals a cell's.
    return {path, 1, std::move(kind)};
}

GRCollectionViewItemKey GRCollectionViewItemKey::collectionItemKeyForDecorationViewOfKind(std::string kind,
                                                                                          IndexPath path) {
    return {path, 2, std::move(kind)};
}

// Covers the three fields that operator== compares. Item 3 of type 0 and item 2 of type 1 in
// section 0 both contribute 3 * 31 = 93, and the identifier then separates them.
uint32_t GRCollectionViewItemKey::hash() const { return (hashOfIndexPath(indexPath) + type) * 31u + hashOfString(identifier); }

std::string GRCollectionViewItemKey::description() const {
    static const char* const names[] = {"Cell", "Supplementary", "Decoration"};
    // The type is a plain public number, so the bound check keeps a value of 3 or more from
    // reading past the names.
    return stringWithFormat("<GRCollectionViewItemKey: %p Type = %s Identifier=%s IndexPath = %s>",
                            static_cast<const void*>(this), type < 3 ? names[type] : "<INVALID>",
                            identifier ? identifier->c_str() : "(null)", indexPath.description().c_str());
}

}  // namespace mv
