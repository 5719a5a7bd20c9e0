// Errors in words. Each text exists in both languages side by side, so a
// new error number or reason is added to both at once.
#include "services/words.h"

#include <cerrno>
#include <cstring>

namespace mv {

namespace {

// Both members point at string literals, which last as long as the program, so the tables can be
// constexpr and nothing here has to be freed.
struct Words {
  const char* dutch;
  const char* english;
};

// Taken by const reference so that callers can pass a braced pair on the spot: the pair is gone
// after the call, but the literal it points at remains. Anything other than Dutch gives English.
const char* pick(const Words& w, Language language) { return language == Language::Dutch ? w.dutch : w.english; }

struct Meaning {
  int number;
  Words words;
};

// Searched from the top by errorMeaning, so the first row with a number wins. A number without a
// row is no failure: it comes out as the bare "error N".
constexpr Meaning Meanings[] = {
    {err::BadArgument, {"een waarde buiten wat een dienst aanneemt", "a value outside what a service accepts"}},
    {err::Overflow,
     {"rekenkundige overloop, of een getal dat niet in 16 bits past",
      "arithmetic overflow, or a number that does not fit in 16 bits"}},
    {err::OutOfMemory, {"het geheugen is op", "memory exhausted"}},
    {err::BadIndex, {"een index buiten het rooster van waarden", "an index outside the grid of values"}},
    {err::DivisionByZero, {"deling door nul", "division by zero"}},
    {err::FileNotOpen, {"een bestandsbewerking zonder open bestand", "a file operation while no file is open"}},
    {err::FileNotFound, {"het bestand bestaat niet", "the file does not exist"}},
    {err::BadFileMode,
     {"lezen uit een bestand dat open is om te schrijven, of andersom",
      "reading a file open for writing, or the other way round"}},
    {err::FileAlreadyOpen, {"een bestand openen terwijl er al een open is", "opening a file while one is open"}},
    {err::DiskFull, {"de schijf is vol", "the disk is full"}},
    {err::ReadPastEnd, {"het bestand houdt op voordat alles gelezen is", "the file ends before everything is read"}},
    {err::BadFileName, {"een bestandsnaam die het bestandssysteem weigert", "a file name the file system rejects"}},
    {err::WriteProtected,
     {"de schijf of het bestand is beveiligd tegen schrijven", "the disk or file is write-protected"}},
    {err::DriveNotReady, {"het station is niet gereed", "the drive is not ready"}},
    {err::MediaError, {"een fout van het opslagmedium", "a media error of the disk"}},
    {err::AccessDenied, {"toegang tot het bestand geweigerd", "access to the file refused"}},
    {err::PathNotFound, {"het pad bestaat niet", "the path does not exist"}},
};

struct Reason {
  int systemError;
  Words words;
};

// Keyed by errno, except for the last two rows: those reasons are set by TextFile itself. They
// need their rows here, since the strerror fallback in systemReason has no words for them, and
// their values must differ from those above, or the earlier row would answer.
constexpr Reason Reasons[] = {
    {EACCES, {"geen toestemming", "permission denied"}},
    {EPERM, {"bewerking niet toegestaan", "operation not permitted"}},
    {EROFS, {"alleen-lezen bestandssysteem", "read-only file system"}},
    {ENOSPC, {"geen ruimte meer op het apparaat", "no space left on the device"}},
    {EDQUOT, {"schijfquotum overschreden", "disk quota exceeded"}},
    {EFBIG, {"bestand te groot", "file too large"}},
    {EISDIR, {"is een map", "is a directory"}},
    {ENOENT, {"bestand of map bestaat niet", "no such file or directory"}},
    {ENOTDIR, {"een deel van het pad is geen map", "a part of the path is not a directory"}},
    {ELOOP, {"te veel symbolische koppelingen", "too many symbolic links"}},
    {ENAMETOOLONG, {"bestandsnaam te lang", "file name too long"}},
    {EINVAL, {"ongeldige waarde", "invalid argument"}},
    {EIO, {"invoer-/uitvoerfout", "input/output error"}},
    {EBUSY, {"apparaat of bron bezet", "device or resource busy"}},
    {ENXIO, {"apparaat of adres bestaat niet", "no such device or address"}},
    {ENODEV, {"apparaat bestaat niet", "no such device"}},
    {ENOMEM, {"onvoldoende geheugen", "out of memory"}},
    {ETXTBSY, {"bestand is in gebruik", "text file busy"}},
    {EMFILE, {"te veel geopende bestanden", "too many open files"}},
    {ENFILE, {"te veel geopende bestanden in het systeem", "too many open files in the system"}},
    {NotARegularFile, {"geen gewoon bestand", "not a regular file"}},
    {LineTooLong, {"een regel langer dan een record kan zijn", "a line longer than any record can be"}},
};

// The parenthesis after the reason: what could not be done.
std::string whatFailed(ErrorCause::Action action, Language language) {
  using A = ErrorCause::Action;
  // No default branch, so a compiler that checks switches can point out an action added later. The
  // actions that only break give the empty text, which errorWords takes as "no parenthesis".
  switch (action) {
    case A::OpenAppend:
      return pick({"het parameterbestand kan niet worden geopend om toe te voegen",
                   "the parameter file cannot be opened for appending"},
                  language);
    case A::OpenInput:
      return pick({"het parameterbestand kan niet worden geopend om te lezen",
                   "the parameter file cannot be opened for reading"},
                  language);
    case A::Write:
      return pick({"het parameterbestand kan niet worden geschreven", "the parameter file cannot be written"},
                  language);
    case A::Read:
      return pick({"het parameterbestand kan niet worden gelezen", "the parameter file cannot be read"}, language);
    case A::None:
    case A::OpenScreen:
    case A::OpenWindow: break;
  }
  return "";
}

// For these two actions cause.file holds the name of the window or of the display, not a path.
std::string screenWords(const ErrorCause& cause, Language language) {
  if (cause.action == ErrorCause::Action::OpenWindow) {
    return pick({"het venster ", "the window "}, language) + cause.file +
           pick({" bestaat niet", " does not exist"}, language);
  }
  if (cause.file.empty()) {
    return pick({"het venster kan niet worden geopend: er is geen beeldscherm ingesteld (DISPLAY is leeg)",
                 "the window cannot be opened: no display is set (DISPLAY is empty)"},
                language);
  }
  return pick({"het venster kan niet worden geopend op beeldscherm ", "the window cannot be opened on display "},
              language) +
         cause.file;
}

std::string readPastEndWords(const ErrorCause& cause, Language language) {
  const std::string n = std::to_string(cause.line);
  if (cause.action == ErrorCause::Action::Read) {
    return language == Language::Dutch ? "regel " + n + " houdt op voordat het record compleet is"
                                       : "line " + n + " ends before its record is complete";
  }
  return language == Language::Dutch ? "het bestand houdt op voor regel " + n : "the file ends before line " + n;
}

}  // namespace

std::string errorMeaning(int number, Language language) {
  for (const Meaning& m : Meanings) {
    if (m.number == number) return pick(m.words, language);
  }
  return (language == Language::Dutch ? "fout " : "error ") + std::to_string(number);
}

std::string systemReason(int systemError, Language language) {
  for (const Reason& r : Reasons) {
    if (r.systemError == systemError) return pick(r.words, language);
  }
  // Copied at once, because a later strerror call may overwrite the buffer it returns.
  std::string text = std::strerror(systemError);
  // The reason follows "name: " in the middle of a line, so its capital goes: "Broken pipe"
  // becomes "broken pipe". Only A to Z are changed; other first bytes stay as they are.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  // The system's text need not be Dutch, so it is put between parentheses behind a Dutch label and
  // the number.
  if (language == Language::Dutch) text = "systeemfout " + std::to_string(systemError) + " (" + text + ")";
  return text;
}

// Goes from the special cases to the general one, and each return relies on the checks before it.
std::string errorWords(const ErrorReport& report, Language language) {
  const ErrorCause& cause = report.cause;
  // Must come before the test for an empty name: an empty display name has a text of its own in
  // screenWords and would otherwise be reduced to the bare meaning of the number.
  if (cause.action == ErrorCause::Action::OpenScreen || cause.action == ErrorCause::Action::OpenWindow) {
    return screenWords(cause, language);
  }
  // Without a name there is nothing to put before the colon, as when TextFile is asked to open an
  // empty name.
  if (cause.file.empty()) return errorMeaning(report.number, language);
  std::string text = cause.file + ": ";
  if (report.number == err::ReadPastEnd && cause.line > 0) return text + readPastEndWords(cause, language);
  // The system's reason is preferred because it is finer: EISDIR and EPERM both become
  // AccessDenied, yet read "is a directory" and "operation not permitted". With 0, as for a name
  // containing a NUL byte, the number's meaning takes its place.
  text += cause.systemError != 0 ? systemReason(cause.systemError, language) : errorMeaning(report.number, language);
  const std::string what = whatFailed(cause.action, language);
  if (!what.empty()) text += " (" + what + ")";
  return text;
}

}  // namespace mv
