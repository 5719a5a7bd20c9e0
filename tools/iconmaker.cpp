// The icon maker: the centre square of a picture, area-averaged down to an
// icon of the given size, as an RGB PNG.
//
//   morvanel-iconmaker PICTURE.png SIZE ICON.png
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: morvanel-iconmaker PICTURE.png SIZE ICON.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (size < 1 || size > 480 || png_image_begin_read_from_file(&in, argv[1]) == 0) {
    std::fprintf(stderr, "morvanel-iconmaker: cannot read %s\n", argv[1]);
    return 1;
  }
  in.format = PNG_FORMAT_RGB;
  std::vector<png_byte> picture(PNG_IMAGE_SIZE(in));
  if (png_image_finish_read(&in, nullptr, picture.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "morvanel-iconmaker: cannot decode %s\n", argv[1]);
    return 1;
  }
  const int w = static_cast<int>(in.width), h = static_cast<int>(in.height);
  const int side = w < h ? w : h;
  const int left = (w - side) / 2, top = (h - side) / 2;

  // Each icon pixel is the mean of the picture pixels whose centres fall
  // into it, so every colour of the carpet keeps its share.
  std::vector<double> sum(static_cast<size_t>(size) * static_cast<size_t>(size) * 3, 0.0);
  std::vector<int> count(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
  for (int y = 0; y < side; ++y) {
    const int iy = static_cast<int>((static_cast<long long>(y) * size) / side);
    for (int x = 0; x < side; ++x) {
      const int ix = static_cast<int>((static_cast<long long>(x) * size) / side);
      const size_t at = static_cast<size_t>(iy) * static_cast<size_t>(size) + static_cast<size_t>(ix);
      const png_byte* p =
          &picture[(static_cast<size_t>(top + y) * static_cast<size_t>(w) + static_cast<size_t>(left + x)) * 3];
      for (size_t c = 0; c < 3; ++c) sum[at * 3 + c] += p[c];
      ++count[at];
    }
  }
  std::vector<png_byte> icon(sum.size());
  for (size_t k = 0; k < icon.size(); ++k) {
    icon[k] = static_cast<png_byte>(sum[k] / count[k / 3] + 0.5);
  }

  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(size);
  out.height = static_cast<png_uint_32>(size);
  out.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&out, argv[3], 0, icon.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "morvanel-iconmaker: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
