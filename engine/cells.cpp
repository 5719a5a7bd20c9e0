// The cell routine: the field formulas of the four families, the modulus
// step, the cell epilogue, the blank cell and the grid pass over all cells.
//
// Every expression is evaluated in extended precision (CellReal) in the
// order written; what is stored in a single, a double or a 16-bit cell goes
// through the Numeric stores so that faults are recorded. The selectors
// (fig, fig2, fr, imdl) stay fixed during a pass, so the pass resolves them
// once into a plan of up to four steps per cell and runs that plan for
// every cell.
//
// Terms that depend on the row alone, the column alone or on i + j (the
// sine of c·j, a remainder of i by h·b, a factor of the modulus) are worked
// out once per pass or once per column into tables, by the same operations
// on the same operands, and so to the same values. A term whose own
// computation raised a fault is not taken from its table: the cell computes
// it again in its place, so every fault arises at the cell and in the order
// it always did (the first pending fault and a check before each cell see
// no difference).
#include <array>
#include <utility>

#include "engine/engine.h"

namespace mv {

struct CellKernel {
  using Step = void (*)(Engine&);

  // What a term is computed from besides its coordinate x (i, j or i + j).
  struct TermIn {
    CellReal b, c, kl, h, v;
  };
  using Term = CellReal (*)(CellNumeric&, CellReal x, const TermIn&);

  // The steps of one cell, in this order; a null step does nothing.
  struct Plan {
    Step geometry = nullptr;  // radius, angle or corner distances
    Step modulus = nullptr;   // sets modl
    Step sectors = nullptr;   // family 3: sector and ring of the cell
    Step value = nullptr;     // stores the cell value
    // The terms the steps take from tables (slots 0 to 5 the formulas',
    // 6 and 7 the modulus step's); null: none in that slot.
    std::array<Term, 8> rowTerms{}, columnTerms{};
    Term sumTerm = nullptr;   // by i + j
    Term passTerm = nullptr;  // one for the whole pass
    // modl is the same at every cell once the first has run (imdl mod 7
    // = 0, or a negative imdl).
    bool constantModulus = false;
  };

  // The quantities every formula reads, as extended reals.
  struct In {
    CellNumeric& n;
    CellReal i, j, b, c, modl, kl, h, v;
    // Inlined, so that a step converts only the quantities it reads.
    [[gnu::always_inline]] explicit In(Engine& e)
        : n(e.cellNum_), i(e.i_), j(e.j_), b(e.params_.b), c(e.params_.c), modl(e.params_.modl), kl(e.params_.kl),
          h(e.extents_.hPix), v(e.extents_.vPix) {}
  };

  static void store(Engine& e, CellReal value) { e.grid_.at(e.x_, e.j_) = e.cellNum_.roundToInt16(value); }

  static TermIn termIn(const Engine& e) {
    return {e.params_.b, e.params_.c, CellReal(e.params_.kl), e.extents_.hPix, e.extents_.vPix};
  }
  // The term f of the cell's row, column, i + j or pass: from its table
  // when the steps run with tables (H) and the entry is clean, else
  // computed here.
  template <bool H>
  [[gnu::always_inline]] static CellReal rowTerm(Engine& e, int slot, Term f) {
    if constexpr (H) {
      const Engine::CellTerm& t = e.rowTerms_[static_cast<size_t>(slot)][static_cast<size_t>(e.j_)];
      if (t.clean) return t.value;
    }
    return f(e.cellNum_, e.j_, termIn(e));
  }
  template <bool H>
  [[gnu::always_inline]] static CellReal columnTerm(Engine& e, int slot, Term f) {
    if constexpr (H) {
      const Engine::CellTerm& t = e.columnTerms_[static_cast<size_t>(slot)];
      if (t.clean) return t.value;
    }
    return f(e.cellNum_, e.i_, termIn(e));
  }
  template <bool H>
  [[gnu::always_inline]] static CellReal sumTerm(Engine& e, Term f) {
    if constexpr (H) {
      const Engine::CellTerm& t = e.sumTerms_[static_cast<size_t>(e.i_ + e.j_)];
      if (t.clean) return t.value;
    }
    return f(e.cellNum_, CellReal(e.i_) + CellReal(e.j_), termIn(e));
  }
  template <bool H>
  [[gnu::always_inline]] static CellReal passTerm(Engine& e, Term f) {
    if constexpr (H) {
      if (e.passTerm_.clean) return e.passTerm_.value;
    }
    return f(e.cellNum_, 0, termIn(e));
  }
  // Term f of x on a fault state of its own: clean when it raised nothing.
  static Engine::CellTerm scratchTerm(Term f, CellReal x, const TermIn& in);
  // The pass's tables, before the first cell, and the column's, before the
  // first cell of each column.
  static void preparePass(Engine& e, const Plan& p);
  static void prepareColumn(Engine& e, const Plan& p);

  template <int S, bool H = false>
  static void modulusStep(Engine& e);
  template <int V, bool H = false>
  static void family1(Engine& e);
  template <int S, bool H = false>
  static void radius(Engine& e);
  template <int T>
  static void family2(Engine& e);
  template <int S>
  static void angle(Engine& e);
  static void sectorRing(Engine& e);
  template <int T>
  static void family3(Engine& e);
  template <bool H = false>
  static void distances(Engine& e);
  template <int T>
  static void family4(Engine& e);

  // Where the steps take their terms from: worked out in the cell itself
  // (a single cell), or from the tables of the pass (a whole pass).
  enum class Terms { InCell, FromTables };
  static Plan plan(const Engine& e, Terms terms = Terms::InCell);
  static void run(Engine& e, const Plan& p);
};

namespace {

using Step = CellKernel::Step;

// A table of the steps Maker::get<0>() .. Maker::get<N-1>().
template <class Maker, int... K>
constexpr std::array<Step, sizeof...(K)> makeTable(std::integer_sequence<int, K...>) {
  return {Maker::template get<K>()...};
}

// The rows whose steps take terms from tables.
constexpr bool modulusHasTerms(int s) { return s == 1 || s == 4 || s == 5 || s == 6; }
constexpr bool family1HasTerms(int v) { return v == 7 || v == 9 || v == 15 || v == 17 || v == 18; }
constexpr bool radiusHasTerms(int s) { return s >= 0 && s <= 6; }

template <bool H>
struct Modulus {
  template <int K>
  static constexpr Step get() {
    return &CellKernel::modulusStep<K, (H && modulusHasTerms(K))>;
  }
};
template <bool H>
struct Family1 {
  template <int K>
  static constexpr Step get() {
    return &CellKernel::family1<K, (H && family1HasTerms(K))>;
  }
};
template <bool H>
struct Radius {
  template <int K>
  static constexpr Step get() {
    return &CellKernel::radius<K, (H && radiusHasTerms(K))>;
  }
};
struct Family2 {
  template <int K>
  static constexpr Step get() {
    return &CellKernel::family2<K>;
  }
};
struct Angle {
  template <int K>
  static constexpr Step get() {
    return &CellKernel::angle<K>;
  }
};
struct Family3 {
  template <int K>
  static constexpr Step get() {
    return &CellKernel::family3<K>;
  }
};
struct Family4 {
  template <int K>
  static constexpr Step get() {
    return &CellKernel::family4<K>;
  }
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

// The terms worked out ahead of their cells; x is the cell's j, i or i + j.
using TermIn = CellKernel::TermIn;
CellReal sinOfCx(CellNumeric& n, CellReal x, const TermIn& p) { return n.sin(p.c * x); }
CellReal sinOfBx(CellNumeric& n, CellReal x, const TermIn& p) { return n.sin(p.b * x); }
CellReal cosOfBx(CellNumeric& n, CellReal x, const TermIn& p) { return n.cos(p.b * x); }
CellReal sinOf3200B(CellNumeric& n, CellReal x, const TermIn& p) { return n.sin(n.div(3200 * p.b, 1 + x)); }
CellReal cosOf2400C(CellNumeric& n, CellReal x, const TermIn& p) { return n.cos(n.div(2400 * p.c, 1 + x)); }
CellReal modOf10Kl(CellNumeric& n, CellReal x, const TermIn& p) { return n.realMod(x, 10 * p.kl); }
CellReal modOfHB(CellNumeric& n, CellReal x, const TermIn& p) { return n.realMod(x, p.h * p.b); }
CellReal modOfHC(CellNumeric& n, CellReal x, const TermIn& p) { return n.realMod(x, p.h * p.c); }
CellReal modOfVB(CellNumeric& n, CellReal x, const TermIn& p) { return n.realMod(x, p.v * p.b); }
CellReal modOfVC(CellNumeric& n, CellReal x, const TermIn& p) { return n.realMod(x, p.v * p.c); }
CellReal rootOfC(CellNumeric& n, CellReal, const TermIn& p) { return n.sqrt(p.c); }
// The modulus step's factors (plain arithmetic, never a fault).
CellReal rowFactor485(CellNumeric&, CellReal x, const TermIn& p) { return 1 - x * p.c / 485; }
CellReal columnFactor325(CellNumeric&, CellReal x, const TermIn& p) { return 1 - x * p.b / 325; }
CellReal bSquare(CellNumeric&, CellReal x, const TermIn& p) { return p.b * (x * x); }
CellReal cSquare(CellNumeric&, CellReal x, const TermIn& p) { return p.c * (x * x); }
CellReal bTimes(CellNumeric&, CellReal x, const TermIn& p) { return p.b * x; }
CellReal square(CellNumeric&, CellReal x, const TermIn&) { return x * x; }
// The squared distances from the far column h and the far row v.
CellReal squareFromH(CellNumeric&, CellReal x, const TermIn& p) { return (p.h - x) * (p.h - x); }
CellReal squareFromV(CellNumeric&, CellReal x, const TermIn& p) { return (p.v - x) * (p.v - x); }
CellReal cSquareFromH(CellNumeric&, CellReal x, const TermIn& p) { return p.c * ((p.h - x) * (p.h - x)); }
CellReal bSquareFromV(CellNumeric&, CellReal x, const TermIn& p) { return p.b * ((p.v - x) * (p.v - x)); }
CellReal bStep(CellNumeric&, CellReal x, const TermIn& p) { return x * p.b + 1; }
CellReal cStep(CellNumeric&, CellReal x, const TermIn& p) { return x * p.c + 1; }
CellReal bStepMirrored(CellNumeric&, CellReal x, const TermIn& p) { return (p.h - x) * p.b + 1; }
CellReal cStepMirrored(CellNumeric&, CellReal x, const TermIn& p) { return (p.v - x) * p.c + 1; }

// floor(modl) as a single, 0 becoming 1. The floor of a single is itself a
// single, so it is taken on the single directly instead of through the
// extended floor, which switches the rounding mode on every call; an
// invalid modl is fault 5 as there.
float wholeModulus(CellNumeric& n, float m) {
  float f = m;
  if (std::isnan(m)) {
    n.raise(err::BadArgument);
  } else if (std::fabs(m) < 0x1p23f) {  // larger singles are whole
    f = static_cast<float>(static_cast<int32_t>(m));
    if (f > m) f -= 1;
  }
  return f == 0 ? 1.0f : f;
}

}  // namespace

// ---- modulus step ----------------------------------------------------------
//
// Form S = imdl mod 7 sets modl (as a single); S = -1 (a negative imdl)
// keeps the previous modl. Then modl = floor(modl), and 0 becomes 1.
template <int S, bool H>
void CellKernel::modulusStep(Engine& e) {
  if constexpr (S >= 0) {
    const In q(e);
    CellNumeric& n = q.n;
    const CellReal i = q.i, j = q.j, kl = q.kl;
    CellReal m;
    if constexpr (S == 0) {
      m = kl;
    } else if constexpr (S == 1) {
      // (1 - j·c/485) · (1 - i·b/325) · kl
      m = rowTerm<H>(e, 6, rowFactor485) * columnTerm<H>(e, 6, columnFactor325) * kl;
    } else if constexpr (S == 2) {
      m = n.div((i + 1) * kl, j + 1);
    } else if constexpr (S == 3) {
      m = n.div((j + 1) * kl, i + 1);
    } else if constexpr (S == 4) {
      // (j·i + 1) · kl / (b·i² + c·j² + 1)
      m = n.div((j * i + 1) * kl, columnTerm<H>(e, 6, bSquare) + rowTerm<H>(e, 6, cSquare) + 1);
    } else if constexpr (S == 5) {
      // ((v - j)·c + 1) · (i·b + 1) / (((h - i)·b + 1) · (j·c + 1)) · kl
      m = n.div(rowTerm<H>(e, 6, cStepMirrored) * columnTerm<H>(e, 6, bStep),
                columnTerm<H>(e, 7, bStepMirrored) * rowTerm<H>(e, 7, cStep)) *
          kl;
    } else {
      // ((b·i² - c·j²) / (b·i·j + 1)) mod kl
      m = n.realMod(
          n.div(columnTerm<H>(e, 6, bSquare) - rowTerm<H>(e, 6, cSquare), columnTerm<H>(e, 7, bTimes) * j + 1), kl);
    }
    e.params_.modl = n.toSingle(m);
  }
  e.params_.modl = wholeModulus(e.cellNum_, e.params_.modl);
}

// ---- family 1 --------------------------------------------------------------

template <int V, bool H>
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
    const CellReal s1 = rowTerm<H>(e, 0, sinOfCx);     // sin(c·j)
    const CellReal s2 = columnTerm<H>(e, 0, sinOfBx);  // sin(b·i)
    f = n.min(32767, (s1 * s2 + 1) * k0_5 * modl);
  } else if constexpr (V == 8) {
    const CellReal p1 = n.power(n.div(i, 1 + j), b);
    const CellReal p2 = n.power(n.div(j, 1 + i), c);
    f = n.realMod(1000 * n.tan(p1 + p2), modl);
  } else if constexpr (V == 9) {
    const CellReal co = n.cos(c * i * j);
    const CellReal si = sumTerm<H>(e, sinOfBx);  // sin(b·(i + j))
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
    const CellReal s = rowTerm<H>(e, 0, sinOfCx);      // sin(c·j)
    const CellReal co = columnTerm<H>(e, 0, cosOfBx);  // cos(b·i)
    f = n.realMod(k0_1 * (b * i * s + c * j * co), modl);
  } else if constexpr (V == 16) {
    const CellReal s = n.sin(b * i + c * j);
    const CellReal co = n.cos(c * i - b * j);
    f = n.realMod(k0_02 * (i * s - j * co), modl);
  } else if constexpr (V == 17) {
    const CellReal s = rowTerm<H>(e, 0, sinOfCx);      // sin(c·j)
    const CellReal co = columnTerm<H>(e, 0, cosOfBx);  // cos(b·i)
    f = n.realMod(k0_1 * (s * (b * i + c * j) - co * (c * i - b * j)), modl);
  } else if constexpr (V == 18) {
    const CellReal s = columnTerm<H>(e, 0, sinOf3200B);  // sin(3200·b / (1 + i))
    const CellReal co = rowTerm<H>(e, 0, cosOf2400C);    // cos(2400·c / (1 + j))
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

template <int S, bool H>
void CellKernel::radius(Engine& e) {
  const In q(e);
  CellNumeric& n = q.n;
  const CellReal i = q.i, j = q.j, b = q.b, c = q.c, kl = q.kl;
  float& r = e.cell_.r;
  if constexpr (S == 0) {
    r = n.sqrtToSingle(columnTerm<H>(e, 0, bSquare) + rowTerm<H>(e, 0, cSquare));  // b·i² + c·j²
  } else if constexpr (S == 1) {
    r = n.sqrtToSingle(columnTerm<H>(e, 0, square) + rowTerm<H>(e, 0, square));  // i² + j²
  } else if constexpr (S == 2 || S == 3) {
    const CellReal im = columnTerm<H>(e, 0, modOf10Kl);  // i mod 10·kl
    const CellReal jm = rowTerm<H>(e, 0, modOf10Kl);     // j mod 10·kl
    if constexpr (S == 2) {
      r = n.sqrtToSingle(c * (im * im) + b * (jm * jm));
    } else {
      r = n.sqrtToSingle(im * im + jm * jm);
    }
  } else if constexpr (S == 4) {
    const CellReal a1 = columnTerm<H>(e, 0, modOfHB);  // i mod h·b
    const CellReal a2 = rowTerm<H>(e, 0, modOfVC);     // j mod v·c
    const CellReal a3 = columnTerm<H>(e, 1, modOfHC);  // i mod h·c
    const CellReal a4 = rowTerm<H>(e, 1, modOfVB);     // j mod v·b
    r = n.toSingle(kl * n.abs(n.div(a1 - a2, a3 + a4 + 1)));
  } else if constexpr (S == 5) {
    const CellReal a1 = rowTerm<H>(e, 0, modOfVC);     // j mod v·c
    const CellReal a2 = columnTerm<H>(e, 0, modOfHB);  // i mod h·b
    r = n.toSingle(5 * (a1 + a2));
  } else if constexpr (S == 6) {
    r = n.sqrtToSingle(n.abs(columnTerm<H>(e, 0, bSquare) - rowTerm<H>(e, 0, cSquare)));  // |b·i² - c·j²|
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
  const CellReal r = e.cell_.r;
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
    e.cell_.phi = n.atanToSingle(n.div(j, i + 1));
    e.cell_.r = n.sqrtToSingle(i * i + j * j);
  } else {
    static_assert(S == 1);
    e.cell_.phi = n.atanToSingle(n.div(j * c, i * b + 1));
    e.cell_.r = n.sqrtToSingle(b * (i * i) + c * (j * j));
  }
}

// Sector and ring of the cell, each stored before the next is computed.
void CellKernel::sectorRing(Engine& e) {
  CellNumeric& n = e.cellNum_;
  CellState& s = e.cell_;
  const CellReal bet = e.params_.bet;
  const CellReal ro = e.params_.ro;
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
  const CellReal isec = e.cell_.isec;
  const CellReal iring = e.cell_.iring;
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
template <bool H>
void CellKernel::distances(Engine& e) {
  const In q(e);
  CellNumeric& n = q.n;
  const CellReal bi2 = columnTerm<H>(e, 0, bSquare);        // b·i²
  const CellReal chi2 = columnTerm<H>(e, 1, cSquareFromH);  // c·(h - i)²
  const CellReal hi2 = columnTerm<H>(e, 2, squareFromH);    // (h - i)²
  const CellReal cj2 = rowTerm<H>(e, 0, cSquare);           // c·j²
  const CellReal bj2 = rowTerm<H>(e, 1, bSquare);           // b·j²
  const CellReal bvj2 = rowTerm<H>(e, 2, bSquareFromV);     // b·(v - j)²
  const CellReal vj2 = rowTerm<H>(e, 3, squareFromV);       // (v - j)²
  e.cell_.d0 = n.toDouble(n.sqrt(bi2 + cj2));
  e.cell_.d1 = n.toDouble(n.sqrt(chi2 + bj2));
  e.cell_.d2 = n.toDouble(n.sqrt(bi2 + bvj2));
  e.cell_.d3 = n.toDouble((hi2 + vj2) * passTerm<H>(e, rootOfC));  // sqrt(c)
}

template <int T>
void CellKernel::family4(Engine& e) {
  const In q(e);
  CellNumeric& n = q.n;
  const CellReal d0 = e.cell_.d0, d1 = e.cell_.d1, d2 = e.cell_.d2, d3 = e.cell_.d3;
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

namespace {

// How many value formulas each family has, and geometries (radius rows of
// family 2, angle rows of family 3); a selector picks its row by remainder.
constexpr int ModulusForms = 7;
constexpr int Family1Formulas = 23;
constexpr int RadiusRows = 11;
constexpr int Family2Formulas = 10;
constexpr int AngleRows = 2;
constexpr int Family3Formulas = 5;
constexpr int Family4Formulas = 9;

}  // namespace

int16_t fig2Variants(int16_t fig) noexcept {
  switch (fig) {
    case 1: return Family1Formulas;
    case 2: return Family2Formulas;
    case 3: return Family3Formulas;
    case 4: return Family4Formulas;
    default: return 0;
  }
}

int16_t frVariants(int16_t fig) noexcept {
  switch (fig) {
    case 2: return RadiusRows;
    case 3: return AngleRows;
    default: return 0;
  }
}

CellKernel::Plan CellKernel::plan(const Engine& e, Terms terms) {
  static constexpr auto modulusForms = table<Modulus<false>, ModulusForms>();
  static constexpr auto modulusFormsWithTables = table<Modulus<true>, ModulusForms>();
  static constexpr auto family1Rows = table<Family1<false>, Family1Formulas>();
  static constexpr auto family1RowsWithTables = table<Family1<true>, Family1Formulas>();
  static constexpr auto radiusRows = table<Radius<false>, RadiusRows>();
  static constexpr auto radiusRowsWithTables = table<Radius<true>, RadiusRows>();
  static constexpr auto family2Rows = table<Family2, Family2Formulas>();
  static constexpr auto angleRows = table<Angle, AngleRows>();
  static constexpr auto family3Rows = table<Family3, Family3Formulas>();
  static constexpr auto family4Rows = table<Family4, Family4Formulas>();

  const ParameterSet& p = e.params_;
  const bool tables = terms == Terms::FromTables;
  Plan plan;
  if (p.fig < 1 || p.fig > FamilyCount) return plan;  // no family: only the epilogue runs

  // Row of a selector, as pick chooses it; -1 for none.
  auto row = [](int16_t selector, int rows) {
    const int s = selector % rows;
    return s >= 0 ? s : -1;
  };

  plan.modulus = pick(tables ? modulusFormsWithTables : modulusForms, p.imdl);
  if (plan.modulus == nullptr) plan.modulus = &modulusStep<-1>;
  const int form = row(p.imdl, ModulusForms);
  plan.constantModulus = form <= 0;
  if (tables) {
    switch (form) {
      case 1:
        plan.rowTerms[6] = rowFactor485;
        plan.columnTerms[6] = columnFactor325;
        break;
      case 4:
        plan.columnTerms[6] = bSquare;
        plan.rowTerms[6] = cSquare;
        break;
      case 5:
        plan.rowTerms[6] = cStepMirrored;
        plan.columnTerms[6] = bStep;
        plan.columnTerms[7] = bStepMirrored;
        plan.rowTerms[7] = cStep;
        break;
      case 6:
        plan.columnTerms[6] = bSquare;
        plan.rowTerms[6] = cSquare;
        plan.columnTerms[7] = bTimes;
        break;
      default: break;
    }
  }
  switch (p.fig) {
    case 1:
      plan.value = pick(tables ? family1RowsWithTables : family1Rows, p.fig2);
      if (tables) {
        switch (row(p.fig2, Family1Formulas)) {
          case 7:
            plan.rowTerms[0] = sinOfCx;
            plan.columnTerms[0] = sinOfBx;
            break;
          case 9: plan.sumTerm = sinOfBx; break;
          case 15:
          case 17:
            plan.rowTerms[0] = sinOfCx;
            plan.columnTerms[0] = cosOfBx;
            break;
          case 18:
            plan.columnTerms[0] = sinOf3200B;
            plan.rowTerms[0] = cosOf2400C;
            break;
          default: break;
        }
      }
      break;
    case 2:
      plan.geometry = pick(tables ? radiusRowsWithTables : radiusRows, p.fr);
      plan.value = pick(family2Rows, p.fig2);
      if (tables) {
        switch (row(p.fr, RadiusRows)) {
          case 2:
          case 3:
            plan.columnTerms[0] = modOf10Kl;
            plan.rowTerms[0] = modOf10Kl;
            break;
          case 4:
            plan.columnTerms[0] = modOfHB;
            plan.rowTerms[0] = modOfVC;
            plan.columnTerms[1] = modOfHC;
            plan.rowTerms[1] = modOfVB;
            break;
          case 5:
            plan.rowTerms[0] = modOfVC;
            plan.columnTerms[0] = modOfHB;
            break;
          case 0:
          case 6:
            plan.columnTerms[0] = bSquare;
            plan.rowTerms[0] = cSquare;
            break;
          case 1:
            plan.columnTerms[0] = square;
            plan.rowTerms[0] = square;
            break;
          default: break;
        }
      }
      break;
    case 3:
      plan.geometry = pick(angleRows, p.fr);
      plan.sectors = &sectorRing;
      plan.value = pick(family3Rows, p.fig2);
      break;
    default:
      plan.geometry = tables ? &distances<true> : &distances<false>;
      if (tables) {
        plan.columnTerms[0] = bSquare;
        plan.columnTerms[1] = cSquareFromH;
        plan.columnTerms[2] = squareFromH;
        plan.rowTerms[0] = cSquare;
        plan.rowTerms[1] = bSquare;
        plan.rowTerms[2] = bSquareFromV;
        plan.rowTerms[3] = squareFromV;
        plan.passTerm = rootOfC;
      }
      plan.value = pick(family4Rows, p.fig2);
      break;
  }
  return plan;
}

Engine::CellTerm CellKernel::scratchTerm(Term f, CellReal x, const TermIn& in) {
  FaultState scratch;
  CellNumeric n(scratch);
  try {
    const CellReal v = f(n, x, in);
    return {v, scratch.pending() == 0};
  } catch (const ErrorReport&) {
    return {};
  }
}

void CellKernel::preparePass(Engine& e, const Plan& p) {
  const TermIn in = termIn(e);
  for (size_t slot = 0; slot < p.rowTerms.size(); ++slot) {
    if (p.rowTerms[slot] == nullptr) continue;
    std::vector<Engine::CellTerm>& rows = e.rowTerms_[slot];
    rows.resize(static_cast<size_t>(e.maxRow_) + 1);
    for (int row = 0; row <= e.maxRow_; ++row) {
      rows[static_cast<size_t>(row)] = scratchTerm(p.rowTerms[slot], CellReal(int16_t(row)), in);
    }
  }
  if (p.sumTerm != nullptr) {
    e.sumTerms_.resize(static_cast<size_t>(e.maxColumn_ + e.maxRow_) + 1);
    for (int sum = 0; sum <= e.maxColumn_ + e.maxRow_; ++sum) {
      e.sumTerms_[static_cast<size_t>(sum)] = scratchTerm(p.sumTerm, CellReal(sum), in);
    }
  }
  if (p.passTerm != nullptr) e.passTerm_ = scratchTerm(p.passTerm, 0, in);
}

void CellKernel::prepareColumn(Engine& e, const Plan& p) {
  const TermIn in = termIn(e);
  for (size_t slot = 0; slot < p.columnTerms.size(); ++slot) {
    if (p.columnTerms[slot] != nullptr) e.columnTerms_[slot] = scratchTerm(p.columnTerms[slot], e.i_, in);
  }
}

// One cell: the family's steps, then the epilogue on the cell's raw value
// (lo and hi follow the raw value, the cell keeps its remainder by kl).
void CellKernel::run(Engine& e, const Plan& p) {
  if (p.geometry) p.geometry(e);
  if (p.modulus) p.modulus(e);
  if (p.sectors) p.sectors(e);
  if (p.value) p.value(e);

  int16_t& cell = e.grid_.at(e.x_, e.j_);
  const int16_t g = cell;
  if (g < e.lo_) e.lo_ = g;
  if (g > e.hi_) e.hi_ = g;
  const int kl = e.params_.kl;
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
  if (params_.isw == 1) x = num_.roundToInt16(Real(extents_.hPix) - column);
  if (x < 0 || x > maxColumn_) num_.faults().fail(err::BadIndex, place::CellIndex);
  return static_cast<int16_t>(x);
}

void Engine::cellRoutine() {
  if (j_ < 0 || j_ > maxRow_) num_.faults().fail(err::BadIndex, place::CellIndex);
  x_ = storeColumn(i_);
  CellKernel::run(*this, CellKernel::plan(*this));
}

// The cells of the pass, column by column. Kept out of line: where
// exceptions are implemented by the runtime (WebAssembly), every call made
// inside a try block goes through a slow trampoline, so the loop's calls to
// the cell steps must not sit in gridPass's try block itself.
bool Engine::passCells() {
  FaultState& faults = num_.faults();
  const bool normal = draw_.pictureMode == 1;
  CellKernel::Plan plan = CellKernel::plan(*this, CellKernel::Terms::FromTables);
  if (normal) CellKernel::preparePass(*this, plan);
  for (int column = 0; column <= maxColumn_; ++column) {
    i_ = static_cast<int16_t>(column);
    if (normal) {
      x_ = storeColumn(column);
      CellKernel::prepareColumn(*this, plan);
    }
    for (int row = 0; row <= maxRow_; ++row) {
      j_ = static_cast<int16_t>(row);
      if (checkEachCell_ && faults.pending() != 0) return false;
      if (normal) {
        CellKernel::run(*this, plan);
        // A constant modulus is set by the first cell for all of them.
        if (plan.constantModulus) {
          plan.modulus = nullptr;
          plan.constantModulus = false;
        }
      } else {
        grid_.at(column, row) = 0;
      }
    }
  }
  return true;
}

PassResult Engine::gridPass() {
  passError_ = {};
  if (params_.kl <= 0) return PassResult::Faulted;

  FaultState& faults = num_.faults();
  if (draw_.pictureMode == 1 || draw_.pictureMode == 2) {
    try {
      if (!passCells()) return PassResult::Faulted;
    } catch (const ErrorReport& error) {
      passError_ = error;
      faults.raise(error.number);
      return PassResult::Faulted;
    }
  }
  if (faults.pending() != 0) return PassResult::Faulted;
  return int{hi_} - int{lo_} < 1 ? PassResult::Empty : PassResult::Drawable;
}

}  // namespace mv
