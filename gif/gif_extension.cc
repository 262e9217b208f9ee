/*
 * Copies extension blocks and finds the last one of a kind by searching a list from its end.
 */
#include "gif/gif_extension.h"

namespace tilvex {

void GifExtension::CopyFrom(const GifExtension& source) {
  if (&source == this) return;
  block_kind = source.block_kind;
  fixed_part = source.fixed_part;
  if (source.sub_blocks) sub_blocks = source.sub_blocks;
}

// The result points into the list itself, so adding or erasing extensions can leave it dangling.
GifExtension* LastExtensionOfKind(ExtensionList* list, ExtensionKind kind) {
  if (list == nullptr) return nullptr;
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    if (it->block_kind == kind) return &*it;
  }
  return nullptr;
}

const GifExtension* LastExtensionOfKind(const ExtensionList* list, ExtensionKind kind) {
  return LastExtensionOfKind(const_cast<ExtensionList*>(list), kind);
}

}  // namespace tilvex
