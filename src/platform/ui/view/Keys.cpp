/*
 * Escape matches only without modifiers, while copy and cut just need Ctrl among them, so
 * Ctrl+Shift+C counts as copy too.
 */
#include "platform/ui/view/Keys.h"

#include <Qt>

namespace mv {

bool isEscapeKey(const UIKeyPress& key) { return key.key == Qt::Key_Escape && key.modifiers == Qt::NoModifier; }

bool isCopyKey(const UIKeyPress& key) { return key.key == Qt::Key_C && (key.modifiers & Qt::ControlModifier); }

bool isCutKey(const UIKeyPress& key) { return key.key == Qt::Key_X && (key.modifiers & Qt::ControlModifier); }

}  // namespace mv
