#pragma once
// Drawing saved pictures again: the recall dialog, which asks for a record
// number and lists that record, and the lookup of one slideshow step.
#include <cstdint>
#include <string>

#include "engine/state.h"
#include "paramfile/recall_texts.h"
#include "paramfile/record.h"
#include "services/services.h"

namespace mv {

namespace place {
inline constexpr int RecallDialog = 710;
inline constexpr int SlideshowLookup = 711;
}  // namespace place

// The screen layout of a recalled record.
namespace pictures {
// recnr, fig, fig2, fr, imdl, b, c, modl, kl ...
inline constexpr const char* RecalledFirst = "### ### ### ### ### .##### .##### #####    ##   ";
// ... then ro, bet, irev, isw ...
inline constexpr const char* RecalledSecond = "##.#### #.##### ## ##  ";
// ... then one field per colour entry, all on one line.
inline constexpr const char* RecalledColour = "## ";
}  // namespace pictures

struct RecallOptions {
  // Ends with a one-second wait after the record or the not-found line:
  // no key prompt, no key taken, the screen is not cleared.
  bool shortEnding = false;
  // Picture of the not-found line; empty: the one of the texts.
  std::string notFoundPicture;
};

// The recall dialog. Shows the number of saved pictures (nr), asks for a
// record number and reads the file up to the first record that carries it;
// the record read last stays in p and colours. Returns false when no record
// carries the number, which is always so for a number beyond the 16-bit range.
bool recallDialog(Services& svc, const RecallTexts& texts, ParameterFile& file, int16_t nr, ParameterSet& p,
                  ColourList& colours, const RecallOptions& options = {});

// One slideshow step after its number was advanced: writes slidepos at the
// top left and reads the file up to the first record that carries it.
// Returns false, after the closing tune, when no record carries it.
bool slideshowLookup(Services& svc, ParameterFile& file, int16_t slidepos, ParameterSet& p, ColourList& colours);

}  // namespace mv
