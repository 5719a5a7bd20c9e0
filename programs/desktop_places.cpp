/*
 * Works out folder paths from environment variables and the text of user-dirs.dirs, and creates
 * folders on request. Variables are looked up through the Environment passed in, and an empty one
 * counts as unset. The path functions create nothing; with neither a usable variable nor a home
 * they return an empty string, which makeFolders answers with ENOENT.
 */
#include "programs/desktop_places.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mv {

namespace {

// A variable that is set and not empty.
std::optional<std::string> named(const Environment& env, const char* name) {
  std::optional<std::string> v = env(name);
  if (v && v->empty()) return std::nullopt;
  return v;
}

// A base directory from its variable when that holds an absolute path (the
// rules say to ignore a relative one), else from the home folder.
std::string baseFolder(const Environment& env, const char* variable, const char* underHome) {
  // named() has ruled out an empty value, so there is a first character to test.
  if (std::optional<std::string> v = named(env, variable); v && (*v)[0] == '/') return *v;
  std::optional<std::string> home = named(env, "HOME");
  if (!home) return {};
  return *home + "/" + underHome;
}

}  // namespace

Environment processEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

std::string dataFolder(const Environment& env) {
  const std::string base = baseFolder(env, "XDG_DATA_HOME", ".local/share");
  return base.empty() ? base : base + "/morvanel";
}

std::string picturesFolder(const Environment& env, const std::string& userDirsText) {
  const std::optional<std::string> home = named(env, "HOME");
  std::optional<std::string> found;
  std::istringstream lines(userDirsText);
  // Lines that do not parse are skipped, and the last usable one wins.
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const std::string key = "XDG_PICTURES_DIR=";
    if (line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    // A lone quote is both first and last character; the size test rejects it.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // Only "$HOME/..." and absolute paths are allowed there.
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
      if (!home) continue;
      // Dropping the five characters of $HOME keeps the slash: with home /home/u, "$HOME/Bilder"
      // becomes /home/u/Bilder.
      value = *home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    // A folder equal to the home folder means the user turned it off.
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    if (home && value == *home) {
      found.reset();
      continue;
    }
    found = value;
  }
  if (found) return *found;
  return home ? *home + "/Pictures" : std::string();
}

std::string picturesFolder(const Environment& env) {
  const std::string config = baseFolder(env, "XDG_CONFIG_HOME", ".config");
  std::string text;
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs");
    std::ostringstream all;
    // A file that cannot be opened leaves the text empty, which leads to the ~/Pictures default.
    all << in.rdbuf();
    text = all.str();
  }
  return picturesFolder(env, text);
}

int makeFolders(const std::string& path) {
  if (path.empty()) return ENOENT;
  // Starting at 1 skips the leading slash: /a/b makes /a, then /a/b.
  for (size_t at = 1;; ++at) {
    at = path.find('/', at);
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (at == std::string::npos) break;
  }
  struct stat st {};
  // mkdir also gives EEXIST for a plain file, so the last part still has to prove a folder.
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace mv
