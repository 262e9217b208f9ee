// What cutting a JPEG into tiles cannot cost less than, on one thread:
// decoding the whole picture once with libjpeg, encoding it whole once,
// and writing as many files of the same sizes as a cut wrote, each under a
// temporary name and renamed. Prints the CPU time it took (user + system),
// the floor tilvex-cut's CPU time is measured against.
// Usage: cut_cost_floor PICTURE.jpg CUT_FOLDER SCRATCH_FOLDER
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE declared first.
#include <jpeglib.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double CpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::vector<unsigned char> Decode(const char* path, int* width, int* height) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) std::exit(1);
  jpeg_decompress_struct decoder;
  jpeg_error_mgr errors;
  decoder.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decoder);
  jpeg_stdio_src(&decoder, file);
  jpeg_read_header(&decoder, TRUE);
  decoder.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decoder);
  *width = static_cast<int>(decoder.output_width);
  *height = static_cast<int>(decoder.output_height);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(*width) * *height * 3);
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW row = &pixels[static_cast<std::size_t>(decoder.output_scanline) * *width * 3];
    jpeg_read_scanlines(&decoder, &row, 1);
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  std::fclose(file);
  return pixels;
}

void Encode(const std::vector<unsigned char>& pixels, int width, int height) {
  jpeg_compress_struct encoder;
  jpeg_error_mgr errors;
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&encoder, &out, &size);
  encoder.image_width = static_cast<JDIMENSION>(width);
  encoder.image_height = static_cast<JDIMENSION>(height);
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, 90, TRUE);
  encoder.dct_method = JDCT_FLOAT;
  jpeg_start_compress(&encoder, TRUE);
  while (encoder.next_scanline < encoder.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(
        &pixels[static_cast<std::size_t>(encoder.next_scanline) * width * 3]);
    jpeg_write_scanlines(&encoder, &row, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::free(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: cut_cost_floor PICTURE.jpg CUT_FOLDER SCRATCH_FOLDER\n");
    return 2;
  }
  std::vector<std::uintmax_t> sizes;
  for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
    if (entry.is_regular_file()) sizes.push_back(entry.file_size());
  }
  const double start = CpuSeconds();
  int width = 0, height = 0;
  const std::vector<unsigned char> pixels = Decode(argv[1], &width, &height);
  Encode(pixels, width, height);
  std::vector<char> bytes;
  const std::string folder = std::string(argv[3]) + "/";
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    bytes.assign(sizes[i], 'x');
    const std::string name = folder + std::to_string(i);
    const std::string temp = name + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::close(fd) != 0 || ::rename(temp.c_str(), name.c_str()) != 0) {
      std::perror(temp.c_str());
      return 1;
    }
  }
  std::printf("%.3f\n", CpuSeconds() - start);
  return 0;
}
