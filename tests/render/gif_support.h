/*
 * Reads a whole GIF into memory with giflib, then replays its frames in order on one screen of
 * colour indices, keeping a copy of that screen after each. The checks on palette, loop, delays
 * and frame rectangles are gathered on the same walk and returned in one plain struct. Callers
 * look at ok first, since a file that cannot be opened or read leaves the other fields at their
 * defaults.
 */
#pragma once
// Test support for the animations: a GIF decoded through giflib into the
// screen after each frame.
#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pixels/palette.h"

namespace mv::render::test {

struct DecodedGif {
  bool ok = false;
  int width = 0, height = 0;
  bool paletteOk = false;                     // the global table is the screen's 16 colours
  bool onlyPalette = true;                    // no local tables, no index above 15
  bool loops = false;                         // the loop extension is there
  std::vector<int> delays;                    // per frame, hundredths of a second
  std::vector<std::vector<uint8_t>> screens;  // the whole picture after each frame
  std::vector<int> frameArea;                 // pixels each frame stores
  // Where each frame lies and its transparent colour (-1: none).
  struct Frame {
    int left, top, width, height, transparent;
    bool operator==(const Frame&) const = default;
  };
  std::vector<Frame> frames;
  // Rows lie one after another, so on a 640-wide screen x 456, y 123 is entry 123 * 640 + 456 =
  // 79176. Nothing is range-checked.
  uint8_t at(size_t frame, int x, int y) const {
    return screens[frame][static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

inline DecodedGif decodeGif(const std::string& path) {
  DecodedGif d;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return d;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return d;
  }
  d.width = gif->SWidth;
  d.height = gif->SHeight;
  const ColorMapObject* map = gif->SColorMap;
  d.paletteOk = map != nullptr && map->ColorCount == 16;
  // The count of 16 is settled first, so the loop stays inside the table; it ends at the first
  // colour that differs.
  for (int c = 0; c < 16 && d.paletteOk; ++c) {
    const Rgb& want = Palette[static_cast<size_t>(c)];
    d.paletteOk = map->Colors[c].Red == want.r && map->Colors[c].Green == want.g && map->Colors[c].Blue == want.b;
  }
  std::vector<uint8_t> screen(static_cast<size_t>(d.width) * static_cast<size_t>(d.height), 0);
  for (int f = 0; f < gif->ImageCount; ++f) {
    const SavedImage& image = gif->SavedImages[f];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0") {
        d.loops = true;
      }
    }
    GraphicsControlBlock control{};
    // A frame without a control block leaves this struct untouched, so it counts as having no
    // transparent colour and delay 0.
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, f, &control);
    d.delays.push_back(control.DelayTime);
    const GifImageDesc& desc = image.ImageDesc;
    if (desc.ColorMap != nullptr) d.onlyPalette = false;
    d.frameArea.push_back(desc.Width * desc.Height);
    d.frames.push_back({desc.Left, desc.Top, desc.Width, desc.Height, control.TransparentColor});
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const int index =
            image.RasterBits[static_cast<size_t>(y) * static_cast<size_t>(desc.Width) + static_cast<size_t>(x)];
        if (index > 15) d.onlyPalette = false;
        // Transparent pixels keep what earlier frames painted; with -1 no index matches and every
        // pixel is painted.
        if (index == control.TransparentColor) continue;
        const int px = desc.Left + x, py = desc.Top + y;
        // A pixel beyond the screen is dropped and also clears onlyPalette, so that flag covers
        // stray rectangles too.
        if (px < 0 || py < 0 || px >= d.width || py >= d.height) {
          d.onlyPalette = false;
          continue;
        }
        screen[static_cast<size_t>(py) * static_cast<size_t>(d.width) + static_cast<size_t>(px)] =
            static_cast<uint8_t>(index);
      }
    }
    d.screens.push_back(screen);
  }
  DGifCloseFile(gif, &error);
  d.ok = true;
  return d;
}

}  // namespace mv::render::test
