/*
 * Tests loading and showing animated cursors, using files assembled in memory from small
 * one-colour frames. The frames' transparent right column reveals which background they were drawn
 * over, and their differing colours and sizes reveal which frame was picked. Damaged files are
 * checked by the exact text of the failure, and the decode limits by animations that just fit or
 * just exceed them.
 */
#include "picture/icon/ani_cursor.h"

#include <gtest/gtest.h>

#include "picture/error.h"
#include "picture/icon/ico_picture.h"
#include "picture/limits.h"
#include "picture/messages.h"
#include "picture/picture_formats.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/test_support.h"
#include "tiling/register_formats.h"

namespace tilvex {
namespace {

using testing::AniFile;
using testing::IconEntryLook;
using testing::IconFile;

constexpr Color kRed = MakeColor(255, 0, 0);
constexpr Color kGreen = MakeColor(0, 255, 0);
constexpr Color kBlue = MakeColor(0, 0, 255);

// A cursor frame of one colour whose right column is transparent.
Bytes Frame(Color color, int size = 8) {
  IconEntryLook look;
  look.width = look.height = size;
  look.bits = 8;
  look.color = [color](int, int) { return color; };
  look.alpha = [size](int x, int) -> std::uint8_t { return x == size - 1 ? 0 : 255; };
  return IconFile({look}, 2);
}

// A new cursor for each call keeps one case's frames and steps out of the next; a load that
// succeeds yields testing::kNoFailure.
std::string LoadError(const Bytes& bytes) {
  AniCursor cursor;
  return testing::LoadError(cursor, bytes);
}

TEST(AniCursorTest, ReadsFramesRatesAndSequence) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> rates;
    std::vector<std::uint32_t> sequence;
    // Steps are written as frame index, then rate. A rate belongs to the step and not to the
    // frame: in the third case frame 2 is shown twice, at 5 and then at 7.
    std::vector<AniStep> want;
  } cases[] = {
      {"every frame at the header's rate", {}, {}, {{0, 10}, {1, 10}, {2, 10}}},
      {"rates per step", {3, 0, 60}, {}, {{0, 3}, {1, 0}, {2, 60}}},
      {"a sequence with its rates", {5, 6, 7, 8}, {2, 0, 2, 1}, {{2, 5}, {0, 6}, {2, 7}, {1, 8}}},
      {"steps naming no frame are passed over", {}, {1, 9, 0}, {{1, 10}, {0, 10}}},
  };
  for (const Case& c : cases) {
    AniCursor cursor;
    cursor.LoadStream(AniFile({Frame(kRed), Frame(kGreen), Frame(kBlue, 16)}, c.rates, c.sequence));
    ASSERT_EQ(cursor.FrameCount(), 3) << c.name;
    EXPECT_EQ(cursor.Steps(), c.want) << c.name;
    // Holds in the last case too, where no step shows frame 2: frames stay loaded whether or not
    // the sequence uses them.
    EXPECT_EQ(cursor.Frame(2).Width(), 16) << c.name;
  }
}

TEST(AniCursorTest, ShowsTheFirstStepOverItsBackground) {
  AniCursor cursor;
  // The sequence starts with frame 1, so the size must come out as 12 and the colour as blue;
  // taking frame 0 instead would give 8 and red.
  cursor.LoadStream(AniFile({Frame(kRed), Frame(kBlue, 12)}, {}, {1, 0}));
  EXPECT_EQ(cursor.ImageWidth(), 12);
  EXPECT_EQ(cursor.ImageHeight(), 12);
  Raster canvas = MakeFullSizeRaster(cursor);
  EXPECT_EQ(canvas.PixelColor(0, 0), kBlue);
  // Column 11 is the transparent one of a frame 12 wide, so the white of the full-size raster
  // shows through.
  EXPECT_EQ(canvas.PixelColor(11, 4), kWhite);

  // The argument counts frames, not steps: 0 gives the red frame, although the first step shows
  // the blue one.
  Raster over = cursor.FrameOver(0, kGreen);
  EXPECT_EQ(over.PixelColor(3, 3), kRed);
  EXPECT_EQ(over.PixelColor(7, 3), kGreen);
}

TEST(AniCursorTest, OpensByExtensionAndCutsIntoTiles) {
  RegisterAllPictureFormats();
  const std::vector<PictureFormat>& entries = PictureFormats::Instance().Entries();
  std::vector<std::string> order;
  // Extension and description are joined so that a single comparison also fixes the order of
  // registration.
  for (const PictureFormat& f : entries) order.push_back(f.extension + " " + f.description);
  EXPECT_EQ(order, (std::vector<std::string>{
                       "wmf Metafiles", "emf Enhanced Metafiles", "ico Icons", "bmp Bitmaps",
                       "dib Bitmaps", "jpeg JPEG Image File", "jpg JPEG Image File",
                       "jpe JPEG Image File", "jfif JPEG Image File", "gif CompuServe GIF Image",
                       "ani ANI Image", "png Portable Network Graphics", "webp WebP"}));

  testing::TempDir dir;
  testing::WriteFileBytes(dir.path() / "busy.ani", AniFile({Frame(kGreen, 32)}, {}, {}));
  PictureHolder holder;
  LoadPicture(holder, dir.File("busy.ani"));
  EXPECT_STREQ(holder.Held()->KindName(), "AnimatedCursor");
  testing::CutToBmpTiles(*holder.Held(), dir.path(), 16, 16);
  Raster tile;
  // A 32-pixel frame cut by 16 gives two tiles each way, and this one covers columns 16 to 31. Its
  // column 15 is the frame's transparent column 31, hence white below.
  tile.LoadFile(dir.File("2-2.bmp"));
  EXPECT_EQ(tile.PixelColor(0, 0), kGreen);
  EXPECT_EQ(tile.PixelColor(15, 0), kWhite);
}

TEST(AniCursorTest, RefusesDamagedFilesWithAMessage) {
  Bytes good = AniFile({Frame(kRed)}, {}, {});
  Bytes no_header = good;
  // Offset 12 is where the first chunk's name stands, after "RIFF", the size and the form type;
  // renaming that chunk hides the header from the loader.
  std::copy_n("anix", 4, no_header.begin() + 12);
  // Just the six bytes of an icon directory's header, with 9 in the type field, where icons have 1
  // and cursors 2.
  Bytes bad_frame = AniFile({Bytes{0, 0, 9, 0, 1, 0}}, {}, {});
  struct Case {
    const char* name;
    Bytes bytes;
    // Files of zero and eight bytes get the message without counts. The one cut by 30 bytes names
    // both lengths, and the declared one equals good.size(), the whole file.
    std::string want;
  } cases[] = {
      {"empty file", {}, "animated cursor file cut short: it ends before the picture does"},
      {"RIFF cut short", Bytes(good.begin(), good.begin() + 8),
       "animated cursor file cut short: it ends before the picture does"},
      {"cut inside its last frame", Bytes(good.begin(), good.end() - 30),
       "animated cursor file cut short: it holds " + std::to_string(good.size() - 30) + " of the " +
           std::to_string(good.size()) + " bytes its header declares"},
      {"another RIFF type",
       [&] {
         Bytes b = good;
         // Only the form type at bytes 8 to 11 changes; the declared size stays true, so the
         // length check is not what refuses this file.
         std::copy_n("WAVE", 4, b.begin() + 8);
         return b;
       }(),
       EnglishMessage(Fault::kInvalidAni)},
      {"no header chunk", no_header, EnglishMessage(Fault::kInvalidAni)},
      {"no frames", AniFile({}, {}, {}), EnglishMessage(Fault::kInvalidAni)},
      {"sequence naming no frame", AniFile({Frame(kRed)}, {}, {4, 5}),
       EnglishMessage(Fault::kInvalidAni)},
      {"a frame that is no icon", bad_frame, EnglishMessage(Fault::kInvalidIcon)},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.bytes), c.want) << c.name;
}

TEST(AniCursorTest, KeepsWhatItsStepsShowWithinTheDecodeLimits) {
  // Frames are small in the file but each step becomes a picture of its
  // own, so the steps together count against the limits.
  DecodeLimits saved = CurrentDecodeLimits();
  // 768 pixels, which at four bytes each are the 3 KiB named in the message.
  SetDecodeLimits(DecodeLimits{3 * 16 * 16});
  // Three steps of 256 pixels fill the limit exactly and still load, and the two frames are not
  // added on top of the steps.
  EXPECT_EQ(LoadError(AniFile({Frame(kRed, 16), Frame(kRed, 16)}, {}, {0, 1, 0})),
            testing::kNoFailure);
  const std::string too_large = "animation too large: its frames take 4 KiB decoded (limit: 3 KiB)";
  // One stored frame shown four times counts as 1024 pixels, or 4 KiB.
  EXPECT_EQ(LoadError(AniFile({Frame(kRed, 16)}, {}, {0, 0, 0, 0})), too_large);
  // Here a single step is shown, but the four stored frames alone exceed the limit.
  EXPECT_EQ(LoadError(AniFile(std::vector<Bytes>(4, Frame(kRed, 16)), {}, {0})), too_large);
  SetDecodeLimits(saved);
}

}  // namespace
}  // namespace tilvex
