/*
 * Feeds GIF bytes to the loader and checks the frames, image-wide data and error messages that
 * come out. Most inputs are assembled block by block with GifFile, so a test can put a block in an
 * odd place or cut the file inside one. LoadStream reads a whole image at once, while
 * GifFrameReader hands out one frame per call from an open file; a large generated file ties the
 * two together by requiring equal results, or equal failures, from both. A last test reads a
 * complete file given as plain bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gif/frame_rendering.h"
#include "gif/gif_frame_reader.h"
#include "gif/gif_image.h"
#include "picture/error.h"
#include "picture/file_io.h"
#include "tests/gif/gif_fixture.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::GifFile;
using testing::LiteralImageData;
using testing::RasterIndices;

// Four entries take 2 bits for each pixel, which is also the code size SmallImage passes to
// LiteralImageData.
const std::vector<std::uint32_t> kFourColors = {MakeColor(0, 0, 0), MakeColor(255, 0, 0),
                                                MakeColor(0, 255, 0), MakeColor(0, 0, 255)};

// A 2 x 2 frame with pixels 0 1 / 2 3.
Bytes SmallImage() { return LiteralImageData(2, {0, 1, 2, 3}); }

// The image is built inside the callback, so every case starts from a fresh one and nothing of a
// failed load carries over.
std::string LoadError(const Bytes& bytes) {
  return testing::ErrorOf([&] {
    GifImage image;
    image.LoadStream(bytes);
  });
}

TEST(GifReaderTest, FailsWithTheReadersMessages) {
  struct Case {
    std::string name;
    Bytes bytes;
    std::string want;
  };
  // Header, screen descriptor and the 12-byte global table, with no block after them; the cases
  // append their own damaged tail.
  const Bytes head = GifFile(2, 2, kFourColors).bytes();
  auto with = [&](const Bytes& tail) {
    Bytes b = head;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  const std::string cut_short = "GIF file cut short: it ends before the picture does";
  // No trailer is added, so the end of these bytes is the end of the image data.
  Bytes image_data_cut = GifFile(2, 2, kFourColors).Image(0, 0, 2, 2, SmallImage()).bytes();
  image_data_cut.resize(image_data_cut.size() - 2);  // the last code byte and the terminator
  // The cuts fall inside one structure after another. In the local table case the packed byte 0x81
  // announces 4 entries, that is 12 bytes, and only 3 follow; the unknown extension has one whole
  // sub-block and then one that claims 9 bytes and has 1. In the garbage cases 0x55 starts no
  // block, and the 0x2C behind it shows that the reader does not search ahead for the next image.
  // With neither a global nor a local table the entry count is 0, which is no power of 2.
  const std::vector<Case> cases = {
      {"not a GIF", {'B', 'M', 0, 0, 0, 0, 0, 0}, "Unknown GIF version"},
      {"version 88a", {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0}, "Unknown GIF version"},
      {"garbage before any image", with({0x55, 0x2C}), "Stream read error"},
      {"garbage after a graphic control extension",
       with({0x21, 0xF9, 4, 0, 0, 0, 0, 0, 0x55, 0x2C}), "Stream read error"},
      {"screen descriptor cut off", {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2}, cut_short},
      {"global table cut off", Bytes(head.begin(), head.end() - 1), cut_short},
      {"graphic control extension cut off", with({0x21, 0xF9, 4, 0, 0}), cut_short},
      {"comment cut off", with({0x21, 0xFE, 5, 'a', 'b'}), cut_short},
      {"comment without its terminator", with({0x21, 0xFE, 2, 'a', 'b'}), cut_short},
      {"extension of an unknown label cut off", with({0x21, 0x2A, 3, 1, 2, 3, 9, 1}), cut_short},
      {"image descriptor cut off", with({0x2C, 0, 0, 0, 0, 2}), cut_short},
      {"local table cut off", with({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x81, 1, 2, 3}), cut_short},
      {"code size byte missing", with({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0}), cut_short},
      {"image data cut off", image_data_cut, cut_short},
      {"first frame without any colour table",
       GifFile(2, 2).Image(0, 0, 2, 2, SmallImage()).Trailer().bytes(),
       "Wrong number of colors; must be a power of 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadError(c.bytes), c.want) << c.name;
  }
}

TEST(GifReaderTest, EmptyStreamAndImageWithoutFramesLoad) {
  GifImage empty;
  // A stream of no bytes is an empty image, not a file cut short.
  empty.LoadStream(Bytes{});
  EXPECT_EQ(empty.FrameCount(), 0);
  EXPECT_TRUE(empty.IsBlank());

  GifImage no_image;
  no_image.LoadStream(GifFile(7, 5, kFourColors, "87a", 2).Trailer().bytes());
  EXPECT_EQ(no_image.FrameCount(), 0);
  EXPECT_EQ(no_image.format_version, GifVersion::kGif87a);
  EXPECT_EQ(no_image.logical_width, 7);
  EXPECT_EQ(no_image.logical_height, 5);
  // The background is stored in the file as an index; 2 picks the third of the four colours,
  // green.
  EXPECT_EQ(no_image.screen_background, MakeColor(0, 255, 0));
  EXPECT_EQ(no_image.shared_data->global_palette.entry_count, 4);
  EXPECT_EQ(no_image.shared_data->color_bits, 2);
  EXPECT_EQ(no_image.current_index, -1);
}

// Once an image has been read, bytes that start no block end the file quietly, where the same
// bytes ahead of the first image are an error. The frames read so far stay and are not marked as
// damaged.
TEST(GifReaderTest, IgnoresGarbageAfterAnImageAndAMissingTrailer) {
  GifImage image;
  image.LoadStream(GifFile(2, 2, kFourColors)
                       .Image(0, 0, 2, 2, SmallImage())
                       .Image(0, 0, 2, 2, SmallImage())
                       .Raw({0x00, 0x00, 0x55})
                       .bytes());
  EXPECT_EQ(image.FrameCount(), 2);
  EXPECT_FALSE(image.FrameAt(1).damaged);
  EXPECT_EQ(RasterIndices(FrameBitmap(image.FrameAt(1))), (std::vector<int>{0, 1, 2, 3}));
}

// Extensions of labels GIF89a does not define are passed over by their
// sub-blocks, wherever they stand, as viewers do.
TEST(GifReaderTest, ExtensionsOfUnknownLabelsArePassedOver) {
  // 0x2C and 0x3B are also the bytes that open an image and end the file, so a reader that looked
  // at the label alone could take them for those blocks.
  for (std::uint8_t label : {0x2A, 0x2C, 0x0A, 0x3B}) {
    // Sub-blocks of 3 and 2 bytes, then the terminator. The second one contains 0x21 and 0x3B,
    // which would look like a new extension or the trailer to a reader that scanned for markers
    // instead of following the lengths.
    const Bytes unknown = {0x21, label, 3, 1, 2, 3, 2, 0x21, 0x3B, 0};
    GifImage image;
    image.LoadStream(GifFile(2, 2, kFourColors)
                         .Raw(unknown)
                         .Image(0, 0, 2, 2, SmallImage())
                         .Raw(unknown)
                         .Image(0, 0, 2, 2, LiteralImageData(2, {3, 2, 1, 0}))
                         .Raw(unknown)
                         .Trailer()
                         .bytes());
    ASSERT_EQ(image.FrameCount(), 2) << int{label};
    EXPECT_EQ(RasterIndices(FrameBitmap(image.FrameAt(0))), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(RasterIndices(FrameBitmap(image.FrameAt(1))), (std::vector<int>{3, 2, 1, 0}));
  }
}

TEST(GifReaderTest, ReadsTheLoopingBlock) {
  struct Case {
    std::string id;
    Bytes block;
    bool want_enabled;
    int want_count;
  };
  // A block counts only with a known name, a first byte of 1 and both count bytes; otherwise the
  // start values, off and 1, remain. The count is stored low byte first: 0xE8, 0xFD is 65,000,
  // which is held at 30,000. A count of 0 still switches looping on.
  const std::vector<Case> cases = {
      {"NETSCAPE2.0", {1, 0, 0}, true, 0}, {"NETSCAPE2.0", {1, 0xE8, 0xFD}, true, 30000},
      {"ANIMEXTS1.0", {1, 5, 0}, true, 5}, {"NETSCAPE2.0", {2, 5, 0}, false, 1},
      {"NETSCAPE2.0", {1, 5}, false, 1},   {"XMP DataXMP", {1, 5, 0}, false, 1},
  };
  for (const Case& c : cases) {
    GifImage image;
    image.LoadStream(GifFile(2, 2, kFourColors)
                         .Application(c.id, c.block)
                         .Image(0, 0, 2, 2, SmallImage())
                         .Trailer()
                         .bytes());
    EXPECT_EQ(image.loop_enabled, c.want_enabled) << c.id;
    EXPECT_EQ(image.loop_count, c.want_count) << c.id;
    EXPECT_EQ(image.FrameAt(0).kept_extensions, nullptr) << "application blocks are not kept";
  }
}

// Covers which graphic control applies to which image: two in a row, one followed by plain text,
// and one whose index lies outside the table.
TEST(GifReaderTest, GraphicControlGivesDelayDisposalAndTransparency) {
  GifImage image;
  image.LoadStream(GifFile(2, 2, kFourColors)
                       .GraphicControl(5, 1, 1)
                       .GraphicControl(3, 2, 2)
                       .Image(0, 0, 2, 2, SmallImage())
                       .GraphicControl(7, 0)
                       .PlainText()
                       .Image(0, 0, 2, 2, SmallImage())
                       .GraphicControl(1, 9)
                       .Image(0, 0, 2, 2, SmallImage())
                       .Trailer()
                       .bytes());
  ASSERT_EQ(image.FrameCount(), 3);
  const GifFrame& two_controls = image.FrameAt(0);
  // With two controls ahead of one image the delay is the 5 hundredths of the first, while
  // disposal 2 and the transparent entry 2, green, are those of the second. Both blocks are kept.
  EXPECT_EQ(two_controls.delay_ms, 50);
  EXPECT_EQ(two_controls.disposal_method, 2);
  EXPECT_EQ(two_controls.transparent_key, MakeColor(0, 255, 0));
  EXPECT_EQ(two_controls.kept_extensions->size(), 2u);

  // The control block belongs to the plain text that follows it, so the next image gets neither
  // its 7 hundredths nor its transparent entry 0.
  const GifFrame& after_text = image.FrameAt(1);
  EXPECT_EQ(after_text.kept_extensions, nullptr);
  EXPECT_EQ(after_text.transparent_key, kNoColor);
  EXPECT_EQ(after_text.delay_ms, 0);

  // Index 9 is beyond the four entries: the frame has no transparent colour, but the delay of the
  // same block still counts.
  const GifFrame& index_too_high = image.FrameAt(2);
  EXPECT_EQ(index_too_high.transparent_key, kNoColor);
  EXPECT_EQ(index_too_high.delay_ms, 10);
}

// Transparency is kept as a colour, not as an index, so another entry of the same colour would
// turn transparent as well. The reader therefore changes the blue value of the transparent entry
// until no other entry has it.
TEST(GifReaderTest, TransparentEntryIsMadeUnique) {
  struct Case {
    std::string name;
    std::vector<std::uint32_t> colors;
    int index;
    std::uint32_t want;
  };
  const std::uint32_t a = MakeColor(10, 20, 0), b = MakeColor(10, 20, 5);
  // Lower values are tried before higher ones. In the case with several taken values entry 3 has
  // blue 2; 1 and 0 belong to other entries, so it ends at 3. At blue 0 nothing lower exists and
  // the step goes up to 1.
  const std::vector<Case> cases = {
      {"twin at blue 0 steps up", {a, a}, 0, MakeColor(10, 20, 1)},
      {"twin at blue 5 steps down", {b, b}, 0, MakeColor(10, 20, 4)},
      {"twin right after the entry", {0, b, b, 0xFFFFFF}, 1, MakeColor(10, 20, 4)},
      {"several taken values are skipped",
       {MakeColor(1, 1, 2), MakeColor(1, 1, 1), MakeColor(1, 1, 0), MakeColor(1, 1, 2)},
       3,
       MakeColor(1, 1, 3)},
      {"unique colour stays", {a, b}, 1, b},
  };
  for (const Case& c : cases) {
    GifImage image;
    image.LoadStream(GifFile(2, 2, c.colors)
                         .GraphicControl(0, c.index)
                         .Image(0, 0, 2, 2, LiteralImageData(2, {0, 1, 1, 0}))
                         .Trailer()
                         .bytes());
    const GifFrame& frame = image.FrameAt(0);
    EXPECT_EQ(frame.transparent_key, c.want) << c.name;
    // The change is made in the frame's own palette. Other frames may use the global table too, so
    // that one must not be touched.
    EXPECT_EQ(frame.shared_item->frame_palette.EntryColor(c.index), c.want) << c.name;
    EXPECT_EQ(image.shared_data->global_palette.EntryColor(c.index), c.colors[c.index])
        << c.name << ": the global table keeps its colours";
    EXPECT_EQ(FrameBitmap(image.FrameAt(0)).Palette()[c.index], c.want) << c.name;
  }
}

TEST(GifReaderTest, CommentsGoToTheImageOrStayWithTheirFrame) {
  GifImage image;
  image.LoadStream(GifFile(2, 2, kFourColors)
                       .Comment({"frame note"})
                       .Image(0, 0, 2, 2, SmallImage())
                       .Comment({"first", "second"})
                       .Comment({"third"})
                       .Trailer()
                       .bytes());
  // Comments behind the last image belong to the image. Each sub-block becomes one line, and a
  // line of two line breaks marks where one comment block ends and the next begins.
  EXPECT_EQ(image.shared_data->comment_lines,
            (std::vector<std::string>{"first", "second", "\r\n\r\n", "third"}));
  const SubBlockList* frame_comment = image.FrameAt(0).FrameComment(false);
  ASSERT_NE(frame_comment, nullptr);
  EXPECT_EQ(*frame_comment, (std::vector<std::string>{"frame note"}));
}

TEST(GifReaderTest, ZeroSizeTakesTheLogicalScreenAndLocalTableWins) {
  GifImage image;
  // The descriptor's 0 x 0 is replaced by the screen's 3 x 2, which is why six indices are given.
  // The position (4, 5) lies outside that screen and is kept as it is.
  image.LoadStream(GifFile(3, 2, kFourColors)
                       .Image(4, 5, 0, 0, LiteralImageData(2, {1, 1, 1, 1, 1, 1}),
                              {MakeColor(9, 9, 9), MakeColor(8, 8, 8)}, true)
                       .Trailer()
                       .bytes());
  const GifFrame& frame = image.FrameAt(0);
  EXPECT_EQ(frame.shared_item->extent, (FrameExtent{3, 2}));
  EXPECT_EQ(frame.frame_origin, (FrameOrigin{4, 5}));
  EXPECT_TRUE(frame.has_local_table);
  EXPECT_TRUE(frame.interlaced_rows);
  // Counted from the local table's two entries; the global table's four would give 2.
  EXPECT_EQ(frame.shared_item->color_bits, 1);
  EXPECT_EQ(FrameBitmap(image.FrameAt(0)).Palette(),
            (std::vector<Color>{MakeColor(9, 9, 9), MakeColor(8, 8, 8)}));
}

TEST(GifReaderTest, LoadRendersTheFirstFrameOnlyAndNotifies) {
  int changes = 0;
  GifImage image;
  image.change_observer = [&] { ++changes; };
  image.LoadStream(GifFile(2, 2, kFourColors)
                       .Image(0, 0, 2, 2, SmallImage())
                       .Image(0, 0, 2, 2, SmallImage())
                       .Trailer()
                       .bytes());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(image.current_index, 0);
  EXPECT_NE(image.FrameAt(0).frame_raster, nullptr);
  // Later frames hold only their encoded data after a load, so a null frame_raster here does not
  // mean a failed frame.
  EXPECT_EQ(image.FrameAt(1).frame_raster, nullptr);
}

// What a frame read frame by frame must share with the frame a load reads;
// its data may have been left in `file`.
void ExpectSameFrame(const GifFrame& have, const GifFrame& want, const Bytes& file,
                     const std::string& name) {
  EXPECT_EQ(have.frame_origin, want.frame_origin) << name;
  EXPECT_EQ(have.shared_item->extent, want.shared_item->extent) << name;
  EXPECT_EQ(have.shared_item->color_bits, want.shared_item->color_bits) << name;
  EXPECT_EQ(have.shared_item->frame_palette, want.shared_item->frame_palette) << name;
  // A data_bytes above 0 means the encoded data stayed in the file: encoded_data is then present
  // but empty, and the offset and length say where the bytes lie. Otherwise the data is in memory
  // and compared directly.
  const GifFrameData& data = *have.shared_item;
  if (data.data_bytes > 0) {
    EXPECT_TRUE(data.encoded_data && data.encoded_data->empty()) << name;
    // Must stop the helper when it fails, since the iterators built next would run past the end of
    // the file's bytes.
    ASSERT_LE(data.data_offset + data.data_bytes, file.size()) << name;
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(data.data_offset),
                    file.begin() + static_cast<std::ptrdiff_t>(data.data_offset + data.data_bytes)),
              want.shared_item->encoded_data)
        << name;
  } else {
    EXPECT_EQ(data.encoded_data, want.shared_item->encoded_data) << name;
  }
  EXPECT_EQ(have.has_local_table, want.has_local_table) << name;
  EXPECT_EQ(have.interlaced_rows, want.interlaced_rows) << name;
  EXPECT_EQ(have.damaged, want.damaged) << name;
  EXPECT_EQ(have.transparent_key, want.transparent_key) << name;
  EXPECT_EQ(have.delay_ms, want.delay_ms) << name;
  EXPECT_EQ(have.disposal_method, want.disposal_method) << name;
  // FrameComment is not const because it can create a comment; with false it only looks, so
  // casting the const away changes nothing.
  const SubBlockList* have_comment = const_cast<GifFrame&>(have).FrameComment(false);
  const SubBlockList* want_comment = const_cast<GifFrame&>(want).FrameComment(false);
  EXPECT_EQ(have_comment == nullptr, want_comment == nullptr) << name;
  if (have_comment != nullptr && want_comment != nullptr) {
    EXPECT_EQ(*have_comment, *want_comment) << name;
  }
}

// A file read frame by frame, straight from the file a window at a time,
// its frames' data read or left in the file, gives the frames, the
// image-wide data and the failures a load gives: a
// file of nearly a megabyte whose blocks (local tables, extensions, data)
// straddle the windows, whole and cut short at many places.
TEST(GifReaderTest, AFileReadFrameByFrameGivesWhatALoadReads) {
  // A fixed seed gives the same file and the same cuts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  GifFile file(300, 200, kFourColors);
  file.Application("NETSCAPE2.0", {1, 3, 0});
  for (int i = 0; i < 1200; ++i) {
    // Every tenth frame may have up to 3,000 pixels, the others up to 100, so that block sizes
    // vary widely.
    std::vector<int> pixels(1 + random() % (i % 10 == 0 ? 3000 : 100));
    for (int& pixel : pixels) pixel = static_cast<int>(random() % 4);
    if (i % 7 == 0)
      file.Comment({std::string(1 + random() % 255, 'c'), "frame " + std::to_string(i)});
    file.GraphicControl(static_cast<int>(random() % 50), i % 3 == 0 ? 1 : -1, i % 4);
    // Three frames in four carry a local table of 256 entries. These 900 tables of 768 bytes alone
    // make 691,200 bytes, and the green value ties each table to its frame. The rest use the
    // global table and code size 2.
    std::vector<std::uint32_t> local;
    if (i % 4 != 1) {
      for (int c = 0; c < 256; ++c) local.push_back(MakeColor(c, i % 256, 7));
    }
    file.Image(static_cast<int>(random() % 10), static_cast<int>(random() % 10),
               static_cast<int>(pixels.size()), 1, LiteralImageData(i % 4 != 1 ? 8 : 2, pixels),
               local, i % 5 == 0);
  }
  file.Comment({"the image's own"}).Trailer();
  const Bytes& whole = file.bytes();
  ASSERT_GT(whole.size(), std::size_t{3} << 18);  // several windows
  testing::TempDir dir;
  // The whole file comes first, then 40 cuts at random places. A cut just behind an image still
  // loads, because a missing trailer is allowed.
  std::vector<std::size_t> sizes{whole.size()};
  for (int i = 0; i < 40; ++i) sizes.push_back(random() % whole.size());
  for (std::size_t size : sizes) {
    const std::string name = "cut to " + std::to_string(size) + " bytes";
    const Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    testing::WriteFileBytes(dir.path() / "a.gif", bytes);
    GifImage want;
    // The load's outcome, success or message, is the measure for both ways of reading below.
    const std::string want_error = testing::ErrorOf([&] { want.LoadStream(bytes); });
    // Both readers use this open file in turn, so the second one starts on a file that has already
    // been read from.
    InputFile input(dir.File("a.gif"));
    // The data read with each frame, and left in the file.
    for (const bool keep_data : {true, false}) {
      const std::string how = name + (keep_data ? "" : ", data left in the file");
      GifFrameReader reader(input, keep_data);
      // Declared outside the callback so that the frames are still there for comparison after the
      // loop. Next passes ownership of each frame and returns null at the end.
      std::vector<std::unique_ptr<GifFrame>> have;
      const std::string have_error = testing::ErrorOf([&] {
        while (std::unique_ptr<GifFrame> frame = reader.Next()) have.push_back(std::move(frame));
      });
      ASSERT_EQ(have_error, want_error) << how;
      // Makes sure the uncut file really loads in full; otherwise equal failures on both sides
      // would pass unnoticed.
      if (size == whole.size()) {
        ASSERT_EQ(want.FrameCount(), 1200);
      }
      // After a failed load only the messages are compared, not the frames read before the
      // failure.
      if (want_error != testing::kNoFailure) continue;
      ASSERT_EQ(static_cast<int>(have.size()), want.FrameCount()) << how;
      for (std::size_t i = 0; i < have.size(); ++i) {
        ExpectSameFrame(*have[i], want.FrameAt(static_cast<int>(i)), bytes,
                        how + ", frame " + std::to_string(i));
      }
      // Looked at only after Next has returned null: the image's own comment stands behind the
      // last frame, so it is not known earlier.
      const GifImage& image = reader.Image();
      EXPECT_EQ(image.shared_data->comment_lines, want.shared_data->comment_lines) << how;
      EXPECT_EQ(image.shared_data->global_palette, want.shared_data->global_palette) << how;
      EXPECT_EQ(image.loop_enabled, want.loop_enabled) << how;
      EXPECT_EQ(image.loop_count, want.loop_count) << how;
      EXPECT_EQ(image.format_version, want.format_version) << how;
      EXPECT_EQ(image.logical_width, want.logical_width) << how;
    }
  }
}

}  // namespace
}  // namespace tilvex

namespace tilvex {
namespace {

// The file that gif/README.md walks through byte by byte.
TEST(GifReaderTest, ReadsTheReadmeExample) {
  const Bytes file = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x05, 0x00, 0x01, 0x00, 0x81, 0x00, 0x00,
                      0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x21,
                      0xF9, 0x04, 0x05, 0x0A, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x05,
                      0x00, 0x01, 0x00, 0x00, 0x02, 0x03, 0x8C, 0x03, 0x05, 0x00, 0x3B};
  GifImage image;
  image.LoadStream(file);
  ASSERT_EQ(image.FrameCount(), 1);
  const GifFrame& frame = image.FrameAt(0);
  // The file stores 10 hundredths of a second.
  EXPECT_EQ(frame.delay_ms, 100);
  EXPECT_EQ(frame.disposal_method, 1);
  EXPECT_EQ(frame.transparent_key, MakeColor(0, 0, 0));
  // The fifth pixel has index 0, the frame's transparent entry; the load has already rendered this
  // frame.
  EXPECT_EQ(testing::RasterIndices(image.CurrentRaster()), (std::vector<int>{1, 1, 1, 1, 0}));
  EXPECT_FALSE(frame.damaged);
}

}  // namespace
}  // namespace tilvex
