/*
 * Moves frame content between GIF frames and other pictures. Either CopyFrom does its work in
 * CopyContentFrom and then has the owner, if there is one, recompute its logical size. CopyTo runs
 * the other way, handing the frame or its raster to the target's CopyFrom. Encoded data stays in a
 * holder that frames share, while a raster is cloned for the frame that takes it.
 */
#include "gif/gif_frame.h"

#include "gif/frame_rendering.h"
#include "gif/gif_image.h"

namespace tilvex {

GifFrame::GifFrame(GifImage* owner) : GifFrame(owner, SharedRef<GifFrameData>::Create()) {}

// The members start as ResetFrame leaves them.
GifFrame::GifFrame(GifImage* owner, SharedRef<GifFrameData> item)
    : owner_image(owner), shared_item(std::move(item)) {}

GifFrame::~GifFrame() = default;

void GifFrame::ResetFrame() {
  // A fresh holder instead of clearing the old one: other frames may still share that one and keep
  // their data.
  shared_item = SharedRef<GifFrameData>::Create();
  frame_origin = FrameOrigin{};
  interlaced_rows = false;
  damaged = false;
  greyscale_reduction = false;
  transparent_key = kNoColor;
  delay_ms = 0;
  disposal_method = 0;
  has_local_table = false;
}

void GifFrame::CopyFrom(const GifFrame& source) {
  if (&source == this) return;
  CopyContentFrom(source);
  if (owner_image != nullptr) owner_image->RecomputeLogicalSize();
}

void GifFrame::CopyFrom(Picture* source) {
  CopyContentFrom(source);
  if (owner_image != nullptr) owner_image->RecomputeLogicalSize();
}

void GifFrame::CopyContentFrom(const GifFrame& source) {
  if (&source == this) return;
  shared_item = source.shared_item;
  // A frame that shares its data with a frame of another image writes its
  // palette with it.
  has_local_table = source.owner_image == owner_image ? source.has_local_table : true;
  frame_origin = source.frame_origin;
  interlaced_rows = source.interlaced_rows;
  if (source.frame_raster) frame_raster = std::make_unique<Raster>(*source.frame_raster);
  transparent_key = source.transparent_key;
  delay_ms = source.delay_ms;
  disposal_method = source.disposal_method;
  greyscale_reduction = source.greyscale_reduction;
  damaged = source.damaged;
  // The cast is harmless to the source: with false, FrameComment creates nothing. Only the last
  // comment crosses over; the source's other extensions stay behind.
  const SubBlockList* comment = const_cast<GifFrame&>(source).FrameComment(false);
  if (comment != nullptr && !comment->empty()) *FrameComment(true) = *comment;
}

void GifFrame::CopyContentFrom(Picture* source) {
  if (source == nullptr) {
    ResetFrame();
    frame_raster.reset();
  } else if (auto* image = dynamic_cast<GifImage*>(source)) {
    if (image->FrameCount() == 0) return CopyContentFrom(nullptr);
    // With current_index at -1 this takes frame 0; an index past the last frame fails in FrameAt.
    const int index = image->current_index < 0 ? 0 : image->current_index;
    CopyContentFrom(image->FrameAt(index));
  } else {
    FillFrameFromPicture(*this, *source);
  }
}

void GifFrame::CopyTo(Picture& target) {
  // This replaces the target's whole content, leaving it with this one frame.
  if (auto* image = dynamic_cast<GifImage*>(&target)) return image->CopyFrom(*this);
  target.CopyFrom(&FrameBitmap(*this));
  if (auto* raster = dynamic_cast<Raster*>(&target); raster && transparent_key != kNoColor) {
    // A 32-bit drawing surface shows every RGB colour as it is.
    raster->SetTransparentColor(ResolveColor(transparent_key));
    raster->SetTransparentDrawing(true);
  }
}

SubBlockList* GifFrame::FrameComment(bool create) {
  GifExtension* comment = LastExtensionOfKind(kept_extensions.get(), ExtensionKind::kCommentBlock);
  if (comment == nullptr) {
    if (!create) return nullptr;
    if (!kept_extensions) kept_extensions = std::make_unique<ExtensionList>();
    comment = &kept_extensions->emplace_back();
    comment->block_kind = ExtensionKind::kCommentBlock;
  }
  // An extension can exist without a list, so this is tested apart from the missing extension
  // above.
  if (!comment->sub_blocks) {
    if (!create) return nullptr;
    comment->sub_blocks.emplace();
  }
  return &*comment->sub_blocks;
}

}  // namespace tilvex
