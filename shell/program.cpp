#include "shell/program.h"

#include <string>
#include <string_view>
#include <utility>

#include "pixels/palette.h"
#include "services/errors.h"
#include "services/keys.h"
#include "services/tunes.h"

namespace mv {

namespace {

// x mod w + 1, the remainder with the sign of x as 16-bit division gives it.
int16_t stepped(int16_t x, int16_t w) { return static_cast<int16_t>(x % w + 1); }

// The character keys of the commands.
const std::string Minus = "-";
const std::string Plus = "+";
const std::string LetterA = "a";
const std::string LetterB = "b";
const std::string LetterC = "c";
const std::string LetterK = "k";

constexpr float GrowthFactor = 1.05f;
constexpr float GrowthStart = 0.05f;

}  // namespace

Program::Program(Services& services, const TextSet& textSet, ShellOptions shellOptions)
    : svc_(services), texts_(textSet), options_(std::move(shellOptions)), file_(services) {
  if (!options_.run.parameterFile.empty()) file_.path = options_.run.parameterFile;
}

Engine& Program::engine() {
  if (!engine_) allocateGrid();
  return *engine_;
}

void Program::main() {
  setUpScreen();
  seedFromClock();
  allocateGrid();
  if (options_.prepareFileAtStart) state_.nr = prepareParameterFile();
  showHelp();
  pictureCycle();
}

void Program::setUpScreen() {
  svc_.screen.setGraphicsMode();
  svc_.screen.setWorldWindow(-319, -239, 320, 240);
}

void Program::seedFromClock() { svc_.rng.seedRandom(options_.run.seed ? *options_.run.seed : svc_.timeOfDay()); }

// Once per run; only new extents make a new grid.
void Program::allocateGrid() {
  const Extents& e = options_.extents;
  if (engine_ && engine_->extents().hPix == e.hPix && engine_->extents().vPix == e.vPix) return;
  engine_ = std::make_unique<Engine>(svc_.num, svc_.rng, e);
}

void Program::pictureCycle() {
  for (;;) picturePass();
}

PassOutcome Program::picturePass() {
  Engine& e = engine();
  // The window's events on every pass, drawn or not: closing the window or
  // the break combination ends the program even while passes are dropped.
  svc_.keyboard.takeEvents();
  if (!state_.key.empty()) writeTopLine();
  state_.key.clear();

  // The slideshow goes before the recall dialog: with both flags set only
  // the slideshow runs.
  bool fromFile = false;
  if (state_.slideshow == 1) {
    e.draw().pictureMode = 1;
    slideshowStep();
    fromFile = true;
  } else if (state_.recall == 1) {
    e.draw().pictureMode = 1;
    recallPicture();
    fromFile = true;
  } else {
    adjustOrDraw();
  }
  state_.changed = 0;

  PassResult result = e.gridPass();
  if (result == PassResult::Faulted) {
    // A pass that cannot be computed is dropped like an empty one; the
    // program goes on with the next pass. A record from the file that
    // cannot be computed is announced by the low tune.
    svc_.faults.clear();
    e.resetRange();
    if (fromFile) {
      svc_.sound.playTune(tunes::Low);
      dropSteeringFromRecord();
    }
    return PassOutcome::Faulted;
  }
  if (int{e.hi()} - int{e.lo()} < 1) {
    if (fromFile) dropSteeringFromRecord();
    return PassOutcome::Empty;
  }
  e.resetRange();

  svc_.faults.faultCheck(place::RenderFaultCheck);
  svc_.screen.showsPicture(pictureRecordLine(fromFile));
  e.renderInto(e.rendererNumber(), svc_.screen);

  handleKey();
  if (options_.waitAfterKeySeconds > 0) svc_.keyboard.waitForKey(options_.waitAfterKeySeconds);
  return PassOutcome::Shown;
}

// A record from the file gave no picture. When the next pass works from
// that same record (the slideshow and the recall dialog are over), growth,
// colour variation and family mode would adjust or keep it on every pass,
// each pass would be dropped again without a key poll, and the program
// would never take a key again. Those flags go off, each with its "off"
// tune so the user hears why, and the next pass draws fresh parameters.
void Program::dropSteeringFromRecord() {
  if (state_.slideshow == 1 || state_.recall == 1) return;  // the next pass reads the file again
  if (state_.growb == 1 || state_.growc == 1 || state_.recolour == 1) {
    state_.growb = state_.growc = state_.recolour = 0;
    svc_.sound.playTune(tunes::SteeringOff);
  }
  if (state_.family == 1) {
    state_.family = 0;
    DrawState& d = engine().draw();
    d.keepFig = d.keepFig2 = d.keepFr = d.keepImdl = 0;
    svc_.sound.playTune(tunes::Low);
  }
}

void Program::writeTopLine() {
  const ParameterSet& p = engine().params();
  svc_.screen.setCursor(1, 1);
  svc_.format.setPicture(pictures::TopLine);
  for (int16_t v : {p.fig, p.fig2, p.fr, p.imdl}) svc_.screen.writeText(svc_.format.formatNumber(v));
  svc_.screen.endLine();
}

// The steering adjustments, or else a fresh parameter draw with its
// colour list.
void Program::adjustOrDraw() {
  Engine& e = engine();
  ParameterSet& p = e.params();
  Numeric& num = svc_.num;
  if (state_.growb == 1) {
    p.b = num.toSingle(num.min(Real(GrowthFactor) * Real(p.b), 1));
    state_.changed = 1;
  }
  if (state_.growc == 1) {
    p.c = num.toSingle(num.min(Real(GrowthFactor) * Real(p.c), 1));
    state_.changed = 1;
  }
  if (state_.recolour == 1) {
    e.colourVariation();
    state_.changed = 1;
  }
  // Only the cap of the growth steps gives exactly 1; the capped value is
  // never drawn.
  if (Real(p.b) * state_.changed == 1) {
    svc_.sound.playTune(tunes::SteeringOff);
    p.b = GrowthStart;
  }
  if (Real(p.c) * state_.changed == 1) {
    svc_.sound.playTune(tunes::Low);
    p.c = GrowthStart;
  }
  // A fault of the draw ends the program here; the colour list drawn
  // after it is never seen.
  if (state_.changed == 0) {
    e.drawParameterSet();
    svc_.faults.faultCheck(place::DrawFaultCheck);
  }
}

void Program::handleKey() {
  state_.key = svc_.keyboard.pollKey();
  if (state_.key.empty()) return;
  using Command = void (Program::*)();
  static const std::pair<const std::string&, Command> commands[] = {
      {keys::Space, &Program::familyKey},     {keys::F1, &Program::mainParameterKey},
      {keys::F2, &Program::mainParameterKey}, {keys::F3, &Program::mainParameterKey},
      {keys::F4, &Program::mainParameterKey}, {keys::Esc, &Program::escKey},
      {keys::Enter, &Program::savePicture},   {Minus, &Program::recallKey},
      {Plus, &Program::slideshowKey},         {LetterA, &Program::bothGrowthsKey},
      {LetterB, &Program::growthKey},         {LetterC, &Program::growthKey},
      {LetterK, &Program::recolourKey},
  };
  for (const auto& [key, command] : commands) {
    if (state_.key == key) {
      (this->*command)();
      return;
    }
  }
  pauseKey();
}

// SPACE: family mode on (with a save where the options ask for one) or off.
void Program::familyKey() {
  state_.family = toggled(state_.family);
  DrawState& d = engine().draw();
  d.keepFig = d.keepFig2 = d.keepFr = d.keepImdl = state_.family;
  if (state_.family == 1) {
    if (options_.spaceSaves) savePicture();
    svc_.sound.playTune(tunes::ModeOn);
    svc_.keyboard.waitForKey(1);
  } else {
    svc_.sound.playTune(tunes::Low);
    state_.key.clear();
  }
}

// F1 to F4: a step of one main parameter, in family mode only.
void Program::mainParameterKey() {
  if (state_.family == 1) {
    stepMainParameter(state_.key);
    svc_.sound.playTune(tunes::Step);
  } else {
    svc_.sound.playTune(tunes::Low);
    state_.key.clear();
  }
}

void Program::escKey() {
  if (options_.beepOnEsc) svc_.sound.beep();
  throw ProgramExit{};
}

void Program::recallKey() { state_.recall = toggled(state_.recall); }

void Program::slideshowKey() {
  state_.slideshow = toggled(state_.slideshow);
  if (state_.slideshow == 1) {
    state_.slidepos = 0;
    svc_.sound.playTune(tunes::ModeOn);
  } else {
    svc_.sound.playTune(tunes::SlideshowOff);
  }
}

// 'a': both growths on when neither is, else both off.
void Program::bothGrowthsKey() {
  const bool on = state_.growb == 0 && state_.growc == 0;
  state_.growb = state_.growc = on ? 1 : 0;
  state_.recolour = 0;
  svc_.sound.playTune(on ? tunes::SteeringOn : tunes::SteeringOff);
}

// 'b' or 'c': that growth on or off; on switches colour variation off.
void Program::growthKey() {
  int16_t& flag = state_.key == LetterB ? state_.growb : state_.growc;
  flag = toggled(flag);
  if (flag == 1) state_.recolour = 0;
  svc_.sound.playTune(flag == 1 ? tunes::SteeringOn : tunes::SteeringOff);
}

// 'k': colour variation on (both growths off) or off.
void Program::recolourKey() {
  state_.recolour = toggled(state_.recolour);
  if (state_.recolour == 1) state_.growb = state_.growc = 0;
  svc_.sound.playTune(state_.recolour == 1 ? tunes::SteeringOn : tunes::SteeringOff);
}

// Any other key pauses: the next key that goes down ends it; the oldest
// waiting key is dropped, whatever it is.
void Program::pauseKey() {
  svc_.sound.beep();
  svc_.keyboard.waitForKey(0);
  svc_.keyboard.pollKey();
  state_.key.clear();
}

// F1 to F4 in family mode: one unit up, back to 1 after the wrap limit.
void Program::stepMainParameter(const std::string& key) {
  Engine& e = engine();
  ParameterSet& p = e.params();
  if (key == keys::F1) {
    p.fig = stepped(p.fig, FamilyCount);
    e.draw().keepFig = 1;
  } else if (key == keys::F2) {
    // A fig outside 1..4 (a record edited by hand) has no wrap limit:
    // fig2 stays as it is.
    if (const int16_t w = fig2Variants(p.fig); w != 0) p.fig2 = stepped(p.fig2, w);
    e.draw().keepFig2 = 1;
  } else if (key == keys::F3) {
    // Only the families with geometries (2 and 3) step fr.
    if (const int16_t w = frVariants(p.fig); w != 0) p.fr = stepped(p.fr, w);
    e.draw().keepFr = 1;
  } else {
    p.imdl = stepped(p.imdl, 8);
    e.draw().keepImdl = 1;
  }
}

std::string Program::pictureRecordLine(bool fromFile) {
  // The values the pass used, exactly (b and c not limited as a save
  // limits them), so the line gives this very picture again. A record from
  // the file keeps its number; a new picture gets the one a save would
  // give it.
  const int16_t nr = fromFile ? static_cast<int16_t>(file_.recnr) : static_cast<int16_t>(state_.nr + 1);
  return formatExactRecord(svc_.format, nr, engine().params(), engine().colours());
}

void Program::savePicture() {
  svc_.platform.beforeSave();
  if (options_.run.numberFromFileAtSave) {
    // The last record as the file holds it now; the picture and the
    // record read last (for the recall dialog's number) stay as they are.
    ParameterSet last{};
    ColourList lastColours{};
    const float recalled = file_.recnr;
    state_.nr = file_.prepareParameterFile(last, lastColours);
    file_.recnr = recalled;
  }
  // A 16-bit counter: past 32767 it wraps to -32768, without an error.
  state_.nr = static_cast<int16_t>(state_.nr + 1);
  ParameterSet& p = engine().params();
  p = savedParameters(p);
  appendRecord();
  svc_.platform.recordSaved(state_.nr, savedRecordNote(texts_.language, state_.nr));
}

void Program::showHelp() {
  Screen& screen = svc_.screen;
  Keyboard& keyboard = svc_.keyboard;

  // Page 1: welcome.
  screen.setCursor(10);
  screen.setTextColour(colour::LightCyan);
  screen.writeLine(texts_.welcome);
  screen.endLine();
  screen.setTextColour(colour::Yellow);
  screen.writeLine(texts_.credit);
  screen.endLine();
  screen.setTextColour(colour::Green);
  screen.writeLine(texts_.design);
  screen.setCursor(24);
  screen.setTextColour(colour::LightRed);
  screen.writeLine(texts_.promptPage1);
  svc_.sound.beep();
  keyboard.waitForKey(0);
  keyboard.pollKey();
  state_.key.clear();

  // Page 2: the keys.
  screen.clearScreen();
  screen.endLine();
  screen.setTextColour(colour::LightCyan);
  screen.writeLine(texts_.helpTitle);
  screen.endLine();
  screen.setTextColour(colour::Cyan);
  for (const std::string& line : texts_.helpLines) screen.writeLine(line);
  screen.setCursor(24);
  screen.setTextColour(colour::LightRed);
  screen.writeLine(texts_.promptPage2);
  screen.setCursor(26, 14);
  svc_.sound.beep();
  keyboard.waitForKey(0);
  state_.key = keyboard.pollKey();
  if (state_.key == keys::Esc) throw ProgramExit{};
  if (options_.afterHelp) options_.afterHelp();
  state_.key.clear();
  // The text colour stays light red: the colour of the first top line.
  screen.clearScreen();
}

int16_t Program::prepareParameterFile() {
  Engine& e = engine();
  return file_.prepareParameterFile(e.params(), e.colours());
}

void Program::appendRecord() {
  Engine& e = engine();
  file_.appendRecord(state_.nr, e.params(), e.colours());
}

void Program::recallPicture() {
  svc_.screen.showsPicture({});  // the dialog's texts go over the picture
  Engine& e = engine();
  if (!recallDialog(svc_, texts_.recall, file_, state_.nr, e.params(), e.colours(), options_.recall)) state_.recall = 0;
  state_.key.clear();
}

void Program::slideshowStep() {
  state_.slidepos = static_cast<int16_t>(state_.slidepos + 1);  // wraps like nr
  Engine& e = engine();
  if (!slideshowLookup(svc_, file_, state_.slidepos, e.params(), e.colours())) state_.slideshow = 0;
}

}  // namespace mv
