/*
 * Plays Windows and enhanced metafiles, built in memory record by record, and compares the sizes,
 * pixels or messages that come out. Most tests chain the builders into Bytes and hand them to
 * ExpectPixels, which loads them, draws on a grey canvas and reads back single pixels. A grey
 * probe therefore means that nothing was painted there. The error tests compare the text of the
 * failure instead, and the last two play files that ask for far more work than their picture
 * needs.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "picture/error.h"
#include "picture/messages.h"
#include "picture/metafile/metafile_picture.h"
#include "picture/metafile/metafile_text.h"
#include "picture/picture_formats.h"
#include "picture/raster.h"
#include "tests/picture/hostile_files.h"
#include "tests/picture/metafile_fixtures.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/test_support.h"
#include "tiling/register_formats.h"

namespace tilvex {
namespace {

constexpr Color kRed = MakeColor(255, 0, 0);
constexpr Color kGreen = MakeColor(0, 255, 0);
constexpr Color kBlue = MakeColor(0, 0, 255);
constexpr Color kGray = MakeColor(128, 128, 128);

using testing::Dib24;
using testing::Emf;
using testing::Put16;
using testing::Put32;
using testing::Wmf;

// One expected pixel, in canvas coordinates counted from 0 at the top left, not in the metafile's
// logical units.
struct Probe {
  int x, y;
  Color want;
};

// Draws the metafile at its own size over grey (or into `rect` of a grey
// canvas of `canvas_size`) and compares the probes.
void ExpectPixels(const char* name, const Bytes& file, std::vector<Probe> probes,
                  std::optional<Rect> rect = std::nullopt) {
  MetafilePicture picture;
  picture.LoadStream(file);
  Rect r = rect.value_or(Rect{0, 0, picture.ImageWidth(), picture.ImageHeight()});
  // The margin of 10 pixels lets a probe lie just outside the picture and catch drawing that
  // spills over: a 30 x 30 picture gets a 40 x 40 canvas. The lower limit of 1 keeps the canvas
  // size positive when the rectangle ends at or before 0.
  Raster canvas =
      testing::FilledRaster(std::max(r.right, 1) + 10, std::max(r.bottom, 1) + 10, kGray);
  picture.DrawImage(canvas, r);
  for (const Probe& p : probes) {
    Color have = canvas.PixelColor(p.x, p.y);
    // The hex switch comes after the coordinates, so those print in decimal and both colours in
    // hexadecimal.
    EXPECT_EQ(have, p.want) << name << " at " << p.x << ", " << p.y << ": have #" << std::hex
                            << have << ", want #" << p.want;
  }
}

TEST(MetafileTest, ReportsTheSizeItsHeaderGivesAt96PixelsPerInch) {
  // Pixels are units / units per inch * 96, so 300 units at 288 give 100. Only the distance
  // between the box's edges counts: -720 to 720 twips is one inch, 96 pixels. Window records carry
  // y before x, which is why {40, 70} makes a picture 70 wide. Map mode 2 counts tenths of a
  // millimetre with y upwards, so 508 by -254 is two inches by one, and the sign of the height is
  // dropped. A frame is in hundredths of a millimetre: 2540 is one inch.
  struct Case {
    const char* name;
    Bytes file;
    int width, height;
    bool enhanced;
  } cases[] = {
      {"placeable, 288 units per inch", Wmf().Build(Rect{0, 0, 300, 150}, 288), 100, 50, false},
      {"placeable, twips", Wmf().Build(Rect{-720, -1440, 720, 0}, 1440), 96, 96, false},
      {"no placeable header: its window",
       Wmf().Record(0x020B, {5, 5}).Record(0x020C, {40, 70}).Build(), 70, 40, false},
      {"no placeable header, metric window",
       Wmf().Record(0x0103, {2}).Record(0x020C, {-254, 508}).Build(), 192, 96, false},
      {"no window: what it draws", Wmf().Rectangle(10, 20, 60, 45).Build(), 50, 25, false},
      {"enhanced: its frame", Emf().Build(Rect{0, 0, 2540, 1270}), 96, 48, true},
  };
  for (const Case& c : cases) {
    MetafilePicture picture;
    picture.LoadStream(c.file);
    EXPECT_EQ(picture.ImageWidth(), c.width) << c.name;
    EXPECT_EQ(picture.ImageHeight(), c.height) << c.name;
    EXPECT_EQ(picture.Enhanced(), c.enhanced) << c.name;
  }
}

// Creation records fill the lowest free slot of the object table, and Select names the slot. The
// first object made is thus 0 and the second 1, and changing the order of the Brush and Pen calls
// changes what the Select calls mean.
TEST(MetafileTest, PlaysWindowsMetafileShapes) {
  // 288 units per inch: three logical units make one pixel.
  Bytes rect = Wmf()
                   .Brush(kRed)
                   .Select(0)
                   .Pen(kBlue, 0, 5)  // PS_NULL
                   .Select(1)
                   .Rectangle(30, 30, 150, 120)
                   .Build(Rect{0, 0, 300, 150}, 288);
  // Divided by three, the rectangle covers x 10 to 50 and y 10 to 40. Its right and bottom edges
  // are left out, so 49, 39 is the last red pixel and column 50 is still grey.
  ExpectPixels("rectangle", rect,
               {{10, 10, kRed}, {49, 39, kRed}, {50, 20, kGray}, {9, 20, kGray}, {60, 45, kGray}});
  // The target is twice the picture's own size of 100 x 50, so the edges move to x 20 to 100 and y
  // 20 to 80, again without the last column and row.
  ExpectPixels("rectangle drawn twice as large", rect,
               {{20, 20, kRed}, {99, 79, kRed}, {100, 79, kGray}, {19, 19, kGray}},
               Rect{0, 0, 200, 100});

  Bytes outlined = Wmf()
                       .Brush(kGreen)
                       .Select(0)
                       .Pen(kBlue, 1)
                       .Select(1)
                       .Rectangle(10, 10, 30, 20)
                       .Build(Rect{0, 0, 40, 30});
  // At the default 96 units per inch a unit is one pixel. The rectangle ends at 30, 20, so the
  // outline's last column is 29 and its last row 19, and the pen adds nothing outside them.
  ExpectPixels("outline inside the right and bottom edges", outlined,
               {{10, 10, kBlue},
                {29, 15, kBlue},
                {20, 19, kBlue},
                {20, 15, kGreen},
                {30, 15, kGray},
                {20, 20, kGray}});

  Bytes ellipse = Wmf()
                      .Brush(kGreen)
                      .Select(0)
                      .Pen(kRed, 5)
                      .Select(1)
                      .Ellipse(0, 0, 60, 40)
                      .Build(Rect{0, 0, 60, 40});
  // The pixels near the corners of the bounding box stay grey because the ellipse does not reach
  // them. The probes at the top and left edges find the pen's colour rather than the brush's.
  ExpectPixels("ellipse with a wide pen", ellipse,
               {{30, 20, kGreen}, {1, 1, kGray}, {58, 38, kGray}, {30, 1, kRed}, {1, 20, kRed}});

  // A five-pointed star drawn in one stroke: its centre is inside by the
  // winding rule and outside by the alternate rule.
  auto star = [](int fill_mode) {
    // The polygon record holds the number of points and then x, y pairs. They visit every second
    // tip of the star, so the outline goes round the centre twice and round each tip once. Mode 1
    // is alternate and mode 2 winding.
    return Wmf()
        .Record(0x0106, {fill_mode})
        .Brush(kBlue)
        .Select(0)
        .Pen(0, 0, 5)
        .Select(1)
        .Record(0x0324, {5, 50, 0, 79, 90, 2, 35, 98, 35, 21, 90})
        .Build(Rect{0, 0, 100, 100});
  };
  ExpectPixels("star, winding", star(2), {{50, 50, kBlue}, {50, 10, kBlue}, {5, 5, kGray}});
  // Two turns round the centre are an even count, which the alternate rule leaves unfilled. The
  // tip at 50, 10 is enclosed once and is filled under both rules.
  ExpectPixels("star, alternate", star(1), {{50, 50, kGray}, {50, 10, kBlue}});

  Bytes lines = Wmf()
                    .Pen(kRed, 1)
                    .Select(0)
                    .Record(0x0214, {5, 2})
                    .Record(0x0213, {5, 12})
                    .Record(0x0213, {15, 12})
                    .Build(Rect{0, 0, 20, 20});
  // Move and line records carry y before x, so the path runs from 2, 5 to 12, 5 and down to 12,
  // 15. Each line omits its own end point: 12, 5 is red only because the second line starts there,
  // while 12, 15 has no successor and stays grey.
  ExpectPixels("lines, the last point left out", lines,
               {{2, 5, kRed},
                {11, 5, kRed},
                {12, 5, kRed},
                {12, 14, kRed},
                {12, 15, kGray},
                {1, 5, kGray},
                {5, 6, kGray}});

  Bytes hatch = Wmf()
                    .Record(0x0102, {1})
                    .Brush(kBlue, 2, 0)
                    .Select(0)
                    .Pen(0, 0, 5)
                    .Select(1)
                    .Rectangle(0, 0, 16, 16)
                    .Build(Rect{0, 0, 16, 16});
  // Background mode 1 is transparent, so the canvas shows between the hatch lines. The lines
  // repeat every 8 rows and fall on the last row of each group, here 7 and 15.
  ExpectPixels("horizontal hatch on a transparent background", hatch,
               {{3, 7, kBlue}, {3, 15, kBlue}, {3, 6, kGray}, {3, 0, kGray}});
}

TEST(MetafileTest, FollowsTheWindowOfAWindowsMetafile) {
  // Window from (100, 100), 50 x 25 units, onto a 100 x 50 picture.
  Bytes file = Wmf()
                   .Record(0x020B, {100, 100})
                   .Record(0x020C, {25, 50})
                   .Brush(kRed)
                   .Select(0)
                   .Pen(0, 0, 5)
                   .Select(1)
                   .Rectangle(110, 105, 120, 110)
                   .Build(Rect{0, 0, 100, 50});
  // Each window unit becomes two pixels after the origin is taken off: x 110 to 120 gives 20 to
  // 40, and y 105 to 110 gives 10 to 20.
  ExpectPixels("window", file, {{20, 10, kRed}, {39, 19, kRed}, {40, 10, kGray}, {19, 10, kGray}});
}

TEST(MetafileTest, DrawsBitmapsOfRecords) {
  // Four different colours, so that a flipped or mirrored bitmap fails the probes. The DIB itself
  // stores the bottom row first.
  Bytes dib = Dib24({{kRed, kGreen}, {kBlue, kWhite}});
  // StretchDIB: rop, usage, source height, width, y, x, destination height,
  // width, y, x, then the bitmap.
  Bytes params;
  // The 32-bit raster operation is split into words with the low one first, so 0x0020, 0x00CC is
  // 0x00CC0020, a plain copy.
  for (int w : {0x0020, 0x00CC, 0, 2, 2, 0, 0, 20, 20, 5, 5}) Put16(params, w);
  params.insert(params.end(), dib.begin(), dib.end());
  Bytes file = Wmf().Raw(0x0F43, params).Build(Rect{0, 0, 30, 30});
  // Each source pixel becomes a 10 x 10 block. The first covers 5 to 14 in both directions and the
  // last 15 to 24, so 14, 14 and 15, 15 lie on either side of the seam.
  ExpectPixels("StretchDIB", file,
               {{5, 5, kRed},
                {24, 5, kGreen},
                {5, 24, kBlue},
                {24, 24, kWhite},
                {14, 14, kRed},
                {15, 15, kWhite},
                {4, 4, kGray},
                {25, 25, kGray}});

  // EMF StretchDIBits: bounds, destination x, y, source x, y, width,
  // height, bitmap offsets and sizes, usage, rop, destination size.
  Bytes emf_params;
  // Offsets count from the start of the record, including its type and size. Those 8 bytes and the
  // 18 values here make 80, where the info header begins; the pixels follow its 40 bytes. They
  // take 16 bytes, because two rows of 6 are each padded to 8. Adding or removing a value shifts
  // both offsets.
  for (int v : {0, 0, 0, 0, 10, 0, 0, 0, 2, 2, 80, 40, 80 + 40, 16, 0, 0x00CC0020, 40, 20}) {
    Put32(emf_params, v);
  }
  emf_params.insert(emf_params.end(), dib.begin(), dib.end());
  Bytes emf = Emf().Raw(81, emf_params).Build(Rect{0, 0, 2540, 2540});
  // The destination is 40 x 20 at 10, 0, so the colours change at column 30 and row 10.
  ExpectPixels("StretchDIBits", emf,
               {{10, 0, kRed},
                {30, 9, kGreen},
                {10, 10, kBlue},
                {49, 19, kWhite},
                {9, 0, kGray},
                {50, 5, kGray}});
}

TEST(MetafileTest, PlaysEnhancedMetafiles) {
  Bytes plain = Emf()
                    .Brush(1, kBlue)
                    .Select(1)
                    .NullPen()
                    .Record(43, {10, 10, 50, 30})
                    .Build(Rect{0, 0, 2540, 1270});
  // Enhanced metafiles name the slot in the creation record itself, and slot 0 is reserved, so the
  // brush is made and selected as 1. The right and bottom edges are left out here too.
  ExpectPixels("rectangle", plain,
               {{10, 10, kBlue}, {49, 29, kBlue}, {50, 29, kGray}, {10, 30, kGray}});

  // MM_ANISOTROPIC: window 0..1000 onto viewport 0..96, and a world
  // transform that moves by 100 units.
  Bytes mapped = Emf()
                     .Record(17, {8})
                     .Record(9, {1000, 1000})
                     .Record(11, {96, 96})
                     .Record(35, {testing::FloatBits(1), 0, 0, testing::FloatBits(1),
                                  testing::FloatBits(100), 0})
                     .Brush(1, kRed)
                     .Select(1)
                     .NullPen()
                     .Record(43, {0, 0, 250, 500})
                     .Build(Rect{0, 0, 2540, 2540});
  // The world transform acts first: x 0 to 250 becomes 100 to 350. The window then scales by 96 /
  // 1000 to 9.6 to 33.6, which fills pixels 10 to 33. Vertically 500 units become 48 rows, 0 to
  // 47. Scaling before moving would put the left edge at 100, outside the picture.
  ExpectPixels("mapped and moved", mapped,
               {{10, 0, kRed}, {33, 47, kRed}, {9, 10, kGray}, {34, 10, kGray}, {20, 48, kGray}});

  // A path: a triangle filled from a path bracket.
  Bytes path = Emf()
                   .Brush(1, kGreen)
                   .Select(1)
                   .Record(59, {})
                   .Record(27, {0, 0})
                   .Record(6, {0, 0, 0, 0, 2, 40, 0, 0, 40})
                   .Record(61, {})
                   .Record(60, {})
                   .Record(62, {0, 0, 0, 0})
                   .Build(Rect{0, 0, 2540, 2540});
  // The corners are 0, 0, then 40, 0 and 0, 40, so a pixel is inside while x + y stays below 40: 5
  // + 30 is, 30 + 30 is not.
  ExpectPixels("filled path", path, {{2, 2, kGreen}, {5, 30, kGreen}, {30, 30, kGray}});
}

TEST(MetafileTest, WritesALineOfText) {
  // Text needs a font from the system, so a machine without one skips the test instead of failing
  // it.
  if (!MeasureText(U"W", TextStyle{}).have_font) GTEST_SKIP() << "no scalable font installed";
  // Font 20 pixels high, transparent background, text at 5, 5 from its top.
  Bytes font;
  // Height, width, escapement, orientation and weight. A negative height asks for the size of the
  // characters rather than of the whole line cell.
  for (int w : {-20, 0, 0, 0, 400}) Put16(font, w);
  font.insert(font.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  // The face name follows the eight single-byte fields and ends with a zero byte.
  for (char c : std::string("Arial")) font.push_back(static_cast<std::uint8_t>(c));
  font.push_back(0);
  Bytes text;
  // The text record holds the length, the characters, then y and x. Characters are padded to whole
  // words, so an odd number of letters would need one more byte before the position.
  Put16(text, 4);
  text.insert(text.end(), {'W', 'W', 'W', 'W'});
  Put16(text, 5), Put16(text, 5);
  Bytes file = Wmf()
                   .Raw(0x02FB, font)
                   .Select(0)
                   .Record(0x0102, {1})
                   .Raw(0x0521, text)
                   .Build(Rect{0, 0, 100, 40});
  MetafilePicture picture;
  picture.LoadStream(file);
  Raster canvas = MakeFullSizeRaster(picture);
  // Glyph shapes differ from font to font, so the test counts dark pixels inside and outside a box
  // instead of probing fixed places. Only pure black counts, which leaves blended edge pixels out
  // of both totals.
  int dark_inside = 0, dark_outside = 0;
  for (int y = 0; y < canvas.Height(); ++y) {
    for (int x = 0; x < canvas.Width(); ++x) {
      bool dark = canvas.PixelColor(x, y) == kBlack;
      // The box starts at the text position. It leaves room to the right of four wide letters and
      // allows 22 rows for a 20-pixel font.
      bool inside = x >= 5 && x < 80 && y >= 5 && y < 27;
      (inside ? dark_inside : dark_outside) += dark;
    }
  }
  EXPECT_GT(dark_inside, 60);
  EXPECT_EQ(dark_outside, 0);
}

TEST(MetafileTest, OpensByExtensionAndCutsIntoTiles) {
  RegisterAllPictureFormats();
  testing::TempDir dir;
  // The upper-case extension checks that the name is matched without regard to case. At 96 units
  // per inch the picture is 80 x 40 pixels.
  testing::WriteFileBytes(dir.path() / "plan.WMF", Wmf()
                                                       .Brush(kRed)
                                                       .Select(0)
                                                       .Pen(0, 0, 5)
                                                       .Select(1)
                                                       .Rectangle(0, 0, 40, 20)
                                                       .Build(Rect{0, 0, 80, 40}));
  testing::WriteFileBytes(dir.path() / "plan.emf", Emf().Build(Rect{0, 0, 2540, 2540}));
  PictureHolder holder;
  LoadPicture(holder, dir.File("plan.emf"));
  EXPECT_EQ(holder.Width(), 96);
  LoadPicture(holder, dir.File("plan.WMF"));
  EXPECT_STREQ(holder.Held()->KindName(), "Metafile");
  // The height comes before the width: tiles 20 high and 40 wide cut the picture into two rows of
  // two.
  testing::CutToBmpTiles(*holder.Held(), dir.path(), 20, 40);
  Raster first, last;
  first.LoadFile(dir.File("1-1.bmp"));
  last.LoadFile(dir.File("2-2.bmp"));
  // The red rectangle fills exactly the first tile, so even its last pixel is red. Nothing is
  // drawn in the opposite tile, which shows the white the picture starts from.
  EXPECT_EQ(first.PixelColor(39, 19), kRed);
  EXPECT_EQ(last.PixelColor(0, 0), kWhite);
}

TEST(MetafileTest, RefusesDamagedFilesWithAMessage) {
  Bytes emf = Emf().Build(Rect{0, 0, 2540, 2540});
  Bytes short_header = emf;
  // Bytes 4 to 7 hold the size of the header record. Setting the lowest to 40 makes the record
  // claim fewer bytes than the header's fields take.
  short_header[4] = 40;
  // The parentheses in Bytes(40, 'x') make forty equal bytes; braces would make two. Files that
  // end before a header can be read give the stream error, while those long enough to be judged
  // give the metafile error.
  struct Case {
    const char* name;
    Bytes bytes;
    std::string want;
  } cases[] = {
      {"empty file", {}, EnglishMessage(Fault::kStreamRead)},
      {"shorter than a header", Bytes(10, 1), EnglishMessage(Fault::kStreamRead)},
      {"neither kind", Bytes(40, 'x'), EnglishMessage(Fault::kInvalidMetafile)},
      {"placeable header without units", Wmf().Build(Rect{0, 0, 10, 10}, 0),
       EnglishMessage(Fault::kInvalidMetafile)},
      {"placeable header of no area", Wmf().Build(Rect{0, 0, 0, 10}),
       EnglishMessage(Fault::kInvalidMetafile)},
      {"enhanced header record too short", short_header, EnglishMessage(Fault::kInvalidMetafile)},
      {"no window and nothing drawn", Wmf().Build(), EnglishMessage(Fault::kInvalidMetafile)},
  };
  for (const Case& c : cases) {
    MetafilePicture picture;
    EXPECT_EQ(testing::LoadError(picture, c.bytes), c.want) << c.name;
  }
}

TEST(MetafileTest, DamagedRecordsEndTheDrawingQuietly) {
  Wmf good = Wmf().Brush(kRed).Select(0).Pen(0, 0, 5).Select(1).Rectangle(0, 0, 10, 10);
  Bytes file = good.Build(Rect{0, 0, 20, 20});
  // A record whose size runs past the end, then records never reached.
  Bytes cut = file;
  // The last 6 bytes are the end-of-file record. The bytes put in its place declare a rectangle
  // record of 0xFFFF words, about 128 KB, of which only the first three words exist. What was
  // drawn before it must remain.
  cut.resize(cut.size() - 6);
  cut.insert(cut.end(), {0xFF, 0xFF, 0, 0, 0x1B, 0x04});
  ExpectPixels("cut short", cut, {{5, 5, kRed}, {15, 15, kGray}});
  // Unknown records, objects that were never made and absurd values are
  // passed over.
  Bytes odd = Wmf()
                  .Record(0x0999, {1, 2, 3})
                  .Select(40)
                  .Record(0x0324, {30000})
                  .Record(0x0418, {32767, 32767, -32768, -32768})
                  .Brush(kBlue)
                  .Select(0)
                  .Rectangle(0, 0, 5, 5)
                  .Build(Rect{0, 0, 20, 20});
  // The blue rectangle is the last record, so finding it shows that playing went on past the
  // unknown function, the empty slot 40, the polygon that claims 30000 points without giving any,
  // and the ellipse whose width of 65535 does not fit in 16 bits.
  ExpectPixels("odd records", odd, {{2, 2, kBlue}});
}

// Files made to hurt the player: each plays without undefined behaviour
// (the sanitizer build stops on any) and within a bounded budget, and draws
// what it should. bench/hostile_files_bench.sh measures their cost.
TEST(MetafileTest, HostileFilesPlayAndDrawWhatTheyShould) {
  for (const testing::HostileMetafile& file : testing::HostileMetafiles()) {
    MetafilePicture picture;
    std::string error = testing::LoadError(picture, file.bytes);
    // Ends the whole test, so the files after a refused one are not played.
    ASSERT_EQ(error, testing::kNoFailure) << file.name;
    const int w = picture.ImageWidth(), h = picture.ImageHeight();
    // The canvas has exactly the picture's size, without the margin that ExpectPixels adds.
    Raster canvas = testing::FilledRaster(w, h, testing::kHostileBackground);
    picture.DrawImage(canvas, Rect{0, 0, w, h});
    for (const testing::PixelProbe& p : file.probes) {
      Color have = canvas.PixelColor(p.x, p.y);
      EXPECT_EQ(have, p.want) << file.name << " at " << p.x << ", " << p.y << ": have #" << std::hex
                              << have << ", want #" << p.want;
    }
  }
}

TEST(MetafileTest, HostileWorkStopsAtTheBudget) {
  // Thousands of shapes far larger than the picture, drawn with wide pens:
  // the player must give up after a bounded amount of work.
  Wmf heavy;
  heavy.Brush(kRed).Select(0).Pen(kBlue, 2000).Select(1);
  // Each ellipse is 60000 pixels across on a picture of 200, so almost all of its area lies
  // outside.
  for (int i = 0; i < 4000; ++i) heavy.Ellipse(-30000, -30000, 30000, 30000);
  MetafilePicture picture;
  picture.LoadStream(heavy.Build(Rect{0, 0, 200, 200}));
  Raster canvas = MakeFullSizeRaster(picture);
  // Getting here at all is the main result. How much was painted depends on where the player
  // stopped, so no pixel is compared.
  EXPECT_EQ(canvas.Width(), 200);
}

}  // namespace
}  // namespace tilvex
