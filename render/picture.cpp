#include "render/picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "paramfile/record.h"
#include "services/report.h"

namespace mv::render {

namespace {

// The finished picture straight from the cells, as any renderer leaves it:
// quarter position (k, m) is the pixel (320 + k, 239 - m) of the upper
// right quarter, mirrored about the centre lines into the other three.
void mirrorQuarter(const Engine& e, Framebuffer& image) {
  constexpr int Half = ScreenWidth / 2, HalfHeight = ScreenHeight / 2;
  std::array<uint8_t, Half> quarterRow;
  for (int m = 0; m < HalfHeight; ++m) {
    for (int k = 0; k < Half; ++k)
      quarterRow[static_cast<size_t>(k)] = static_cast<uint8_t>(e.quarterColour(k, m) & 15);
    for (const int y : {HalfHeight - 1 - m, HalfHeight + m}) {
      uint8_t* row = image.data() + static_cast<size_t>(y) * ScreenWidth;
      for (int k = 0; k < Half; ++k) {
        row[Half + k] = quarterRow[static_cast<size_t>(k)];
        row[Half - 1 - k] = quarterRow[static_cast<size_t>(k)];
      }
    }
  }
}

}  // namespace

PictureMaker::PictureMaker() {
  platform_.setSecondsPerPicture(0);
  svc_.screen.setGraphicsMode();
  svc_.screen.setWorldWindow(-319, -239, 320, 240);
}

std::unique_ptr<Framebuffer> PictureMaker::image() {
  return spare_ ? std::move(spare_) : std::make_unique<Framebuffer>();
}

PictureResult PictureMaker::make(const PictureJob& job, KeepGrid keepGrid, KeepOrder keepOrder) {
  if (job.readFault != 0) {
    PictureResult refused;
    refused.errorNumber = job.readFault;
    refused.errorPlace = job.readFaultPlace;
    refused.params = job.params;
    return refused;
  }
  Engine& e = engine_;
  e.params() = job.params;
  e.colours() = job.colours;
  e.draw() = job.draw;
  e.cell() = CellState{};
  e.grid().fill(0);
  e.resetRange();
  svc_.faults.clear();

  PictureResult result;
  result.pass = e.gridPass();
  result.params = e.params();
  if (result.pass == PassResult::Faulted) {
    const ErrorReport& immediate = e.passError();
    result.errorNumber = immediate.number != 0 ? immediate.number : svc_.faults.pending();
    result.errorPlace = immediate.number != 0 ? immediate.place : 0;
    svc_.faults.clear();
    e.resetRange();
    return result;
  }
  e.resetRange();
  if (keepGrid == KeepGrid::Yes) result.grid = e.grid();
  if (result.pass != PassResult::Drawable) return result;

  // Any of the six renderers in either direction gives the same finished
  // picture, so only a build-up needs one (a record names none: the first);
  // the picture alone is mirrored from the cells directly.
  if (keepOrder == KeepOrder::Yes) {
    const int n = e.rendererNumber() != 0 ? e.rendererNumber() : 1;
    auto order = std::make_shared<PaintOrder>();
    order->reserve(PointsPerPicture + PointsPerPicture / 4);
    PaintRecorder recorder{*order};
    e.renderInto(n, recorder);
    result.image = image();
    result.image->fill(0);
    paint(*result.image, *order, 0, order->size());
    result.order = std::move(order);
    return result;
  }
  result.image = image();  // every pixel is set
  mirrorQuarter(e, *result.image);
  return result;
}

std::string PictureMaker::recordLine(float recnr, const ParameterSet& params, const ColourList& colours) {
  const float nearest = std::isfinite(recnr) ? std::clamp(std::nearbyint(recnr), -32768.0f, 32767.0f) : 0.0f;
  return formatExactRecord(svc_.format, static_cast<int16_t>(nearest), params, colours);
}

std::string errorDescription(int number) {
  switch (number) {
    case err::BadArgument: return "invalid argument";
    case err::Overflow: return "overflow";
    case err::OutOfMemory: return "out of memory";
    case err::BadIndex: return "index out of range";
    case err::DivisionByZero: return "division by zero";
    case err::FileNotOpen: return "file not open";
    case err::FileNotFound: return "file not found";
    case err::BadFileMode: return "bad file mode";
    case err::FileAlreadyOpen: return "file already open";
    case err::DiskFull: return "disk full";
    case err::ReadPastEnd: return "it ends too early";
    case err::BadFileName: return "bad file name";
    case err::WriteProtected: return "write protected";
    case err::DriveNotReady: return "drive not ready";
    case err::MediaError: return "media error";
    case err::AccessDenied: return "access denied";
    case err::PathNotFound: return "path not found";
    default: return "error " + std::to_string(number);
  }
}

std::string errorText(int number, int place) {
  return errorDescription(number) + " (" + errorReportText(ErrorReport{number, place}) + ")";
}

std::string failureText(const PictureResult& result) {
  switch (result.pass) {
    case PassResult::Drawable: return "";
    case PassResult::Empty: return "every cell value is 0, so there is no picture";
    case PassResult::Faulted: break;
  }
  if (result.errorNumber == 0) return "kl is " + std::to_string(result.params.kl) + ", below 1";
  return errorText(result.errorNumber, result.errorPlace);
}

}  // namespace mv::render
