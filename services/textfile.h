#pragma once
// One file slot for byte-exact text files: append or read, then close.
#include <cstdint>
#include <string>
#include <string_view>

#include "services/numeric.h"

namespace mv {

class Services;

namespace place {
inline constexpr int OpenAppend = 201;
inline constexpr int OpenInput = 202;
inline constexpr int FileLength = 203;
inline constexpr int AtEnd = 204;
inline constexpr int WriteFileText = 205;
inline constexpr int EndFileLine = 206;
inline constexpr int ReadFileLine = 207;
inline constexpr int ReadFileNumber = 208;
inline constexpr int CloseFile = 209;
}  // namespace place

class TextFile {
 public:
  explicit TextFile(Services& services);
  ~TextFile();

  void openAppend(const std::string& name);
  void openInput(const std::string& name);
  int32_t fileLength();
  bool atEnd();
  void writeFileText(std::string_view s);
  void endFileLine();
  std::string readFileLine();
  Real readFileNumber();
  void closeFile();
  bool isOpen() const noexcept;

  // (the implementation adds its private members below)
};

}  // namespace mv
