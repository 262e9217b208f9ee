/*
 * Renders an animated GIF as a list of full-screen frames in two ways, by reading back PNG files
 * that ImageMagick writes and by painting decoded palette indices onto a screen, and then compares
 * two such lists. Both renderings share one pixel encoding, where 0 is transparent and a drawn
 * colour has its top byte set. Opaque black therefore stays distinct from transparent, and pixels
 * compare as plain integers.
 */
#include "tests/gif/view_oracle.h"

#include <cstdio>

#include "picture/error.h"
#include "picture/raster.h"
#include "tests/test_support.h"

namespace tilvex::testing {

ShownAnimation CoalesceWithImageMagick(const std::filesystem::path& gif,
                                       const std::filesystem::path& work) {
  std::filesystem::create_directories(work);
  // ImageMagick puts the frame number, counted from 0, in place of %04d. The reading loop below
  // builds the same names itself, so the two patterns must change together.
  const std::string pattern = (work / "frame-%04d.png").string();
  // PNG32 keeps the alpha channel of every frame, also an opaque one.
  const std::string command =
      "convert '" + gif.string() + "' -coalesce 'PNG32:" + pattern + "' 2>/dev/null";
  // ImageMagick reports a frame that lies wholly off the screen as an error,
  // and composes the file all the same.
  const int status = RunCommand(command);
  ShownAnimation shown;
  // The number of frames is learned only from the first missing file. Higher-numbered frames left
  // in `work` by an earlier run would be read as part of this animation.
  for (int k = 0;; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", k);
    if (!std::filesystem::exists(work / name)) {
      if (k == 0)
        FailTest("test: no frames from: " + command + " (status " + std::to_string(status) + ")");
      break;
    }
    std::vector<std::uint8_t> alpha;
    const Raster raster = ReadPng(work / name, &alpha);
    shown.width = raster.Width();
    shown.height = raster.Height();
    std::vector<ViewPixel>& frame = shown.frames.emplace_back();
    for (int y = 0; y < raster.Height(); ++y) {
      for (int x = 0; x < raster.Width(); ++x) {
        const std::uint8_t a = alpha[static_cast<std::size_t>(y) * raster.Width() + x];
        if (a != 0 && a != 255) FailTest("test: ImageMagick gave a part-transparent pixel");
        frame.push_back(a == 0 ? 0 : ViewOf(raster.PixelColor(x, y)));
      }
    }
  }
  return shown;
}

ShownAnimation ComposeGiflibFrames(const OracleGif& gif) {
  ShownAnimation shown;
  shown.width = gif.width;
  shown.height = gif.height;
  std::vector<ViewPixel> screen(static_cast<std::size_t>(gif.width) * gif.height, 0);
  for (const OracleFrame& frame : gif.frames) {
    // Taken before the frame is painted, because disposals 3 and 4 put back these pixels.
    const std::vector<ViewPixel> before = screen;
    // Tested on both coordinates before an index is formed: on a screen 10 wide, column 10 of row
    // 0 would give index 10, which is the first pixel of row 1.
    auto on_screen = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < gif.width && y < gif.height;
    };
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const int index = frame.indices[static_cast<std::size_t>(y) * frame.width + x];
        if (index == frame.transparent_index || !on_screen(frame.left + x, frame.top + y)) continue;
        const Color color =
            index < static_cast<int>(frame.palette.size()) ? frame.palette[index] : kBlack;
        screen[static_cast<std::size_t>(frame.top + y) * gif.width + frame.left + x] =
            ViewOf(color);
      }
    }
    // The copy is made before disposal, which changes only what the next frame is painted over.
    shown.frames.push_back(screen);
    if (frame.disposal < 2 || frame.disposal > 4) continue;
    for (int y = frame.top; y < frame.top + frame.height; ++y) {
      for (int x = frame.left; x < frame.left + frame.width; ++x) {
        if (!on_screen(x, y)) continue;
        const std::size_t i = static_cast<std::size_t>(y) * gif.width + x;
        screen[i] = frame.disposal == 2 ? 0 : before[i];
      }
    }
  }
  return shown;
}

std::string ShowPixel(ViewPixel pixel) {
  if (pixel == 0) return "transparent";
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", RedOf(pixel), GreenOf(pixel), BlueOf(pixel));
  return text;
}

std::string FirstShownDifference(const ShownAnimation& have, const ShownAnimation& want) {
  // Size and frame count are compared first because the loops below run to the bounds of `want`
  // and use the same indices on `have`.
  if (have.width != want.width || have.height != want.height) {
    return "size: have " + std::to_string(have.width) + "x" + std::to_string(have.height) +
           ", want " + std::to_string(want.width) + "x" + std::to_string(want.height);
  }
  if (have.frames.size() != want.frames.size()) {
    return "frames: have " + std::to_string(have.frames.size()) + ", want " +
           std::to_string(want.frames.size());
  }
  for (std::size_t k = 0; k < want.frames.size(); ++k) {
    for (std::size_t i = 0; i < want.frames[k].size(); ++i) {
      if (have.frames[k][i] != want.frames[k][i]) {
        // The flat index is turned back into column and row: at width 10, index 23 is reported as
        // 3, 2.
        return "frame " + std::to_string(k) + " at " + std::to_string(i % want.width) + ", " +
               std::to_string(i / want.width) + ": have " + ShowPixel(have.frames[k][i]) +
               ", want " + ShowPixel(want.frames[k][i]);
      }
    }
  }
  return {};
}

}  // namespace tilvex::testing
