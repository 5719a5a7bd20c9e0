#include "programs/saver.h"

#include "services/report.h"

namespace mv {

int runSaver(Platform& platform, const TextSet& texts, const RunSettings& run, double delaySeconds) {
  Services svc(platform);
  ShellOptions options;
  options.prepareFileAtStart = false;
  options.run = run;
  Program program(svc, texts, options);
  bool fromFile = !run.parameterFile.empty();
  bool shownFromFile = false;
  return runProgram(
      svc,
      [&] {
        program.setUpScreen();
        program.seedFromClock();
        program.allocateGrid();
        // The records in turn are the slideshow's; once it runs past the last
        // record it starts from the first again. A file without a picture to
        // show gives random pictures instead.
        bool shownThisRound = false;
        if (fromFile) program.state().slideshow = 1;
        for (;;) {
          // A record holds neither renderer nor sweep direction: each one is
          // drawn with those of a fresh parameter draw, as the slideshow draws
          // records with those of the picture before.
          if (program.state().slideshow == 1) {
            program.engine().parameterDraw();
            svc.faults.faultCheck(place::DrawFaultCheck);
          }
          const bool fileRound = program.state().slideshow == 1;
          PassOutcome outcome = PassOutcome::Empty;
          try {
            outcome = program.picturePass();
          } catch (const ErrorReport& e) {
            // A damaged record (a line cut short, one longer than any record)
            // ends the round as the file's end does; a file that never gave a
            // picture is left alone from then on, like one without records.
            if (!fileRound || e.number != err::ReadPastEnd) throw;
            svc.file.closeFile();
            program.state().slideshow = 0;
            if (!shownFromFile) fromFile = false;
          }
          if (outcome == PassOutcome::Shown) {
            shownFromFile = shownFromFile || fileRound;
            shownThisRound = true;
            // No key ever comes: the wait runs its whole time.
            if (delaySeconds > 0) svc.keyboard.waitForKey(delaySeconds);
          }
          if (fromFile && program.state().slideshow == 0 && shownThisRound) {
            program.state().slideshow = 1;
            program.state().slidepos = 0;
            shownThisRound = false;
          }
        }
      },
      texts.language);
}

}  // namespace mv
