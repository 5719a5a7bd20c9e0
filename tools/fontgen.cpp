// Font converter: reads GNU Unifont's .hex file and writes the C++ source of
// the 8 x 16 glyph table for the 256 codes of code page 437, together with
// the code page 437 -> Unicode table (the window backend needs it to turn
// typed characters into codes).
//
//   morvanel-fontgen <unifont.hex> <output.cpp>
//
// Each code is mapped to its Unicode character through the table below and
// looked up in the .hex file. Unifont glyphs are 8 or 16 pixels wide; a wide
// glyph is reduced to 8 columns by OR-ing each pair of neighbouring columns,
// which keeps thin strokes visible.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Code page 437 -> Unicode. Codes 0x01-0x1F and 0x7F are the graphic
// symbols the PC shows for them; 0x00 is shown blank.
constexpr std::array<uint16_t, 256> Cp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

using Glyph = std::array<uint8_t, 16>;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Parses the bitmap of one .hex line (32 digits: 8 wide, 64 digits: 16 wide).
bool parseGlyph(const std::string& digits, Glyph& out) {
  const bool wide = digits.size() == 64;
  if (!wide && digits.size() != 32) return false;
  const size_t perRow = wide ? 4 : 2;
  for (size_t row = 0; row < 16; ++row) {
    unsigned bits = 0;
    for (size_t k = 0; k < perRow; ++k) {
      int v = hexValue(digits[row * perRow + k]);
      if (v < 0) return false;
      bits = (bits << 4) | static_cast<unsigned>(v);
    }
    if (wide) {
      unsigned narrow = 0;
      for (int col = 0; col < 8; ++col) {
        unsigned pair = (bits >> (14 - 2 * col)) & 3u;
        narrow = (narrow << 1) | (pair != 0 ? 1u : 0u);
      }
      bits = narrow;
    }
    out[row] = static_cast<uint8_t>(bits);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: morvanel-fontgen <unifont.hex> <output.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "morvanel-fontgen: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::map<uint32_t, std::string> wanted;
  for (uint16_t u : Cp437) wanted[u];
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    uint32_t code = static_cast<uint32_t>(std::stoul(line.substr(0, colon), nullptr, 16));
    auto it = wanted.find(code);
    if (it != wanted.end()) {
      std::string digits = line.substr(colon + 1);
      while (!digits.empty() && (digits.back() == '\r' || digits.back() == ' ')) digits.pop_back();
      it->second = digits;
    }
  }

  std::ostringstream src;
  src << "// Generated by morvanel-fontgen from GNU Unifont; do not edit.\n"
      << "#include \"services/font.h\"\n\n"
      << "namespace mv::font {\n\n"
      << "const std::array<Glyph, 256> glyphs = {{\n";
  for (size_t code = 0; code < 256; ++code) {
    Glyph g{};
    uint16_t u = Cp437[code];
    if (u != 0x0000 && u != 0x0020 && u != 0x00A0) {
      const std::string& digits = wanted[u];
      if (!parseGlyph(digits, g)) {
        std::cerr << "morvanel-fontgen: no usable glyph for U+" << std::hex << u << "\n";
        return 1;
      }
    }
    char head[32];
    std::snprintf(head, sizeof head, "    {{ /* %02zX */ ", code);
    src << head;
    for (size_t row = 0; row < 16; ++row) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X%s", g[row], row < 15 ? ", " : "");
      src << byte;
    }
    src << " }},\n";
  }
  src << "}};\n\n"
      << "const std::array<uint16_t, 256> unicode = {{";
  for (size_t code = 0; code < 256; ++code) {
    char item[16];
    std::snprintf(item, sizeof item, "%s0x%04X,", code % 8 == 0 ? "\n    " : " ", Cp437[code]);
    src << item;
  }
  src << "\n}};\n\n}  // namespace mv::font\n";

  std::ofstream out(argv[2], std::ios::binary);
  out << src.str();
  if (!out) {
    std::cerr << "morvanel-fontgen: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
