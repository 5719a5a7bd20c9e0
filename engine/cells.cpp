// The cell routine: the field formulas of the four families, the modulus
// step, the cell epilogue, the blank cell and the grid pass over all cells.
//
// Every expression is evaluated in extended precision (CellReal) in the
// order written; what is stored in a single, a double or a 16-bit cell goes
// through the Numeric stores so that faults are recorded. The selectors
// (fig, fig2, fr, imdl) stay fixed during a pass, so the pass resolves them
// once into a plan of up to four steps per cell and runs that plan for
// every cell.
#include <array>
#include <utility>

#include "engine/engine.h"

namespace mv {

struct CellKernel {
  using Step = void (*)(Engine&);

  // The steps of one cell, in this order; a null step does nothing.
  struct Plan {
    Step geometry = nullptr;  // radius, angle or corner distances
    Step modulus = nullptr;   // sets modl
    Step sectors = nullptr;   // family 3: sector and ring of the cell
    Step value = nullptr;     // stores the cell value
  };

  // The quantities every formula reads, as extended reals.
  struct In {
    CellNumeric& n;
    CellReal i, j, b, c, modl, kl, h, v;
    // Inlined, so that a step converts only the quantities it reads.
    [[gnu::always_inline]] explicit In(Engine& e)
        : n(e.cellNum_), i(e.i), j(e.j), b(e.params.b), c(e.params.c), modl(e.params.modl),
          kl(e.params.kl), h(e.extents_.hPix), v(e.extents_.vPix) {}
  };

  static void store(Engine& e, CellReal value) { e.grid.at(e.x_, e.j) = e.cellNum_.roundToInt16(value); }

  template <int S>
  static void modulusStep(Engine& e);
  template <int V>
  static void family1(Engine& e);
  template <int S>
  static void radius(Engine& e);
  template <int T>
  static void family2(Engine& e);
  template <int S>
  static void angle(Engine& e);
  static void sectorRing(Engine& e);
  template <int T>
  static void family3(Engine& e);
  static void distances(Engine& e);
  template <int T>
  static void family4(Engine& e);

  static Plan plan(const Engine& e);
  static void run(Engine& e, const Plan& p);
};

namespace {

using Step = CellKernel::Step;

// A table of the steps Maker::get<0>() .. Maker::get<N-1>().
template <class Maker, int... K>
constexpr std::array<Step, sizeof...(K)> makeTable(std::integer_sequence<int, K...>) {
  return {Maker::template get<K>()...};
}

struct Modulus {
  template <int K>
  static constexpr Step get() { return &CellKernel::modulusStep<K>; }
};
struct Family1 {
  template <int K>
  static constexpr Step get() { return &CellKernel::family1<K>; }
};
struct Radius {
  template <int K>
  static constexpr Step get() { return &CellKernel::radius<K>; }
};
struct Family2 {
  template <int K>
  static constexpr Step get() { return &CellKernel::family2<K>; }
};
struct Angle {
  template <int K>
  static constexpr Step get() { return &CellKernel::angle<K>; }
};
struct Family3 {
  template <int K>
  static constexpr Step get() { return &CellKernel::family3<K>; }
};
struct Family4 {
  template <int K>
  static constexpr Step get() { return &CellKernel::family4<K>; }
};

template <class Maker, int N>
constexpr auto table() {
  return makeTable<Maker>(std::make_integer_sequence<int, N>{});
}

// Row of a selector: its remainder with the sign of the selector; a
// negative remainder matches no row.
Step pick(const auto& rows, int16_t selector) {
  const int s = selector % static_cast<int>(rows.size());
  return s >= 0 ? rows[static_cast<size_t>(s)] : nullptr;
}

// Decimal constants of family 1 (and 0.1 of family 2) are singles.
constexpr CellReal k0_1 = 0.1f;
constexpr CellReal k0_5 = 0.5f;
constexpr CellReal k0_01 = 0.01f;
constexpr CellReal k0_005 = 0.005f;
constexpr CellReal k0_02 = 0.02f;
constexpr CellReal k0_001 = 0.001f;

}  // namespace

// ---- modulus step ----------------------------------------------------------
//
// Form S = imdl mod 7 sets modl (as a single); S = -1 (a negative imdl)
// keeps the previous modl. Then modl = floor(modl), and 0 becomes 1.
template <int S>
void CellKernel::modulusStep(Engine& e) {
  if constexpr (S >= 0) {
    const In q(e);
    CellNumeric& n = q.n;
    const CellReal i = q.i, j = q.j, b = q.b, c = q.c, kl = q.kl;
    CellReal m;
    if constexpr (S == 0) {
      m = kl;
    } else if constexpr (S == 1) {
      m = (1 - j * c / 485) * (1 - i * b / 325) * kl;
    } else if constexpr (S == 2) {
      m = n.div((i + 1) * kl, j + 1);
    } else if constexpr (S == 3) {
      m = n.div((j + 1) * kl, i + 1);
    } else if constexpr (S == 4) {
      m = n.div((j * i + 1) * kl, b * (i * i) + c * (j * j) + 1);
    } else if constexpr (S == 5) {
      m = n.div(((q.v - j) * c + 1) * (i * b + 1), ((q.h - i) * b + 1) * (j * c + 1)) * kl;
    } else {
      m = n.realMod(n.div(b * (i * i) - c * (j * j), b * i * j + 1), kl);
    }
    e.params.modl = n.toSingle(m);
  }
  float f = e.cellNum_.toSingle(e.cellNum_.floor(e.params.modl));
  if (f == 0) f = 1;
  e.params.modl = f;
}

// ---- family 1 --------------------------------------------------------------

template <int V>
void CellKernel::family1(Engine& e) {
  const In q(e);
  CellNumeric& n = q.n;
  const CellReal i = q.i, j = q.j, b = q.b, c = q.c, modl = q.modl, kl = q.kl;
  CellReal f;
  if constexpr (V == 0) {
    f = n.min(32767, n.max(k0_1, (n.sin(b * i + c * j) + 1) * k0_5 * modl));
  } else if constexpr (V == 1) {
    f = n.realMod(n.abs(n.tan(b * i + c * j)), modl);
  } else if constexpr (V == 2) {
    f = n.realMod(n.abs(n.tan(k0_1 * b * (i * i) + k0_1 * c * (j * j))), modl);
  } else if constexpr (V == 3) {
    f = (n.sin(k0_1 * b * (i * i) + k0_1 * c * (j * j)) + 1) * k0_5 * modl;
  } else if constexpr (V == 4) {
    const CellReal q1 = n.div(10000, c * (1 + i) * (1 + j));
    f = n.min(32767, (n.sin(q1 + k0_01 * b * i * j) + 1) * k0_5 * modl);
  } else if constexpr (V == 5) {
    const CellReal t1 = n.div(b * j, 1 + i);
    const CellReal t2 = n.div(c * i, 1 + j);
    f = n.min(32767, (n.sin(2500 * (t1 + t2)) + 1) * k0_5 * modl);
  } else if constexpr (V == 6) {
    const CellReal t1 = n.div(b * i, 1 + j);
    const CellReal t2 = n.div(c * j, 1 + i);
    f = n.realMod(n.abs(750 * n.atan(t1 + t2)), modl);
  } else if constexpr (V == 7) {
    const CellReal s1 = n.sin(c * j);
    const CellReal s2 = n.sin(b * i);
    f = n.min(32767, (s1 * s2 + 1) * k0_5 * modl);
  } else if constexpr (V == 8) {
    const CellReal p1 = n.power(n.div(i, 1 + j), b);
    const CellReal p2 = n.power(n.div(j, 1 + i), c);
    f = n.realMod(1000 * n.tan(p1 + p2), modl);
  } else if constexpr (V == 9) {
    const CellReal co = n.cos(c * i * j);
    const CellReal si = n.sin(b * (i + j));
    f = n.min(32767, (co * co + si) * k0_5 * modl);
  } else if constexpr (V == 10) {
    const CellReal s = n.abs(n.sin(n.tan((c * j + 1 + b * c * i) * (b * i + 1))));
    f = n.realMod(kl * s * (i + j) / 560, modl);
  } else if constexpr (V == 11) {
    f = n.realMod(k0_005 * (c * (j * j) + b * c * (i * i) * j), modl);
  } else if constexpr (V == 12) {
    f = n.realMod((b * i - c * j) * (c * i + b * j), modl);
  } else if constexpr (V == 13) {
    f = n.realMod(k0_001 * i * (c * i + b * j) * (b * i - c * j), modl);
  } else if constexpr (V == 14) {
    const CellReal ex = n.exp(n.realMod(n.div(c * (j * j), b * i + 1), kl));
    f = n.realMod(1000 * n.atan(b * (1 + i) * ex), modl);
  } else if constexpr (V == 15) {
    const CellReal s = n.sin(c * j);
    const CellReal co = n.cos(b * i);
    f = n.realMod(k0_1 * (b * i * s + c * j * co), modl);
  } else if constexpr (V == 16) {
    const CellReal s = n.sin(b * i + c * j);
    const CellReal co = n.cos(c * i - b * j);
    f = n.realMod(k0_02 * (i * s - j * co), modl);
  } else if constexpr (V == 17) {
    const CellReal s = n.sin(c * j);
    const CellReal co = n.cos(b * i);
    f = n.realMod(k0_1 * (s * (b * i + c * j) - co * (c * i - b * j)), modl);
  } else if constexpr (V == 18) {
    const CellReal s = n.sin(n.div(3200 * b, 1 + i));
    const CellReal co = n.cos(n.div(2400 * c, 1 + j));
    f = (s - co) * (10 * b * c + 1) * kl;
  } else if constexpr (V == 19) {
    const CellReal r1 = n.realMod(j, b * i + 1);
    const CellReal r2 = n.realMod(i, c * j + 1);
    f = n.realMod(r1 + r2, modl);
  } else if constexpr (V == 20) {
    const CellReal root = n.sqrt(1 + n.abs(c * i - b * j));
    f = n.realMod(n.realMod(b * i - b * c * j, root), modl);
  } else if constexpr (V == 21) {
    const CellReal r1 = n.realMod(c * i + b * j, 1 + n.abs(i - j));
    f = n.realMod(r1 + b * i - c * j, modl);
  } else {
    static_assert(V == 22);
    f = n.realMod(n.realMod(b * i + c * j, n.abs(c * i - b * j) + 1), modl);
  }
  store(e, f);
}

// ---- family 2 --------------------------------------------------------------

template <int S>
void CellKernel::radius(Engine& e) {
  const In q(e);
  CellNumeric& n = q.n;
  const CellReal i = q.i, j = q.j, b = q.b, c = q.c, kl = q.kl;
  float& r = e.cell.r;
  if constexpr (S == 0) {
    r = n.sqrtToSingle(b * (i * i) + c * (j * j));
  } else if constexpr (S == 1) {
    r = n.sqrtToSingle(i * i + j * j);
  } else if constexpr (S == 2 || S == 3) {
    const CellReal im = n.realMod(i, 10 * kl);
    const CellReal jm = n.realMod(j, 10 * kl);
    if constexpr (S == 2) {
      r = n.sqrtToSingle(c * (im * im) + b * (jm * jm));
    } else {
      r = n.sqrtToSingle(im * im + jm * jm);
    }
  } else if constexpr (S == 4) {
    const CellReal a1 = n.realMod(i, q.h * b);
    const CellReal a2 = n.realMod(j, q.v * c);
    const CellReal a3 = n.realMod(i, q.h * c);
    const CellReal a4 = n.realMod(j, q.v * b);
    r = n.toSingle(kl * n.abs(n.div(a1 - a2, a3 + a4 + 1)));
  } else if constexpr (S == 5) {
    const CellReal a1 = n.realMod(j, q.v * c);
    const CellReal a2 = n.realMod(i, q.h * b);
    r = n.toSingle(5 * (a1 + a2));
  } else if constexpr (S == 6) {
    r = n.sqrtToSingle(n.abs(b * (i * i) - c * (j * j)));
  } else if constexpr (S == 7) {
    const CellReal s = i + j, d = i - j;
    r = n.sqrtToSingle(n.abs(b * (s * s) - c * (d * d)));
  } else if constexpr (S == 8) {
    const CellReal d = i - j;
    r = n.sqrtToSingle(n.abs(b * (i + j) - c * (d * d)));
  } else if constexpr (S == 9) {
    const CellReal s = i + j, d = i - j;
    r = n.toSingle(((b + c) * CellReal(0.5)) * n.sqrt(n.abs(b * (s * s) - c * (d * d * d))));
  } else {
    static_assert(S == 10);
    const CellReal a = n.abs(i * c - j * b);
    r = n.toSingle(a + n.sqrt(i * b + j * c));
  }
}

template <int T>
void CellKernel::family2(Engine& e) {
  const In q(e);
  CellNumeric& n = q.n;
  const CellReal i = q.i, j = q.j, b = q.b, c = q.c, modl = q.modl, kl = q.kl;
  const CellReal r = e.cell.r;
  CellReal v;
  if constexpr (T == 0) {
    const CellReal ratio = n.div(i * b + q.v, j * c + q.h);
    v = n.realMod(ratio * n.cos(r) * kl, modl);
  } else if constexpr (T == 1) {
    v = n.realMod(n.log((1 + r) * (i + 1) + i * j + 1) * 1000, modl);
  } else if constexpr (T == 2) {
    v = n.realMod(c * b * 1000 * n.log((1 + r) * (i + 1) + i * j + 1), modl);
  } else if constexpr (T == 3) {
    v = n.min(32767, n.realMod(n.exp(n.realMod(c * b * i + r, kl)), modl));
  } else if constexpr (T == 4) {
    v = n.realMod(n.atan(n.exp(n.realMod(r, kl)) * i) * 1000, modl);
  } else if constexpr (T == 5) {
    v = n.realMod(n.realMod(q.h, k0_1 * (1 + r)), modl);
  } else if constexpr (T == 6) {
    v = n.realMod(n.realMod(q.h * b + q.v * c, (1 + r) / 10), modl);
  } else if constexpr (T == 7) {
    v = n.realMod(r, modl);
  } else if constexpr (T == 8) {
    const CellReal ratio = n.div(q.v + i, q.h + j);
    v = n.realMod((ratio + c) * n.cos(n.div(r, b)), modl);
  } else {
    static_assert(T == 9);
    const CellReal ratio = n.div(q.v + i, q.h + j);
    v = n.realMod((ratio * kl + c) * n.cos(n.div(r, b)), modl);
  }
  store(e, v);
}

// ---- family 3 --------------------------------------------------------------

template <int S>
void CellKernel::angle(Engine& e) {
  const In q(e);
  CellNumeric& n = q.n;
  const CellReal i = q.i, j = q.j, b = q.b, c = q.c;
  if constexpr (S == 0) {
    e.cell.phi = n.atanToSingle(n.div(j, i + 1));
    e.cell.r = n.sqrtToSingle(i * i + j * j);
  } else {
    static_assert(S == 1);
    e.cell.phi = n.atanToSingle(n.div(j * c, i * b + 1));
    e.cell.r = n.sqrtToSingle(b * (i * i) + c * (j * j));
  }
}

// Sector and ring of the cell, each stored before the next is computed.
void CellKernel::sectorRing(Engine& e) {
  CellNumeric& n = e.cellNum_;
  CellState& s = e.cell;
  const CellReal bet = e.params.bet;
  const CellReal ro = e.params.ro;
  const CellReal phi = s.phi;
  const CellReal r = s.r;
  s.phim = n.toSingle(n.realMod(phi, bet));
  s.isec = n.roundToInt16(n.div(phi - CellReal(s.phim), bet));
  s.bump = n.toSingle(n.div(2 * ro * n.min(s.phim, bet - CellReal(s.phim)), bet));
  s.ring = n.toSingle(CellReal(s.bump) + ro);
  s.rres = n.toSingle(n.realMod(r, s.ring));
  s.iring = n.roundToInt16(n.div(r - CellReal(s.rres), s.ring));
}

template <int T>
void CellKernel::family3(Engine& e) {
  const In q(e);
  CellNumeric& n = q.n;
  const CellReal isec = e.cell.isec;
  const CellReal iring = e.cell.iring;
  CellReal v;
  if constexpr (T == 0 || T == 3) {
    v = n.realMod(isec * iring, q.modl);
  } else if constexpr (T == 1) {
    v = n.realMod(isec + iring, q.modl);
  } else if constexpr (T == 2) {
    v = n.realMod(n.sqrt(iring * iring + isec * isec), q.modl);
  } else {
    static_assert(T == 4);
    v = n.realMod(iring * (q.i * q.b - q.j * q.c) * n.tan(isec), q.modl);
  }
  store(e, v);
}

// ---- family 4 --------------------------------------------------------------

// Weighted distances from the grid corners, stored as doubles.
void CellKernel::distances(Engine& e) {
  const In q(e);
  CellNumeric& n = q.n;
  const CellReal i = q.i, j = q.j, b = q.b, c = q.c;
  const CellReal hi = q.h - i;
  const CellReal vj = q.v - j;
  e.cell.d0 = n.toDouble(n.sqrt(b * (i * i) + c * (j * j)));
  e.cell.d1 = n.toDouble(n.sqrt(c * (hi * hi) + b * (j * j)));
  e.cell.d2 = n.toDouble(n.sqrt(b * (i * i) + b * (vj * vj)));
  e.cell.d3 = n.toDouble((hi * hi + vj * vj) * n.sqrt(c));
}

template <int T>
void CellKernel::family4(Engine& e) {
  const In q(e);
  CellNumeric& n = q.n;
  const CellReal d0 = e.cell.d0, d1 = e.cell.d1, d2 = e.cell.d2, d3 = e.cell.d3;
  const CellReal modl = q.modl, kl = q.kl;
  auto min4 = [&n](CellReal a, CellReal b, CellReal c, CellReal d) { return n.min(n.min(n.min(a, b), c), d); };
  auto max4 = [&n](CellReal a, CellReal b, CellReal c, CellReal d) { return n.max(n.max(n.max(a, b), c), d); };
  CellReal v;
  if constexpr (T == 0) {
    v = n.realMod(d3 / 3200 + d1 + d2 + d0, n.min(kl, modl));
  } else if constexpr (T == 1) {
    v = n.realMod(n.div(d3, d1 + 1 + d2 + d0), modl);
  } else if constexpr (T == 2) {
    v = n.realMod(max4(n.div(d3, q.h), d1, d2, d0), modl);
  } else if constexpr (T == 3) {
    v = n.realMod(min4(n.div(d3, q.h), d1, d2, d0), modl);
  } else if constexpr (T == 4 || T == 5) {
    const CellReal m3 = n.realMod(d3 / 3200, kl);
    const CellReal m1 = n.realMod(d1, kl);
    const CellReal m2 = n.realMod(d2, kl);
    const CellReal m0 = n.realMod(d0, kl);
    if constexpr (T == 4) {
      v = n.realMod(min4(m3, m1, m2, m0), modl);
    } else {
      v = n.realMod(max4(m3, m1, m2, m0), modl);
    }
  } else if constexpr (T == 6) {
    v = kl * n.sin(max4(d3 / 3200, d1, d2, d0));
  } else if constexpr (T == 7) {
    const CellReal a = n.realMod(n.div(d3, q.h), n.min(n.min(1 + d1, 1 + d2), 1 + d0));
    v = n.realMod(a, n.max(kl, modl));
  } else {
    static_assert(T == 8);
    const CellReal a = n.realMod(d3 / 64, n.max(n.max(1 + d1, 1 + d2), 1 + d0));
    v = n.realMod(a, n.max(kl, modl));
  }
  store(e, v);
}

// ---- plan and cell ---------------------------------------------------------

CellKernel::Plan CellKernel::plan(const Engine& e) {
  static constexpr auto modulusForms = table<Modulus, 7>();
  static constexpr auto family1Rows = table<Family1, 23>();
  static constexpr auto radiusRows = table<Radius, 11>();
  static constexpr auto family2Rows = table<Family2, 10>();
  static constexpr auto angleRows = table<Angle, 2>();
  static constexpr auto family3Rows = table<Family3, 5>();
  static constexpr auto family4Rows = table<Family4, 9>();

  const ParameterSet& p = e.params;
  Plan plan;
  if (p.fig < 1 || p.fig > 4) return plan;  // no family: only the epilogue runs

  plan.modulus = pick(modulusForms, p.imdl);
  if (plan.modulus == nullptr) plan.modulus = &modulusStep<-1>;
  switch (p.fig) {
    case 1:
      plan.value = pick(family1Rows, p.fig2);
      break;
    case 2:
      plan.geometry = pick(radiusRows, p.fr);
      plan.value = pick(family2Rows, p.fig2);
      break;
    case 3:
      plan.geometry = pick(angleRows, p.fr);
      plan.sectors = &sectorRing;
      plan.value = pick(family3Rows, p.fig2);
      break;
    default:
      plan.geometry = &distances;
      plan.value = pick(family4Rows, p.fig2);
      break;
  }
  return plan;
}

// One cell: the family's steps, then the epilogue on the cell's raw value
// (lo and hi follow the raw value, the cell keeps its remainder by kl).
void CellKernel::run(Engine& e, const Plan& p) {
  if (p.geometry) p.geometry(e);
  if (p.modulus) p.modulus(e);
  if (p.sectors) p.sectors(e);
  if (p.value) p.value(e);

  int16_t& cell = e.grid.at(e.x_, e.j);
  const int16_t g = cell;
  if (g < e.lo) e.lo = g;
  if (g > e.hi) e.hi = g;
  const int kl = e.params.kl;
  if (kl == 0) {
    e.cellNum_.raise(err::DivisionByZero);
    return;
  }
  cell = static_cast<int16_t>(g % kl);
}

// ---- engine entry points -----------------------------------------------------

// Column the cell of column counter `column` is stored in: the column itself,
// or mirrored (round(hPix - i)) when isw is 1.
int16_t Engine::storeColumn(int column) {
  int x = column;
  if (params.isw == 1) x = num_.roundToInt16(Real(extents_.hPix) - column);
  if (x < 0 || x > maxColumn_) num_.faults().fail(err::BadIndex, place::CellIndex);
  return static_cast<int16_t>(x);
}

void Engine::cellRoutine() {
  if (j < 0 || j > maxRow_) num_.faults().fail(err::BadIndex, place::CellIndex);
  x_ = storeColumn(i);
  CellKernel::run(*this, CellKernel::plan(*this));
}

void Engine::blankCell() {
  if (!grid.contains(i, j)) num_.faults().fail(err::BadIndex, place::CellIndex);
  grid.at(i, j) = 0;
}

// The cells of the pass, column by column. Kept out of line: where
// exceptions are implemented by the runtime (WebAssembly), every call made
// inside a try block goes through a slow trampoline, so the loop's calls to
// the cell steps must not sit in gridPass's try block itself.
bool Engine::passCells() {
  FaultState& faults = num_.faults();
  const bool normal = draw.pictureMode == 1;
  const CellKernel::Plan plan = CellKernel::plan(*this);
  for (int column = 0; column <= maxColumn_; ++column) {
    i = static_cast<int16_t>(column);
    if (normal) x_ = storeColumn(column);
    for (int row = 0; row <= maxRow_; ++row) {
      j = static_cast<int16_t>(row);
      if (checkEachCell_ && faults.pending() != 0) return false;
      if (normal) {
        CellKernel::run(*this, plan);
      } else {
        grid.at(column, row) = 0;
      }
    }
  }
  return true;
}

PassResult Engine::gridPass() {
  passError_ = {};
  if (params.kl <= 0) return PassResult::Faulted;

  FaultState& faults = num_.faults();
  if (draw.pictureMode == 1 || draw.pictureMode == 2) {
    try {
      if (!passCells()) return PassResult::Faulted;
    } catch (const ErrorReport& error) {
      passError_ = error;
      faults.raise(error.number);
      return PassResult::Faulted;
    }
  }
  if (faults.pending() != 0) return PassResult::Faulted;
  return int{hi} - int{lo} < 1 ? PassResult::Empty : PassResult::Drawable;
}

}  // namespace mv
