/*
 * Checks the in-memory GIF model: start values, palette and extension lookups, and what happens
 * when frames and images are copied, reset or asked for a wrong index. Most tests load the small
 * file built by TwoFrameGif and then compare fields. The copying tests turn on reference-counted
 * holders: an image's shared_data and a frame's shared_item are passed on rather than duplicated,
 * so they look at pointer equality and use counts as well as at values. What a copied frame
 * carries depends on its owner image, because its colours may come from that owner's global table.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gif/color_table.h"
#include "gif/frame_rendering.h"
#include "gif/gif_extension.h"
#include "gif/gif_image.h"
#include "picture/error.h"
#include "tests/gif/gif_fixture.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::ErrorOf;
using testing::GifFile;
using testing::LiteralImageData;
using testing::RasterIndices;

// Screen 4 x 3 with black as entry 0 and white as entry 1. The loop block {1, 7, 0} holds the
// count 7, low byte first. Frame 0 waits 20 hundredths of a second and has white as its
// transparent colour; frame 1 sits at (1, 1) and measures 3 x 2, so it reaches exactly the
// screen's lower right corner.
Bytes TwoFrameGif() {
  const std::vector<std::uint32_t> colors = {MakeColor(0, 0, 0), MakeColor(255, 255, 255)};
  return GifFile(4, 3, colors)
      .Application("NETSCAPE2.0", {1, 7, 0})
      .GraphicControl(20, 1)
      .Comment({"hello"})
      .Image(0, 0, 2, 2, LiteralImageData(2, {0, 1, 1, 0}))
      .GraphicControl(30)
      .Image(1, 1, 3, 2, LiteralImageData(2, {1, 1, 1, 0, 0, 0}))
      .Trailer()
      .bytes();
}

// With no frames current_index is -1, and IsBlank and ImageWidth answer instead of throwing,
// unlike an image that has frames but an index out of range.
TEST(GifModelTest, NewImageHasTheStartValues) {
  GifImage image;
  EXPECT_EQ(image.FrameCount(), 0);
  EXPECT_EQ(image.current_index, -1);
  EXPECT_EQ(image.loop_count, 1);
  EXPECT_FALSE(image.loop_enabled);
  EXPECT_EQ(image.screen_background, kNoColor);
  EXPECT_EQ(image.format_version, GifVersion::kNoVersion);
  EXPECT_EQ(image.logical_width, 0);
  EXPECT_EQ(image.logical_height, 0);
  EXPECT_TRUE(image.TransparentDrawing());
  EXPECT_EQ(image.shared_data->UseCount(), 1);
  EXPECT_TRUE(image.IsBlank());
  EXPECT_EQ(image.ImageWidth(), 0);
}

// Entries never set read as black, so looking up black finds entry 0. Of the equal entries 1 and 3
// the lowest index wins, and kNoColor matches nothing. The bit count is the base-2 logarithm of
// the entry count, hence 256 gives 8, while 0 and 3 throw.
TEST(GifModelTest, ColorTableHelpers) {
  ColorTable table;
  table.entry_count = 4;
  table.SetEntry(1, MakeColor(1, 2, 3));
  table.SetEntry(3, MakeColor(1, 2, 3));
  EXPECT_EQ(PaletteIndexOf(table, kNoColor), -1);
  EXPECT_EQ(PaletteIndexOf(table, MakeColor(1, 2, 3)), 1);
  EXPECT_EQ(PaletteIndexOf(table, MakeColor(0, 0, 0)), 0);
  EXPECT_EQ(PaletteIndexOf(table, MakeColor(9, 9, 9)), -1);
  EXPECT_EQ(BitsForEntryCount(256), 8);
  EXPECT_EQ(BitsForEntryCount(2), 1);
  EXPECT_EQ(ErrorOf([] { BitsForEntryCount(3); }), "Wrong number of colors; must be a power of 2");
  EXPECT_EQ(ErrorOf([] { BitsForEntryCount(0); }), "Wrong number of colors; must be a power of 2");
}

TEST(GifModelTest, ExtensionsCopyAndSearch) {
  ExtensionList list(3);
  list[0].block_kind = ExtensionKind::kCommentBlock;
  list[0].sub_blocks = SubBlockList{"a"};
  list[1].block_kind = ExtensionKind::kGraphicControlBlock;
  list[2].block_kind = ExtensionKind::kCommentBlock;
  EXPECT_EQ(LastExtensionOfKind(&list, ExtensionKind::kCommentBlock), &list[2]);
  EXPECT_EQ(LastExtensionOfKind(&list, ExtensionKind::kApplicationBlock), nullptr);
  // A null list counts as a list without a match, so a frame that kept no extensions can be
  // searched too.
  EXPECT_EQ(LastExtensionOfKind(static_cast<ExtensionList*>(nullptr), ExtensionKind::kCommentBlock),
            nullptr);

  GifExtension target;
  target.sub_blocks = SubBlockList{"own"};
  target.CopyFrom(list[1]);  // no sub-blocks: the target keeps its own
  EXPECT_EQ(target.block_kind, ExtensionKind::kGraphicControlBlock);
  EXPECT_EQ(*target.sub_blocks, SubBlockList{"own"});
  target.CopyFrom(list[0]);
  EXPECT_EQ(*target.sub_blocks, SubBlockList{"a"});
}

TEST(GifModelTest, CopiedImageSharesHoldersAndOutlivesTheSource) {
  GifImage copy;
  int changes = 0;
  copy.change_observer = [&] { ++changes; };
  {
    // The source lives only in this block; the checks after it show what the copy still owns once
    // the source is gone.
    GifImage source;
    source.LoadStream(TwoFrameGif());
    copy.CopyFrom(&source);
    EXPECT_TRUE(copy.SharesDataWith(source));
    EXPECT_TRUE(source.SharesDataWith(copy));
    ASSERT_EQ(copy.FrameCount(), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(copy.FrameAt(i).shared_item, source.FrameAt(i).shared_item) << "frame " << i;
      EXPECT_FALSE(copy.FrameAt(i).has_local_table) << "frame " << i;
      EXPECT_EQ(copy.FrameAt(i).owner_image, &copy);
    }
    // Two users for each holder while both images live; shared_data drops back to one when the
    // source is destroyed.
    EXPECT_EQ(source.FrameAt(0).shared_item->UseCount(), 2);
    EXPECT_EQ(copy.shared_data->UseCount(), 2);
  }
  // One notification for the whole copy, not one for each of the two frames.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(copy.shared_data->UseCount(), 1);
  EXPECT_EQ(copy.loop_count, 7);
  EXPECT_TRUE(copy.loop_enabled);
  EXPECT_EQ(copy.format_version, GifVersion::kGif89a);
  EXPECT_EQ(copy.logical_width, 4);
  EXPECT_EQ(copy.logical_height, 3);
  EXPECT_EQ(copy.current_index, 0);
  EXPECT_EQ(copy.FrameAt(0).delay_ms, 200);
  EXPECT_EQ(*copy.FrameAt(0).FrameComment(false), SubBlockList{"hello"});
  // The indices are those TwoFrameGif wrote, so the shared data outlived the image that read it.
  EXPECT_EQ(RasterIndices(FrameBitmap(copy.FrameAt(1))), (std::vector<int>{1, 1, 1, 0, 0, 0}));

  copy.CopyFrom(&copy);  // from itself: nothing happens
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(copy.FrameCount(), 2);
}

TEST(GifModelTest, FrameCopiedIntoAnotherImageCarriesItsTable) {
  GifImage source;
  source.LoadStream(TwoFrameGif());
  GifImage other;
  GifFrame frame(&other);
  frame.CopyFrom(source.FrameAt(0));
  // The source frame used its image's global table. Under another owner that table is out of
  // reach, so the copy is marked as having a local one; with the same owner, below, the mark stays
  // off.
  EXPECT_TRUE(frame.has_local_table);
  EXPECT_EQ(frame.transparent_key, MakeColor(255, 255, 255));
  EXPECT_EQ(*frame.FrameComment(false), SubBlockList{"hello"});

  GifFrame same_owner(&source);
  same_owner.CopyFrom(source.FrameAt(0));
  EXPECT_FALSE(same_owner.has_local_table);

  // Copying from null empties the frame but leaves it a shared_item, which can still be
  // dereferenced.
  same_owner.CopyFrom(nullptr);
  EXPECT_EQ(same_owner.frame_raster, nullptr);
  EXPECT_FALSE(same_owner.shared_item->encoded_data.has_value());
  EXPECT_EQ(same_owner.transparent_key, kNoColor);

  // A frame needs no owner. Given an image, it takes the frame at current_index, here 1, and
  // shares its holder.
  GifFrame from_image(nullptr);
  source.current_index = 1;
  from_image.CopyFrom(static_cast<Picture*>(&source));
  EXPECT_EQ(from_image.shared_item, source.FrameAt(1).shared_item);
}

TEST(GifModelTest, ImageFromFrameTakesTheScreenOfTheFramesOwner) {
  GifImage source;
  source.LoadStream(TwoFrameGif());
  GifImage image;
  image.CopyFrom(source.FrameAt(1));
  ASSERT_EQ(image.FrameCount(), 1);
  EXPECT_EQ(image.current_index, 0);
  EXPECT_EQ(image.format_version, GifVersion::kGif87a);
  // The palette is equal but held separately, so a later change to one image's table does not
  // reach the other.
  EXPECT_EQ(image.shared_data->global_palette, source.shared_data->global_palette);
  EXPECT_FALSE(image.SharesDataWith(source));
  EXPECT_EQ(image.logical_width, 4);  // 1 + 3
  EXPECT_EQ(image.logical_height, 3);

  // From one of its own frames, which the reset destroys; the picture is
  // its screen, which covers the frame at its place.
  image.CopyFrom(image.FrameAt(0));
  // The frame is 3 wide and starts at x = 1; a width of 4 therefore shows that the screen is
  // measured and not the frame.
  EXPECT_EQ(image.FrameCount(), 1);
  EXPECT_EQ(image.ImageWidth(), 4);
}

TEST(GifModelTest, ResetKeepsTheLogicalSizeAndIndexErrorsAreReported) {
  GifImage image;
  image.LoadStream(TwoFrameGif());
  image.ResetImage();
  EXPECT_EQ(image.FrameCount(), 0);
  EXPECT_EQ(image.logical_width, 4);
  EXPECT_EQ(image.logical_height, 3);
  EXPECT_EQ(ErrorOf([&] { image.FrameAt(0); }), "List index out of bounds (0)");
  EXPECT_EQ(ErrorOf([&] { image.SetWidth(5); }), "Cannot change the Size of a GIF image");
  EXPECT_EQ(ErrorOf([&] { image.SetHeight(5); }), "Cannot change the Size of a GIF image");

  image.LoadStream(TwoFrameGif());
  image.current_index = 5;  // as after frames were dropped
  EXPECT_EQ(ErrorOf([&] { image.IsBlank(); }), "List index out of bounds (5)");
  EXPECT_EQ(ErrorOf([&] { image.ImageWidth(); }), "List index out of bounds (5)");
  // CurrentRaster falls back to the first frame for the same index that makes IsBlank and
  // ImageWidth throw.
  EXPECT_EQ(&image.CurrentRaster(), image.FrameAt(0).frame_raster.get());
}

TEST(GifModelTest, FrameCommentIsCreatedOnRequest) {
  GifFrame frame(nullptr);
  EXPECT_EQ(frame.FrameComment(false), nullptr);
  // Asking with true builds the extension list and a comment block in it; asking with false only
  // looks, and returns null when there is none.
  frame.FrameComment(true)->push_back("note");
  ASSERT_NE(frame.kept_extensions, nullptr);
  ASSERT_EQ(frame.kept_extensions->size(), 1u);
  EXPECT_EQ(frame.kept_extensions->front().block_kind, ExtensionKind::kCommentBlock);
  EXPECT_EQ(*frame.FrameComment(false), SubBlockList{"note"});
}

TEST(GifModelTest, ProgressReportsReachTheObserver) {
  GifImage image;
  std::vector<ProgressStage> stages;
  image.progress_observer = [&](ProgressStage stage, int, const std::string&) {
    stages.push_back(stage);
  };
  image.LoadStream(TwoFrameGif());
  // The number of reports in between is left open; only the first and last stage are fixed.
  ASSERT_GE(stages.size(), 2u);
  EXPECT_EQ(stages.front(), ProgressStage::kStarting);
  EXPECT_EQ(stages.back(), ProgressStage::kEnding);
}

}  // namespace
}  // namespace tilvex
