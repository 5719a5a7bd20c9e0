#pragma once
// What the screens of the programs look like, drawn by our own services, and
// the properties of a finished carpet, for comparing with screenshots.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "paramfile/recall.h"
#include "paramfile/record.h"
#include "services/services.h"
#include "shell/texts/texts.h"
#include "tests/e2e/harness.h"

namespace mv::e2e {

inline void line(Screen& s, std::string_view text) {
  s.writeText(text);
  s.endLine();
}

// Help page 1: welcome, credit and design lines from row 10, the prompt on row 24.
inline Framebuffer helpPage1(const TextSet& t) {
  return drawn([&](Services& svc) {
    Screen& s = svc.screen;
    s.setCursor(10);
    s.setTextColour(11);
    line(s, t.welcome);
    s.endLine();
    s.setTextColour(14);
    line(s, t.credit);
    s.endLine();
    s.setTextColour(2);
    line(s, t.design);
    s.setCursor(24);
    s.setTextColour(12);
    line(s, t.promptPage1);
  });
}

// Help page 2: the title on row 2, the key lines from row 4, the prompt on row 24.
inline Framebuffer helpPage2(const TextSet& t) {
  return drawn([&](Services& svc) {
    Screen& s = svc.screen;
    s.endLine();
    s.setTextColour(11);
    line(s, t.helpTitle);
    s.endLine();
    s.setTextColour(3);
    for (const std::string& l : t.helpLines) line(s, l);
    s.setCursor(24);
    s.setTextColour(12);
    line(s, t.promptPage2);
  });
}

// The recall dialog from its title to the prompt, with `typed` after the
// prompt; `nr` saved pictures.
inline void recallDialogTop(Services& svc, const TextSet& t, int nr, const std::string& typed) {
  Screen& s = svc.screen;
  s.setCursor(7);
  s.setTextColour(11);
  line(s, t.recall.title);
  s.endLine();
  s.setTextColour(3);
  svc.format.setPicture(t.recall.count);
  line(s, svc.format.formatNumber(nr));
  line(s, t.recall.advice);
  s.endLine();
  s.setTextColour(12);
  s.writeText(t.recall.prompt);
  s.writeText(typed);
}

// The recall dialog after `typed` and ENTER found the record `recordLine`
// of a file with the standard header and empty line.
inline Framebuffer recallDialogFound(const TextSet& t, int nr, const std::string& typed,
                                     const std::string& recordLine) {
  return drawn([&](Services& svc) {
    recallDialogTop(svc, t, nr, typed);
    Screen& s = svc.screen;
    s.endLine();
    s.setTextColour(7);
    s.endLine();
    line(s, pictures::FileHeader);
    line(s, "");
    ParameterSet p;
    ColourList colours;
    const float recnr = parseRecordLine(svc, recordLine, p, colours);
    NumberFormat& f = svc.format;
    f.setPicture(pictures::RecalledFirst);
    for (Real v : {Real(recnr), Real(p.fig), Real(p.fig2), Real(p.fr), Real(p.imdl), Real(p.b), Real(p.c),
                   Real(p.modl), Real(p.kl)}) {
      s.writeText(f.formatNumber(v));
    }
    s.endLine();
    f.setPicture(pictures::RecalledSecond);
    for (Real v : {Real(p.ro), Real(p.bet), Real(p.irev), Real(p.isw)}) s.writeText(f.formatNumber(v));
    s.endLine();
    f.setPicture(pictures::RecalledColour);
    for (int k = 0; k <= p.kl; ++k) s.writeText(f.formatNumber(k < 16 ? colours.entry[static_cast<size_t>(k)] : 0));
    s.endLine();
    s.endLine();
    s.endLine();
    s.endLine();
    s.setTextColour(3);
    line(s, t.recall.keyPrompt);
  });
}

// ---- properties of a finished picture ----

// Mirror-symmetric about the centre lines of a w x h area at (x0, y0):
// column x0 + k matches x0 + w - 1 - k, row y0 + m matches y0 + h - 1 - m.
inline ::testing::AssertionResult symmetric(const ColourImage& img, int x0, int y0, int w, int h) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      const int c = img.at(x, y);
      if (c != img.at(2 * x0 + w - 1 - x, y)) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs from its mirror image "
                                             << "about the vertical centre line";
      }
      if (c != img.at(x, 2 * y0 + h - 1 - y)) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs from its mirror image "
                                             << "about the horizontal centre line";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult paletteOnly(const ColourImage& img) {
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      if (img.at(x, y) < 0) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") has a colour outside the 16";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Colour other than black on each edge of the area: the picture reaches
// all four sides. (Finished carpets with a wholly black edge row or column
// are rare; the tests take the next picture then.)
inline bool reachesEdges(const ColourImage& img, int x0, int y0, int w, int h) {
  bool top = false, bottom = false, left = false, right = false;
  for (int x = x0; x < x0 + w; ++x) {
    top = top || img.at(x, y0) > 0;
    bottom = bottom || img.at(x, y0 + h - 1) > 0;
  }
  for (int y = y0; y < y0 + h; ++y) {
    left = left || img.at(x0, y) > 0;
    right = right || img.at(x0 + w - 1, y) > 0;
  }
  return top && bottom && left && right;
}

// Black everywhere outside the area.
inline ::testing::AssertionResult blackOutside(const ColourImage& img, int x0, int y0, int w, int h) {
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
      if (!inside && img.at(x, y) != 0) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") outside the painted area is "
                                             << "colour " << img.at(x, y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline bool allBlack(const ColourImage& img) {
  for (int8_t c : img.pixels) {
    if (c != 0) return false;
  }
  return true;
}

}  // namespace mv::e2e
