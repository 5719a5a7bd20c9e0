// The example record of the parameter file tests: nr 12, colours 3 14 7 0 9 11.
#pragma once

#include "paramfile/record.h"

namespace mv::testing {

inline ParameterSet exampleParams() {
  ParameterSet p;
  p.fig = 2;
  p.fig2 = 57;
  p.fr = 8;
  p.imdl = 41;
  p.b = 0.31234f;
  p.c = 0.06789f;
  p.ro = 47.25f;
  p.bet = 0.2618f;
  p.modl = 7;
  p.irev = 1;
  p.isw = 0;
  p.kl = 5;
  return p;
}

inline ColourList exampleColours() {
  ColourList c;
  c.entry = {3, 14, 7, 0, 9, 11, 1, 2, 4, 5, 6, 8, 10, 12, 13, 15};
  return c;
}

}  // namespace mv::testing
