#pragma once
// Formatted number output through pictures of '#' fields.
#include <string>
#include <string_view>
#include <vector>

#include "services/numeric.h"

namespace mv {

class Services;

namespace place {
inline constexpr int FormatNumber = 401;
}  // namespace place

class NumberFormat {
 public:
  explicit NumberFormat(Services& services);

  void setPicture(std::string_view picture);
  // The next field of the current picture, with the literal text around it.
  std::string formatNumber(Real value);

  // (the implementation adds its private members below)
 private:
  // One numeric field of the picture: picture_[start, end).
  struct Field {
    size_t start = 0;
    size_t end = 0;
    int integerPositions = 0;  // '#' before the point (all when no point)
    int decimals = 0;          // '#' after the point
    bool point = false;
  };

  Services& services_;
  std::string picture_;
  std::vector<Field> fields_;
  size_t nextField_ = 0;
};

}  // namespace mv
