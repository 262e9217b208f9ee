// Writes an animated GIF of many one-colour frames, for the benchmarks of
// cuts whose cost could grow with the number of frames:
//
//   make_frames_gif WIDTH HEIGHT FRAMES OUT.gif [FIRST_WIDTH FIRST_HEIGHT]
//
// Every frame covers the WIDTH x HEIGHT screen in one colour of a
// four-colour table, the colour changing from frame to frame, shown for
// 4 hundredths of a second. With FIRST_WIDTH and FIRST_HEIGHT the first
// frame is that small instead, so that the frames do not all cover the
// screen and animated tiles carry only what changes.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gif/lzw_encoder.h"

namespace {

void PutU16(std::vector<unsigned char>& out, int value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

// A graphic control extension of 4 hundredths and an image of `width` x
// `height` pixels at 0, 0 all of palette entry `index`.
std::vector<unsigned char> Frame(int width, int height, int index) {
  std::vector<unsigned char> frame = {0x21, 0xF9, 4, 0};
  PutU16(frame, 4);
  frame.insert(frame.end(), {0, 0, 0x2C});
  PutU16(frame, 0);
  PutU16(frame, 0);
  PutU16(frame, width);
  PutU16(frame, height);
  frame.push_back(0);
  const std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height,
                                          static_cast<std::uint8_t>(index));
  tilvex::Bytes data;
  tilvex::EncodeIndices(data, width, height, 2, indices.data(), static_cast<std::size_t>(width));
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    std::fprintf(stderr, "usage: make_frames_gif WIDTH HEIGHT FRAMES OUT.gif [FIRST_W FIRST_H]\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const long frames = std::atol(argv[3]);
  if (width < 1 || height < 1 || width > 65535 || height > 65535 || frames < 1) {
    std::fprintf(stderr, "make_frames_gif: bad size or frame count\n");
    return 2;
  }
  std::vector<unsigned char> head = {'G', 'I', 'F', '8', '9', 'a'};
  PutU16(head, width);
  PutU16(head, height);
  head.insert(head.end(), {0x91, 0, 0});  // a global table of 4 entries
  head.insert(head.end(), {0x20, 0x40, 0xC0, 0xF0, 0xD0, 0x10, 0x10, 0x80, 0x30, 0xE0, 0xE0, 0xE0});
  head.insert(head.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0',
                           3, 1, 0, 0, 0});
  std::vector<std::vector<unsigned char>> colours;
  for (int i = 0; i < 4; ++i) colours.push_back(Frame(width, height, i));

  std::FILE* out = std::fopen(argv[4], "wb");
  if (out == nullptr) {
    std::perror(argv[4]);
    return 1;
  }
  std::fwrite(head.data(), 1, head.size(), out);
  for (long k = 0; k < frames; ++k) {
    if (k == 0 && argc == 7) {
      const std::vector<unsigned char> first = Frame(std::atoi(argv[5]), std::atoi(argv[6]), 0);
      std::fwrite(first.data(), 1, first.size(), out);
      continue;
    }
    const std::vector<unsigned char>& frame = colours[k % 4];
    std::fwrite(frame.data(), 1, frame.size(), out);
  }
  std::fputc(0x3B, out);
  return std::fclose(out) == 0 ? 0 : 1;
}
