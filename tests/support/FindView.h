#pragma once

// The kit's views carry no meta-object of their own, so a test finds them by their C++ type.

#include <QWidget>

namespace roza {

// The first widget under `root` (at any depth) that is a `T`; null when there is none.
template <class T> T* findView(QWidget* root) {
    for (auto* child : root->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}

} // namespace roza
