/*
 * Builds the two sets of screen texts, one per language, and composes the short message that
 * reports a save. Each set is a constant built on the first call of its function and handed out by
 * reference, so a shell program holds on to one set and reads its fields while it runs. The
 * language field travels with the texts, so code that has only the set can still pick words in the
 * same language. The sets hold single-byte screen text while the save message is UTF-8, so the two
 * must not be mixed on one output.
 */
#include "shell/texts/texts.h"

namespace mv {

// The initialisers must follow the order of the fields in TextSet, or the code does not compile. A
// hex escape swallows every hex digit after it, so a text where 0-9 or a-f follows \x82 must be
// split into two literals, which are joined only after the escapes are decoded.
const TextSet& dutchTexts() {
  static const TextSet texts{
      .language = Language::Dutch,
      .welcome = "                 Welkom in MORVANEL !",
      .credit = "                 (c) 2026 de MORVANEL-ontwikkelaars",
      .design = "                 Maak zelf uw tapijtdesign !",
      .promptPage1 = "                 Druk een toets ...",
      .helpTitle = "                 Spelen met plaatjes: druk op >...",
      .helpLines =
          {
              "      > SPATIE = om verder plaatjes van dezelfde familie",
              "                 als het lopende plaatje te krijgen.",
              "                 (Toggel SPATIE om weer willekeurig te gaan)",
              "  >F1,F2,F3,F4 = om een van de vier hoofdparameters",
              "                 met \x82"
              "\x82"
              "n eenheid te wijzigen",
              "                 (enkel actief na fixeren door SPATIE)",
              "      > ENTER  = om het lopende plaatje te saven naar een",
              "                 parameterbestand Morvanel.TXT",
              "      > '-'    = om een bepaald plaatje van daarvan op te roepen",
              "      > '+'    = om een slideshow daarvan op te roepen",
              "      > 'b'    = om eerste ellipsparameter te laten incrementeren",
              "      > 'c'    = om tweede ellipsparameter te laten incrementeren",
              "      > 'a'    = om b en c samen aan of uit te switchen",
              "      > 'k'    = om kleurvariaties op lopend plaatje te starten",
              "      > ANDERE = om stil te staan bij een plaatje.",
              "                 (U kan dan een PrintScreen uitvoeren...",
              "                 Druk weer een toets om door te gaan)",
              "      > ESCAPE = om te stoppen.",
          },
      .promptPage2 = "             Druk nu een toets om door te gaan, ESCAPE om te stoppen",
      .recall =
          {
              .title = "   Inlezen records van bestand Morvanel.txt",
              .count = "   > Er zijn ##### plaatjes.",
              .advice = "   > Voer groter getal in om inlezen te stoppen...",
              .prompt = "            recordnummer kiezen : ",
              .notFound = "         geen record nr #####...        ",
              .keyPrompt = "    > Druk een toets ...",
          },
  };
  // Program stores this reference, not a copy, so the set must outlive it; a static does, a plain
  // local would not.
  return texts;
}

// The help has one line fewer than in Dutch, so code that shows it must go by the size of
// helpLines. The ##### field has room for the largest int16_t record number, 32767. A field left
// out here would compile and stay empty.
const TextSet& englishTexts() {
  static const TextSet texts{
      .language = Language::English,
      .welcome = "                 Welcome in MORVANEL !",
      .credit = "                 (c) 2026 the MORVANEL developers",
      .design = "                 Make your own morvanel design !",
      .promptPage1 = "                 Press a key ...",
      .helpTitle = "                 Toy with pix: press... >",
      .helpLines =
          {
              "      > SPACE  = to proceed with same family",
              "                 as current picture",
              "                 (Toggle SPACE to return to random)",
              "  >F1,F2,F3,F4 = to modify one of four main parms by 1 unit",
              "                 (only activated after fix thru SPACE)",
              "      > ENTER  = to save parms of current pic",
              "                 to a file Morvanel.TXT",
              "      > '-'    = to import a pic from that file",
              "      > '+'    = to start a slideshow from that file",
              "      > 'b'    = to increment first elliptic parm",
              "      > 'c'    = to increment second elliptic parm",
              "      > 'a'    = to switch both b & c on/off",
              "      > 'k'    = to start color variations on current pic",
              "      > OTHER  = to halt after a pic",
              "                 (You may then proceed to a PRINTSCREEN...",
              "                 Press another key to continue)",
              "      > ESCAPE = to stop.",
          },
      .promptPage2 = "             Press now a key to proceed, ESCAPE to stop",
      .recall =
          {
              .title = "   Reading records of parm file Morvanel.txt",
              .count = "   > There are ##### pix.",
              .advice = "   > Enter greater number to stop reading...",
              .prompt = "            choose record nr : ",
              .notFound = "         no record nr #####...        ",
              .keyPrompt = "    > Press a key...",
          },
  };
  // Later calls return the same object, so programs started one after another share it at no cost.
  return texts;
}

// The number stands before the verb in Dutch and last in English, so each language joins its own
// pieces.
std::string savedRecordNote(Language language, int nr) {
  const std::string head = "MORVANEL \xe2\x80\x94 ";  // an em dash
  if (language == Language::Dutch) return head + "record " + std::to_string(nr) + " bewaard";
  // Every language other than Dutch ends up here; a new one needs its own branch above.
  return head + "saved record " + std::to_string(nr);
}

}  // namespace mv
