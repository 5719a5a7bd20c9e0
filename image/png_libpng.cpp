// The PNG codec over libpng (the desktop builds).
#include <png.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "image/png_codec.h"
#include "image/png_writer.h"
#include "pixels/palette.h"

namespace mv::png {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

// libpng's and zlib's blocks (the deflate window and tables, the row
// buffers: some 270 kB in a dozen blocks) kept by each thread for its next
// picture, which asks for the same sizes again, instead of being freed and
// allocated anew for every picture. A block serves a request up to 1 kB
// smaller than itself (the text chunk's length varies with the record);
// when the cache is full, the block used longest ago makes room.
class BlockCache {
 public:
  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache() {
    for (const Entry& e : kept_) std::free(e.block);
  }
  // A kept block of at least `size` bytes, or null; its size in `capacity`.
  void* take(size_t size, size_t& capacity) {
    for (Entry& e : kept_) {
      if (e.block != nullptr && e.capacity >= size && e.capacity - size <= Slack) {
        capacity = e.capacity;
        return std::exchange(e.block, nullptr);
      }
    }
    return nullptr;
  }
  void keep(void* block, size_t capacity) {
    if (capacity > LargestKept) {
      std::free(block);
      return;
    }
    Entry* room = &kept_[0];
    for (Entry& e : kept_) {
      if (e.block == nullptr) {
        room = &e;
        break;
      }
      if (e.used < room->used) room = &e;
    }
    std::free(room->block);
    *room = {block, capacity, ++clock_};
  }

 private:
  static constexpr size_t LargestKept = 1 << 20;
  static constexpr size_t Slack = 1024;
  struct Entry {
    void* block = nullptr;
    size_t capacity = 0;
    unsigned long used = 0;  // when it was last given back
  };
  std::array<Entry, 24> kept_{};
  unsigned long clock_ = 0;
};

thread_local BlockCache blocks;

// Each block starts with its size, ahead of the part libpng uses.
constexpr size_t SizeRoom = alignof(std::max_align_t);

png_voidp cachedMalloc(png_structp, png_alloc_size_t size) {
  size_t capacity = 0;
  void* block = blocks.take(size, capacity);
  if (block == nullptr) {
    capacity = size;
    block = std::malloc(size + SizeRoom);
    if (block == nullptr) return nullptr;
  }
  *static_cast<size_t*>(block) = capacity;
  return static_cast<unsigned char*>(block) + SizeRoom;
}

void cachedFree(png_structp, png_voidp data) {
  if (data == nullptr) return;
  void* block = static_cast<unsigned char*>(data) - SizeRoom;
  blocks.keep(block, *static_cast<size_t*>(block));
}

// Errors come back as results; libpng's own messages would only repeat them.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quietWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; nothing with a destructor may live
// between setjmp and the calls that can fail, so the rows and the text are
// prepared by the caller.
bool encode(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed, int width, int height, png_text* text) {
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning, nullptr,
                                              cachedMalloc, cachedFree);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const size_t stride = (static_cast<size_t>(width) + 1) / 2;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  // Deflate level 2, measured on 150 seeded pictures: 2.7 ms a picture
  // against 10 ms at zlib's default level 6 (level 1: 2.2 ms, level 3:
  // 4.7 ms), for files 15 % larger (58 KB against 50 KB; level 1: 20 %).
  // The pixels are the same at every level.
  png_set_compression_level(png, 2);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = Palette[static_cast<size_t>(i)].r;
    palette[i].green = Palette[static_cast<size_t>(i)].g;
    palette[i].blue = Palette[static_cast<size_t>(i)].b;
  }
  png_set_PLTE(png, info, palette, 16);
  if (text != nullptr) png_set_text(png, info, text, 1);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(packed.data() + static_cast<size_t>(y) * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encodeWithLibpng(std::vector<uint8_t>& out, const std::vector<uint8_t>& packed, int width, int height,
                      std::string_view record) {
  std::string keyword = PngRecordKeyword;
  std::string value(record);
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = keyword.data();
  text.text = value.data();
  text.text_length = value.size();
  return encode(out, packed, width, height, record.empty() ? nullptr : &text);
}

}  // namespace mv::png
