#pragma once
// Values kept beside a view for as long as the view lives, the way a category of the phone's
// views keeps an associated object: the view itself has no field for them. One table per kind of
// value; main thread only.
#include "platform/ui/view/View.h"

#include <memory>
#include <unordered_map>

namespace mv {

template <class T>
class ViewAssociation {
public:
    // The view's value, or null when it has none.
    const T* find(const UIView& view) {
        auto found = entries_.find(&view);
        if (found == entries_.end()) return nullptr;
        // A value left by a view that went, its address now taken by another, is dropped.
        if (found->second.view.expired()) {
            entries_.erase(found);
            return nullptr;
        }
        return &found->second.value;
    }

    // The view's value, made from `initial` the first time.
    T& of(UIView& view, const T& initial = T{}) {
        if (const T* value = find(view)) return const_cast<T&>(*value);
        // Now and then forget the values of views that went.
        if (entries_.size() > 64 && (entries_.size() & (entries_.size() - 1)) == 0)
            std::erase_if(entries_, [](const auto& entry) { return entry.second.view.expired(); });
        Entry& entry = entries_[&view];
        entry = Entry{view.weak_from_this(), initial};
        return entry.value;
    }

private:
    struct Entry {
        std::weak_ptr<const UIResponder> view;
        T value;
    };
    std::unordered_map<const UIView*, Entry> entries_;
};

}  // namespace mv
