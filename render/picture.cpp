#include "render/picture.h"

#include <algorithm>
#include <cmath>

#include "paramfile/record.h"
#include "services/report.h"

namespace mv::render {

PictureMaker::PictureMaker() {
  platform_.setSecondsPerPicture(0);
  svc_.screen.setGraphicsMode();
  svc_.screen.setWorldWindow(-319, -239, 320, 240);
}

PictureResult PictureMaker::make(const PictureJob& job, bool keepGrid, bool keepOrder) {
  Engine& e = engine_;
  e.params = job.params;
  e.colours = job.colours;
  e.draw = job.draw;
  e.cell = CellState{};
  e.grid.fill(0);
  e.resetRange();
  svc_.faults.clear();

  PictureResult result;
  result.pass = e.gridPass();
  result.params = e.params;
  if (result.pass == PassResult::Faulted) {
    const ErrorReport& immediate = e.passError();
    result.errorNumber = immediate.number != 0 ? immediate.number : svc_.faults.pending();
    result.errorPlace = immediate.number != 0 ? immediate.place : 0;
    svc_.faults.clear();
    e.resetRange();
    return result;
  }
  e.resetRange();
  if (keepGrid) result.grid = e.grid;
  if (result.pass != PassResult::Drawable) return result;

  // Any of the six renderers in either direction gives the same finished
  // picture; a record names none, so it gets the first.
  const int n = e.rendererNumber() != 0 ? e.rendererNumber() : 1;
  if (keepOrder) {
    auto order = std::make_shared<PaintOrder>();
    order->reserve(PointsPerPicture + PointsPerPicture / 4);
    PaintRecorder recorder{*order};
    e.renderInto(n, recorder);
    result.image = std::make_unique<Framebuffer>();
    result.image->fill(0);
    paint(*result.image, *order, 0, order->size());
    result.order = std::move(order);
    return result;
  }
  svc_.screen.clearScreen();
  e.renderInto(n, svc_.screen);
  svc_.screen.flushPoints();
  result.image = std::make_unique<Framebuffer>(svc_.screen.framebuffer());
  return result;
}

std::string PictureMaker::recordLine(float recnr, const ParameterSet& params, const ColourList& colours) {
  const float nearest = std::isfinite(recnr) ? std::clamp(std::nearbyint(recnr), -32768.0f, 32767.0f) : 0.0f;
  return formatRecord(svc_.format, static_cast<int16_t>(nearest), savedParameters(params), colours);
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
