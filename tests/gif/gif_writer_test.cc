/*
 * Saves images and checks the resulting bytes in two ways: WalkGifBlocks splits a file into its
 * blocks for exact comparison, and giflib decodes it as an independent reader. Saving encodes
 * those frames that have only a raster and keeps the encoded data in the frame, so the order of
 * appending, saving and saving again matters in several tests. The progress observer serves as a
 * probe here: it counts encodings, or throws to break one off midway. The last test takes real
 * files through reading and saving and requires the same pictures and image data.
 */
#include "gif/gif_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gif/frame_rendering.h"
#include "gif/gif_image.h"
#include "picture/error.h"
#include "tests/gif/giflib_oracle.h"
#include "tests/gif/write_fixtures.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::BlocksOfKind;
using testing::DecodeWithGiflib;
using testing::ErrorOf;
using testing::kBlue;
using testing::kGreen;
using testing::kRed;
using testing::MakeColorRaster;
using testing::ThreeColourRaster;
using testing::WalkGifBlocks;

// Fills the entries of a 256-colour table that the picture does not need.
const Color kGrey = MakeColor(128, 128, 128);

// Reduces the blocks to their kinds, so that one comparison checks both their order and that no
// further block was written.
std::vector<std::string> Kinds(const std::vector<testing::GifBlock>& blocks) {
  std::vector<std::string> kinds;
  for (const auto& block : blocks) kinds.push_back(block.kind);
  return kinds;
}

TEST(GifWriterTest, OneFullColourFrame) {
  GifImage image;
  Raster raster = ThreeColourRaster();
  image.AppendFrame(raster);
  Bytes file = testing::SavedBytes(image);
  auto blocks = WalkGifBlocks(file);
  ASSERT_EQ(Kinds(blocks),
            (std::vector<std::string>{"header", "screen", "image", "data", "trailer"}));
  // Nothing in this image needs an extension, so the older version is written.
  EXPECT_EQ(blocks[0].bytes, (Bytes{'G', 'I', 'F', '8', '7', 'a'}));
  const Bytes& screen = blocks[1].bytes;
  ASSERT_EQ(screen.size(), 7u + 768u);
  // Width 40 and height 32, low byte first. 0xF7 has the global table flag 0x80, colour resolution
  // 7 in the next three bits and size 7 in the lowest three, which stands for 256 entries or 768
  // bytes.
  EXPECT_EQ(Bytes(screen.begin(), screen.begin() + 7), (Bytes{40, 0, 32, 0, 0xF7, 0, 0}));
  // The global table: the colours by decreasing count, then grey.
  auto entry = [&](int i) {
    return MakeColor(screen[7 + 3 * i], screen[8 + 3 * i], screen[9 + 3 * i]);
  };
  EXPECT_EQ(entry(0), kRed);
  EXPECT_EQ(entry(1), kGreen);
  EXPECT_EQ(entry(2), kBlue);
  for (int i = 3; i < 256; ++i) ASSERT_EQ(entry(i), kGrey) << i;
  // The last byte, 0, says that the image has no local table and is not interlaced; its colours
  // are those of the global table.
  EXPECT_EQ(blocks[2].bytes, (Bytes{0x2C, 0, 0, 0, 0, 40, 0, 32, 0, 0x00}));

  testing::OracleGif gif = DecodeWithGiflib(file);
  ASSERT_EQ(gif.frames.size(), 1u);
  // Compares colours rather than indices, so every pixel is followed through the palette as a
  // viewer would do.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(gif.frames[0].palette[gif.frames[0].indices[y * 40 + x]], raster.PixelColor(x, y))
          << x << ", " << y;
    }
  }
}

TEST(GifWriterTest, GraphicControlExtension) {
  struct Case {
    const char* name;
    std::uint16_t delay_ms;
    Color transparent;
    std::uint8_t disposal;
    char version;     // '7' or '9'
    Bytes extension;  // empty: none written
  };
  // The extension appears as soon as one setting differs from its start value, even where the
  // stored result is zero: 5 ms becomes 0 hundredths, and a transparent colour missing from the
  // palette leaves the flag off. In the last case 65,535 ms gives 6,553 hundredths, 0x1999,
  // written as 0x99, 0x19; disposal 3 shifted left by two bits plus the transparency flag is 0x0D,
  // and blue is entry 2.
  const Case cases[] = {
      {"nothing set", 0, kNoColor, 0, '7', {}},
      {"delay 100 ms", 100, kNoColor, 0, '9', {0x21, 0xF9, 4, 0x00, 10, 0, 0, 0}},
      {"delay 5 ms rounds down to 0", 5, kNoColor, 0, '9', {0x21, 0xF9, 4, 0x00, 0, 0, 0, 0}},
      {"transparent colour in the palette", 0, kGreen, 0, '9', {0x21, 0xF9, 4, 0x01, 0, 0, 1, 0}},
      {"transparent colour not in the palette",
       0,
       MakeColor(1, 2, 3),
       0,
       '9',
       {0x21, 0xF9, 4, 0x00, 0, 0, 0, 0}},
      {"disposal 2", 0, kNoColor, 2, '9', {0x21, 0xF9, 4, 0x08, 0, 0, 0, 0}},
      {"all of them", 65535, kBlue, 3, '9', {0x21, 0xF9, 4, 0x0D, 0x99, 0x19, 2, 0}},
  };
  for (const Case& c : cases) {
    GifImage image;
    Raster raster = ThreeColourRaster();
    image.AppendFrame(raster);
    GifFrame& frame = image.FrameAt(0);
    image.SetFrameDelay(frame, c.delay_ms);
    image.SetFrameTransparentColor(frame, c.transparent);
    frame.disposal_method = c.disposal;
    auto blocks = WalkGifBlocks(testing::SavedBytes(image));
    // The fifth byte of the header tells 87a from 89a, and the extension is only defined in the
    // latter.
    EXPECT_EQ(blocks[0].bytes[4], c.version) << c.name;
    auto extensions = BlocksOfKind(blocks, "extension F9");
    if (c.extension.empty()) {
      EXPECT_TRUE(extensions.empty()) << c.name;
    } else {
      ASSERT_EQ(extensions.size(), 1u) << c.name;
      EXPECT_EQ(extensions[0], c.extension) << c.name;
      EXPECT_EQ(blocks[2].kind, "extension F9") << c.name << ": must precede the image";
    }
  }
}

// A file holds a delay as 16 bits of hundredths of a second: every such
// value, the longest ones too, is written, read and written again unchanged.
TEST(GifWriterTest, EveryDelayAFileCanHoldSurvivesSavingAndLoading) {
  // 6,553 and 6,554 stand on either side of 16 bits once turned into milliseconds: 65,530 fits and
  // 65,540 does not. A delay_ms of 16 bits would fail from the fourth value on.
  const int delays[] = {0, 1, 6553, 6554, 65535};
  GifImage made;
  for (int delay : delays) {
    Raster raster = ThreeColourRaster();
    made.SetFrameDelay(made.FrameAt(made.AppendFrame(raster)), 10u * delay);
  }
  GifImage loaded;
  loaded.LoadStream(testing::SavedBytes(made));
  // The second save is made from the loaded image, so a loss in either direction, writing or
  // reading, shows up.
  const testing::OracleGif saved_again = DecodeWithGiflib(testing::SavedBytes(loaded));
  ASSERT_EQ(saved_again.frames.size(), std::size(delays));
  for (std::size_t i = 0; i < std::size(delays); ++i) {
    EXPECT_EQ(loaded.FrameAt(static_cast<int>(i)).delay_ms, 10u * delays[i]) << "frame " << i;
    EXPECT_EQ(saved_again.frames[i].delay_cs, delays[i]) << "frame " << i;
  }
}

// Writing frame by frame, without holding the frames, gives the bytes a
// save of an image holding them gives.
TEST(GifWriterTest, WritingFrameByFrameGivesTheBytesOfASave) {
  // Three frames with delay, transparency and disposal, plus looping and comments, so that every
  // optional block of the file takes part in the comparison.
  GifImage made;
  for (Color color : {kRed, kGreen, kBlue}) {
    Raster raster = MakeColorRaster(5, 3, [&](int x, int) { return x < 2 ? color : kWhite; });
    GifFrame& frame = made.FrameAt(made.AppendFrame(raster));
    made.SetFrameDelay(frame, 70);
    made.SetFrameTransparentColor(frame, kWhite);
    frame.disposal_method = 2;
  }
  made.loop_enabled = true;
  made.loop_count = 3;
  made.shared_data->comment_lines = {"one", "two"};
  // Both ways of writing start from this reloaded image, whose frames already hold encoded data
  // and whose global table is settled.
  GifImage loaded;
  loaded.LoadStream(testing::SavedBytes(made));
  const Bytes want = testing::SavedBytes(loaded);

  Bytes have;
  // The frame count is given before any frame is written: the looping block stands ahead of the
  // first frame and depends on there being at least two.
  GifStreamWriter writer(loaded, have, loaded.FrameCount());
  for (int i = 0; i < loaded.FrameCount(); ++i) writer.Write(loaded.FrameAt(i));
  // Has to follow the last Write, because the image's comment and the trailer come behind all
  // frames.
  writer.Finish();
  EXPECT_EQ(have, want);
}

TEST(GifWriterTest, LoopingBlockOnlyWithTwoFramesOrMore) {
  GifImage image;
  Raster raster = ThreeColourRaster();
  image.AppendFrame(raster);
  image.loop_enabled = true;
  image.loop_count = 0;
  // With a single frame the block is left out even though looping is enabled.
  EXPECT_TRUE(BlocksOfKind(WalkGifBlocks(testing::SavedBytes(image)), "extension FF").empty());

  image.AppendFrame(raster);
  auto blocks = WalkGifBlocks(testing::SavedBytes(image));
  ASSERT_EQ(blocks[2].kind, "extension FF");
  // 0x0B is the length of the 11-character name. The 3-byte sub-block holds 1 and then the count,
  // here 0, low byte first, and a zero byte closes the extension.
  const Bytes want = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                      'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(blocks[2].bytes, want);
  EXPECT_EQ(DecodeWithGiflib(testing::SavedBytes(image)).loop_count, 0);
}

// The image starts without a global table, so the first raster to be encoded provides it and its
// descriptor stays at 10 bytes.
TEST(GifWriterTest, FirstEncodedFrameSuppliesTheGlobalTableAndLaterOnesGetLocalTables) {
  GifImage image;
  Raster raster = ThreeColourRaster();
  image.AppendFrame(raster);
  image.AppendFrame(raster);
  auto images = BlocksOfKind(WalkGifBlocks(testing::SavedBytes(image)), "image");
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].size(), 10u);
  EXPECT_EQ(images[0][9], 0x00);
  // Even a table equal to the global one is written as a local table.
  ASSERT_EQ(images[1].size(), 10u + 768u);
  // 0x80 marks a local table and the low bits, 7, mean 256 entries, which are the 768 bytes
  // counted above.
  EXPECT_EQ(images[1][9], 0x87);
}

TEST(GifWriterTest, AnExistingGlobalTableStaysAndRasterFramesCarryLocalTables) {
  GifImage image;
  // Black, which is never set, and white. The table lacks the raster's colours, so the frames
  // cannot make use of it.
  image.shared_data->global_palette.entry_count = 2;
  image.shared_data->global_palette.SetEntry(1, kWhite);
  image.shared_data->color_bits = 1;
  Raster raster = ThreeColourRaster();
  image.AppendFrame(raster);
  image.AppendFrame(raster);
  auto blocks = WalkGifBlocks(testing::SavedBytes(image));
  // 0x80 is the flag for a global table with size 0, which means two entries; their six bytes
  // follow directly.
  EXPECT_EQ(blocks[1].bytes, (Bytes{40, 0, 32, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255}));
  for (const Bytes& descriptor : BlocksOfKind(blocks, "image")) {
    ASSERT_EQ(descriptor.size(), 10u + 768u);
    EXPECT_EQ(descriptor[9], 0x87);
  }
  testing::OracleGif gif = DecodeWithGiflib(testing::SavedBytes(image));
  // Red is not in the global table, so this pixel can only have come through the frame's local
  // one.
  EXPECT_EQ(gif.frames[1].palette[gif.frames[1].indices[0]], kRed);
}

TEST(GifWriterTest, CommentsAreWrittenWholeInSubBlocksOf255Bytes) {
  GifImage image;
  Raster raster = ThreeColourRaster();
  image.AppendFrame(raster);
  const std::string long_line(300, 'x');
  // All lines go into one extension. The empty line writes nothing, since a sub-block of length 0
  // would end the comment. The 300 bytes are split into 255 and 45, and exactly 255 bytes make one
  // full sub-block with no empty one behind it.
  image.shared_data->comment_lines = {"", long_line, std::string(255, 'y'), "abc"};
  // A frame comment without sub-blocks is dropped.
  image.FrameAt(0).kept_extensions = std::make_unique<ExtensionList>(1);
  image.FrameAt(0).kept_extensions->at(0).block_kind = ExtensionKind::kCommentBlock;

  auto blocks = WalkGifBlocks(testing::SavedBytes(image));
  EXPECT_EQ(blocks[0].bytes[4], '9');
  auto comments = BlocksOfKind(blocks, "extension FE");
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(blocks[blocks.size() - 2].kind, "extension FE") << "the image comment comes last";
  Bytes want = {0x21, 0xFE, 255};
  want.insert(want.end(), 255, 'x');
  want.push_back(45);
  want.insert(want.end(), 45, 'x');
  want.push_back(255);
  want.insert(want.end(), 255, 'y');
  want.insert(want.end(), {3, 'a', 'b', 'c', 0});
  EXPECT_EQ(comments[0], want);
  // Saving removed the empty block from the frame itself, not just from the file.
  EXPECT_TRUE(image.FrameAt(0).kept_extensions->empty());
}

TEST(GifWriterTest, FailuresWriteNothing) {
  GifImage empty;
  GifImage blank_frame;
  Raster blank;
  blank_frame.AppendFrame(blank);
  GifImage odd_table;
  Raster raster = ThreeColourRaster();
  odd_table.AppendFrame(raster);
  // Set after the frame was appended, so the image does have content and only the table's size is
  // at fault.
  odd_table.shared_data->global_palette.entry_count = 3;
  struct Case {
    const char* name;
    GifImage* image;
    const char* message;
  };
  const Case cases[] = {
      {"no frames", &empty, "No GIF Data to write"},
      {"a frame without content", &blank_frame, "No GIF Data to write"},
      {"a global table of 3 colours", &odd_table, "Wrong number of colors; must be a power of 2"},
  };
  for (const Case& c : cases) {
    // The output already holds bytes, so the check notices both a partly written file and a
    // cleared buffer.
    Bytes out = {1, 2, 3};
    EXPECT_EQ(ErrorOf([&] { c.image->SaveStream(out); }), c.message) << c.name;
    EXPECT_EQ(out, (Bytes{1, 2, 3})) << c.name;
  }
}

TEST(GifWriterTest, AFailedSaveLeavesTheOldFileInPlace) {
  testing::TempDir dir;
  const std::string path = dir.File("tile.gif");
  GifImage image;
  Raster raster = ThreeColourRaster();
  image.AppendFrame(raster);
  image.SaveFile(path);
  const Bytes good = testing::ReadFileBytes(path);
  EXPECT_EQ(good, testing::SavedBytes(image));

  GifImage empty;
  EXPECT_EQ(ErrorOf([&] { empty.SaveFile(path); }), "No GIF Data to write");
  EXPECT_EQ(testing::ReadFileBytes(path), good);
  // One entry in the folder means that the failed save left no second file beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(GifWriterTest, ASecondSaveEncodesNothingAndWritesTheSameBytes) {
  GifImage image;
  Raster raster = ThreeColourRaster();
  image.AppendFrame(raster);
  image.AppendFrame(raster);
  int encodings = 0;
  image.progress_observer = [&](ProgressStage stage, int, const std::string&) {
    // Each encoding reports its start once, so this counts encodings; a save that finds encoded
    // data reports none.
    encodings += stage == ProgressStage::kStarting;
  };
  Bytes first = testing::SavedBytes(image);
  EXPECT_EQ(encodings, 2);
  Bytes second = testing::SavedBytes(image);
  EXPECT_EQ(encodings, 2);
  EXPECT_EQ(first, second);
}

TEST(GifWriterTest, AFailedEncodingIsNotTakenForEncodedData) {
  GifImage image;
  Raster raster = ThreeColourRaster();
  image.AppendFrame(raster);
  image.SetFrameDelay(image.FrameAt(0), 100);
  image.progress_observer = [](ProgressStage stage, int percent, const std::string&) {
    // Throws halfway, when part of the frame's data has already been produced.
    if (stage == ProgressStage::kRunning && percent >= 50) throw Error(Fault::kGifEncodingError);
  };
  EXPECT_EQ(ErrorOf([&] { testing::SavedBytes(image); }), "GIF image encoding error");
  // The partial data must not be stored: the next save would take it for a finished frame and
  // write half a picture. The delay stays, so after an error the frame can simply be saved again.
  EXPECT_FALSE(image.FrameAt(0).shared_item->encoded_data.has_value());
  EXPECT_EQ(image.FrameAt(0).delay_ms, 100);

  image.progress_observer = nullptr;
  testing::OracleGif gif = DecodeWithGiflib(testing::SavedBytes(image));
  ASSERT_EQ(gif.frames.size(), 1u);
  EXPECT_EQ(gif.frames[0].indices.size(), 40u * 32u);
  // The last pixel is blue and all 1,280 are there, so the second attempt encoded the picture from
  // its beginning.
  EXPECT_EQ(gif.frames[0].palette[gif.frames[0].indices.back()], kBlue);
}

TEST(GifWriterTest, ACancelledEncodingResetsTheFrameButKeepsItsRaster) {
  GifImage image;
  Raster raster = ThreeColourRaster();
  image.AppendFrame(raster);
  image.SetFrameDelay(image.FrameAt(0), 100);
  image.progress_observer = [](ProgressStage stage, int, const std::string&) {
    if (stage == ProgressStage::kRunning) throw OperationCancelled();
  };
  EXPECT_THROW(testing::SavedBytes(image), OperationCancelled);
  GifFrame& frame = image.FrameAt(0);
  EXPECT_FALSE(frame.shared_item->encoded_data.has_value());
  // A cancellation resets the frame's settings, here the delay of 100 ms, where an encoding error
  // leaves them. The raster must survive, as it is the only copy of the picture when nothing has
  // been encoded.
  EXPECT_EQ(frame.delay_ms, 0);
  ASSERT_TRUE(frame.frame_raster);
  EXPECT_EQ(frame.frame_raster->PixelColor(0, 0), kRed);
}

// Every GIF of the corpus, read and saved again, shows giflib the same frames,
// and each frame keeps its image data byte for byte.
TEST(GifWriterTest, CorpusFilesSurviveReadingAndSaving) {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"gif-test-suite", "real"}) {
    for (const auto& entry : std::filesystem::directory_iterator(testing::CorpusDir() / folder)) {
      if (entry.path().extension() == ".gif") files.push_back(entry.path());
    }
  }
  // Without a lower limit an empty folder would let the test pass with nothing checked.
  ASSERT_GE(files.size(), 14u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    const Bytes original = testing::ReadFileBytes(path);
    GifImage image;
    image.LoadStream(original);
    const Bytes saved = testing::SavedBytes(image);
    EXPECT_EQ(testing::SavedBytes(image), saved) << "a second save must write the same bytes";

    testing::OracleGif have = DecodeWithGiflib(saved);
    testing::OracleGif want = DecodeWithGiflib(original);
    ASSERT_EQ(have.frames.size(), want.frames.size());
    // A looping block is only written for two frames or more, so the count of a single-frame file
    // may be lost.
    if (want.frames.size() >= 2) {
      EXPECT_EQ(have.loop_count, want.loop_count);
    }
    for (std::size_t i = 0; i < want.frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      const auto& h = have.frames[i];
      const auto& w = want.frames[i];
      EXPECT_EQ(std::tie(h.left, h.top, h.width, h.height, h.interlaced),
                std::tie(w.left, w.top, w.width, w.height, w.interlaced));
      // Compares the palette each frame is shown with, whether the file stores it as a local or a
      // global table.
      EXPECT_EQ(h.palette, w.palette);
      EXPECT_EQ(h.indices, w.indices);
      EXPECT_EQ(std::tie(h.transparent_index, h.delay_cs, h.disposal),
                std::tie(w.transparent_index, w.delay_cs, w.disposal));
    }
    // Equal data blocks show that frames read from a file are written from their stored data and
    // not encoded again.
    EXPECT_EQ(BlocksOfKind(WalkGifBlocks(saved), "data"),
              BlocksOfKind(WalkGifBlocks(original), "data"));
  }
}

}  // namespace
}  // namespace tilvex
