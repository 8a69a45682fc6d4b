#pragma once
// Small operations on views shared by the screens: centring, ancestors and subviews by class,
// frame outlines, dumps of the tree and the attention animations. Frames
// are made integral (origin down, far edges up).
#include "platform/ui/view/View.h"

#include <memory>
#include <string>

namespace mv {

void centerInSuperview(UIView& view);
void centerTopInSuperviewWithOffset(UIView& view, float offset);
void centerBottomInSuperviewWithOffset(UIView& view, float offset);

// ancestorOfClass is the platform's (View.h): table cells look for their table view with it.
template <class T>
bool hasAncestorOfClass(const UIView& view) {
    return ancestorOfClass<T>(view) != nullptr;
}

// Depth first: a matching subview before its own subviews, those before the next sibling.
template <class T>
T* findSubviewWithClass(const UIView& view) {
    for (const auto& sub : view.subviews()) {
        if (auto found = dynamic_cast<T*>(sub.get())) return found;
        if (auto found = findSubviewWithClass<T>(*sub)) return found;
    }
    return nullptr;
}

// A 2-point border in the colour (green by default), or none.
void showFrame(UIView& view, bool show);
void showFrame(UIView& view, bool show, const std::shared_ptr<UIColor>& color);

// The view's class name as the dump shows it.
std::string viewClassName(const UIView& view);
// One line per view, two tabs per level, to standard output.
void dumpWithIndex(const UIView& view, int level);
void dumpSubviews(const UIView& view);
// The tree as someone looking at the screen reads it, one line per view, two spaces per level:
// the class, the frame in the coordinates of `view` ("x y w h"), "hidden" when hidden, a
// segmented control's "selected N", and quoted the texts a person sees: a label's text, a
// button's current title, a panel's title, an alert's message, a segmented control's titles,
// a text field's text (a secure one's as one "*" a character).
// Quotes, backslashes and line breaks in texts are escaped.
std::string describeViewTree(const UIView& view);

// Attention animations of the view's layer: a jump with a wiggle, and endless rocking.
void wiggle(UIView& view);
void wiggleForever(UIView& view);
void stopWiggling(UIView& view);
// An autoreversed 0.12-s growth of the layer to `scale` times its transform, under "jump".
void addJumpAnimation(UIView& view, float scale);
// An autoreversed turn of the layer from `left` radians anticlockwise to `right` clockwise of its
// transform, under `key`.
void addRockAnimation(UIView& view, float left, float right, double duration, const std::string& key = "wiggle",
                      float repeatCount = 0, bool removedOnCompletion = true);

}  // namespace mv
