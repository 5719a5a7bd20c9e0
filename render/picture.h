#pragma once
// One picture of the render tool: a ParameterSet with its ColourList goes
// through the grid pass and a renderer on a private headless screen, and
// comes back as the finished 640 x 480 image (or the reason it has none).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "render/buildup.h"
#include "services/platform/headless/headless.h"
#include "services/services.h"

namespace mv::render {

// What one picture is computed from.
struct PictureJob {
  ParameterSet params;
  ColourList colours;
  // Renderer, sweep direction and picture mode. Records carry none of them;
  // every renderer and direction gives the same finished picture.
  // The renderer is round(rend); the build-up follows it and dir.
  DrawState draw{1, 1.0f, 1};
  float recnr = 0;      // the record number the picture is known by
  std::string written;  // that number as the record writes it, when read from one
  // A fault of reading the record (a value too large for its single, error
  // 6), as the program's next fault check reports it: the record is not
  // computed. 0 when there was none.
  int readFault = 0;
  int readFaultPlace = 0;
};

struct PictureResult {
  PassResult pass = PassResult::Faulted;
  // Why a Faulted pass failed: the error number (0 when kl is below 1)
  // and, for an immediate error, the routine that raised it.
  int errorNumber = 0;
  int errorPlace = 0;
  // The ParameterSet as the pass left it (modl of the last cell).
  ParameterSet params;
  // Colour numbers row by row from the top; only for a drawable pass.
  std::unique_ptr<Framebuffer> image;
  // The cells after the cell epilogue, when asked for.
  std::optional<ValueGrid> grid;
  // Every point the renderer painted, in its order, when asked for.
  std::shared_ptr<const PaintOrder> order;
};

// Services, screen and engine of one worker. Each picture starts from the
// state the program has right after start-up: every cell 0 and the
// per-cell quantities of families 2 to 4 at 0, so a picture never depends
// on the one computed before it (they only matter for hand-edited records
// whose selectors match no formula).
class PictureMaker {
 public:
  PictureMaker();
  PictureMaker(const PictureMaker&) = delete;
  PictureMaker& operator=(const PictureMaker&) = delete;

  // What a result holds besides the picture: the cell values, and the
  // renderer's points in their order.
  enum class KeepGrid { No, Yes };
  enum class KeepOrder { No, Yes };
  PictureResult make(const PictureJob& job, KeepGrid keepGrid = KeepGrid::No, KeepOrder keepOrder = KeepOrder::No);

  // A finished picture's image, given back once it is written: the next
  // picture is made in it rather than in a new one.
  void recycle(std::unique_ptr<Framebuffer> image) { spare_ = std::move(image); }

  // The picture's record in its exact form (the values as given, b and c
  // not limited), numbered recnr (whole and within 16 bits; anything else
  // as its nearest): the line a PNG and a link carry.
  std::string recordLine(float recnr, const ParameterSet& params, const ColourList& colours);

 private:
  HeadlessPlatform platform_;
  Services svc_{platform_};
  Engine engine_{svc_.num, svc_.rng};
  std::unique_ptr<Framebuffer> spare_;

  std::unique_ptr<Framebuffer> image();
};

// A short description of an error number, for messages.
std::string errorDescription(int number);

// "overflow (Error 6 at pgm-ctr: 502)"; the place is left out when 0.
std::string errorText(int number, int place);

// Why a picture could not be made, for messages: "kl is 0", a fault, or
// "every cell value is 0".
std::string failureText(const PictureResult& result);

}  // namespace mv::render
