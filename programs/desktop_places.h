#pragma once
// Where a window program started from the desktop's menu (--desktop) keeps
// its files: the parameter file in the user's data folder and the pictures
// in the user's pictures folder, as the XDG base and user directories say,
// each made when missing.
#include <functional>
#include <optional>
#include <string>

namespace mv {

// The environment as a function, so that the rules can be tried without
// changing the process's own: the value of a variable, or nothing.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;
Environment processEnvironment();

// $XDG_DATA_HOME/morvanel, or ~/.local/share/morvanel; empty without a home.
std::string dataFolder(const Environment& env);

// XDG_PICTURES_DIR as user-dirs.dirs sets it ("$HOME/Bilder" or an absolute
// path, in double quotes), else ~/Pictures; empty without a home.
std::string picturesFolder(const Environment& env, const std::string& userDirsText);
// The same, reading $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config/...).
std::string picturesFolder(const Environment& env);

// Makes the folder and the folders above it that are missing (mode 0700,
// as the XDG rules ask for the ones they name); 0 when it is there, else
// the errno of the failure.
int makeFolders(const std::string& path);

}  // namespace mv
