// The page's program sleeps through ASYNCIFY, which rewrites every function
// that may be on the stack during a sleep so that it can be unwound and
// resumed; that costs time in every call and loop it touches. The grid
// pass, the cell steps and the renderers never sleep, and web/asyncify-
// remove.txt keeps them out of it. This reads the module's code and checks
// that none of them tests the unwinding state.
//
// The optimizer inlines gridPass and the body of renderInto into the
// program's picture pass, which does sleep; what is left of them there are
// a few calls a picture: the loop over the cells (passCells) and the
// renderers' sweeps (their lambdas) stay functions of their own.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const { readFileSync } = require('node:fs');
const path = require('node:path');

// The module as the site serves it; its symbol map stays in the build folder.
const wasm = path.join(process.env.MORVANEL_WEB, 'morvanel.wasm');
const symbols = path.join(process.env.MORVANEL_WEB_BUILD, 'morvanel.js.symbols');

// What must run at full speed: the pass, its cell steps and the renderers
// with the point primitives they call.
const FULL_SPEED = [
  /^mv::Engine::passCells\(/,
  /mv::CellKernel::/,
  /mv::Engine::renderInto</,
  /^mv::Screen::(setPoint|setWholePoint|pointsDone)\(/,
  // and the arithmetic they compute with.
  /^mv::BasicNumeric</,
  /mv::Extended::/,
  /^mv::(operator[-+*/]|sqrt|fmod|atan|exp|log|floor|trunc)\(mv::Extended/,
  /^mv::(roundedClearly|remainderWithQuotient)\(/,
  /^mv::(dd|ext)::/,
];
// These must be there by name, or the check would pass on nothing.
const REQUIRED = [/^mv::Engine::passCells\(/, /^void mv::Engine::renderInto<mv::Screen>\(.*'lambda/, /mv::CellKernel::family1</];

// Function names by index of the module's own functions (the symbol map
// counts the imported ones first).
function functionNames(text, imports) {
  const names = new Map();
  for (const line of text.split('\n')) {
    const m = line.match(/^(\d+):(.*)$/);
    if (!m) continue;
    const name = m[2].replace(/\\([0-9a-f]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
    names.set(Number(m[1]) - imports, name);
  }
  return names;
}

// The bodies of the module's functions in the text format, by index.
function functionBodies(wat) {
  const bodies = new Map();
  let current = null;
  let lines = [];
  for (const line of wat.split('\n')) {
    const m = line.match(/^ \(func \$(\d+)[ )]/);
    if (m) {
      if (current !== null) bodies.set(current, lines.join('\n'));
      current = Number(m[1]);
      lines = [];
    } else if (current !== null) {
      lines.push(line);
    }
  }
  if (current !== null) bodies.set(current, lines.join('\n'));
  return bodies;
}

test('ASYNCIFY leaves the grid pass, the cell steps and the renderers uninstrumented', () => {
  const wat = execFileSync('wasm-dis', [wasm], { encoding: 'utf8', maxBuffer: 1 << 28 });
  const imports = (wat.match(/^ \(import .*\(func /gm) || []).length;
  const names = functionNames(readFileSync(symbols, 'utf8'), imports);
  const bodies = functionBodies(wat);
  const byName = new Map([...names].map(([index, name]) => [name, index]));

  // asyncify_start_unwind sets the state global to 1: that global is the one
  // an instrumented function tests.
  const start = byName.get('asyncify_start_unwind');
  assert.ok(start !== undefined, 'the module has no asyncify_start_unwind');
  const state = bodies.get(start).match(/\(global\.set (\$\S+)\s*\(i32\.const 1\)/);
  assert.ok(state, 'asyncify_start_unwind does not set a state global');
  const testsState = new RegExp(`global\\.get ${state[1].replace(/\$/g, '\\$')}(?![\\w$])`);

  for (const pattern of REQUIRED) {
    assert.ok([...names.values()].some((n) => pattern.test(n)), `no function ${pattern} in the module`);
  }
  const instrumented = [];
  let checked = 0;
  for (const [index, name] of names) {
    if (!FULL_SPEED.some((p) => p.test(name))) continue;
    ++checked;
    if (testsState.test(bodies.get(index) || '')) instrumented.push(name);
  }
  assert.ok(checked > 20, `only ${checked} functions checked`);
  assert.deepStrictEqual(instrumented, [], 'instrumented by ASYNCIFY');
});
