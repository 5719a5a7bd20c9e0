#include "paramfile/recall.h"

#include <cmath>
#include <string_view>

#include "pixels/palette.h"
#include "services/tunes.h"

namespace mv {

namespace {

// The three screen lines of a found record; modl and kl come on the first
// line, ro, bet, irev and isw on the second.
void writeRecord(Services& svc, float recnr, const ParameterSet& p, const ColourList& colours) {
  Screen& screen = svc.screen;
  NumberFormat& format = svc.format;
  format.setPicture(pictures::RecalledFirst);
  for (Real v : {Real(recnr), Real(p.fig), Real(p.fig2), Real(p.fr), Real(p.imdl), Real(p.b), Real(p.c), Real(p.modl),
                 Real(p.kl)}) {
    screen.writeText(format.formatNumber(v));
  }
  screen.endLine();
  format.setPicture(pictures::RecalledSecond);
  for (Real v : {Real(p.ro), Real(p.bet), Real(p.irev), Real(p.isw)}) {
    screen.writeText(format.formatNumber(v));
  }
  screen.endLine();
  format.setPicture(pictures::RecalledColour);
  for (int k = 0; k <= p.kl; ++k) screen.writeText(format.formatNumber(colourAt(colours, k)));
  screen.endLine();
}

// A typed number that fits a 16-bit field, rounded halves to even.
bool fitsInt16(Real v, int16_t& out) {
  if (!(v >= -32768.5L && v < 32767.5L)) return false;
  out = static_cast<int16_t>(std::nearbyint(v));
  return true;
}

// The typed number as the not-found line shows it; beyond 18 digits the
// picture cannot hold it, so it is shown at that bound.
Real shownNumber(Real v) {
  constexpr Real bound = 999999999999999999.0L;
  if (std::isnan(v)) return 0;
  if (v > bound) return bound;
  if (v < -bound) return -bound;
  return v;
}

}  // namespace

bool recallDialog(Services& svc, const RecallTexts& texts, ParameterFile& file, int16_t nr, ParameterSet& p,
                  ColourList& colours, const RecallOptions& options) {
  Screen& screen = svc.screen;
  Keyboard& keyboard = svc.keyboard;

  // The picture of the previous pass stays until a key goes down.
  svc.sound.beep();
  keyboard.waitForKey(0);
  keyboard.pollKey();
  screen.clearScreen();

  screen.setCursor(7);
  screen.setTextColour(colour::LightCyan);
  screen.writeLine(texts.title);
  screen.endLine();

  screen.setTextColour(colour::Cyan);
  svc.format.setPicture(texts.count);
  screen.writeLine(svc.format.formatNumber(nr));
  screen.writeLine(texts.advice);
  screen.endLine();

  screen.setTextColour(colour::LightRed);
  Real typed = keyboard.readNumberLine(texts.prompt);
  int16_t pick = 0;
  bool wanted = fitsInt16(typed, pick);

  screen.setTextColour(colour::LightGrey);
  file.openForReading();
  screen.endLine();
  screen.writeLine(file.header[0]);
  screen.writeLine(file.header[1]);

  bool found = false;
  while (!file.atEnd()) {
    file.readRecord(p, colours);
    if (wanted && Real(file.recnr) == Real(pick)) {
      writeRecord(svc, file.recnr, p, colours);
      screen.listsRecord(formatExactRecord(svc.format, pick, p, colours));
      found = true;
      break;
    }
  }
  if (!found) {
    svc.format.setPicture(options.notFoundPicture.empty() ? texts.notFound : options.notFoundPicture);
    screen.writeLine(svc.format.formatNumber(wanted ? Real(pick) : shownNumber(typed)));
    svc.sound.playTune(tunes::Low);
  }

  if (options.shortEnding) {
    keyboard.waitForKey(1);
    file.close();
    return found;
  }

  screen.endLine();
  screen.endLine();
  screen.endLine();
  screen.setTextColour(colour::Cyan);
  screen.writeLine(texts.keyPrompt);
  screen.setTextColour(colour::BrightWhite);

  keyboard.waitForKey(0);
  keyboard.pollKey();
  screen.clearScreen();
  file.close();
  return found;
}

bool slideshowLookup(Services& svc, ParameterFile& file, int16_t slidepos, ParameterSet& p, ColourList& colours) {
  svc.screen.setCursor(1, 1);
  svc.screen.writeNumber(slidepos);
  svc.screen.endLine();

  file.openForReading();
  while (!file.atEnd()) {
    file.readRecord(p, colours);
    if (Real(file.recnr) == Real(slidepos)) {
      file.close();
      return true;
    }
  }
  svc.sound.playTune(tunes::SlideshowOff);
  file.close();
  return false;
}

}  // namespace mv
