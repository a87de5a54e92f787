// basE91 interoperability with an independent implementation from the npm
// registry (node-base91): random data encoded by one decodes with the other,
// both ways, and both encoders write the same text.
// Usage: node base91_interop.js PIPE_TOOL MODULE_DIR
'use strict';
const { execFileSync } = require('child_process');
const assert = require('assert');

const [tool, moduleDir] = process.argv.slice(2);
const other = require(moduleDir);

// Deterministic data: lengths 0..400, then larger ones; random, zero and FF runs.
let seed = 91;
const next = () => (seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 24;
const inputs = [];
for (let n = 0; n <= 400; n++) inputs.push(Buffer.from(Array.from({ length: n }, next)));
for (const n of [1413, 4096, 10007, 65536, 250000]) {
  inputs.push(Buffer.from(Array.from({ length: n }, next)));
  inputs.push(Buffer.alloc(n, 0x00));
  inputs.push(Buffer.alloc(n, 0xff));
}

const run = (mode, lines) =>
  execFileSync(tool, [mode], { input: lines.join('\n') + '\n', maxBuffer: 1 << 28 })
    .toString().split('\n').slice(0, lines.length);

// Ours encodes, theirs decodes; the texts are identical.
const ours = run('encode', inputs.map((b) => b.toString('hex')));
inputs.forEach((b, i) => {
  assert.strictEqual(ours[i], other.encode(b), `encoder text differs for input ${i} (${b.length} bytes)`);
  assert.ok(other.decode(ours[i]).equals(b), `their decoder rejects our text for input ${i}`);
});

// Theirs encodes (with spaces mixed in, which both skip), ours decodes.
const texts = inputs.map((b, i) => {
  const t = other.encode(b);
  return i % 3 ? t : t.replace(/(.{7})/g, '$1 ');
});
const decoded = run('decode', texts);
inputs.forEach((b, i) => {
  assert.strictEqual(decoded[i], b.toString('hex'), `our decoder differs for input ${i} (${b.length} bytes)`);
});

console.log(`basE91 interop: ${inputs.length} inputs both ways agree`);
