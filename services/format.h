#pragma once
// Formatted number output through pictures of '#' fields.
#include <string>
#include <string_view>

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
};

}  // namespace mv
