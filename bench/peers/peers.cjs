// Times the same rewrite written in JavaScript (rewrite.cjs, checked against
// the library's output on every file first), npm hls-parser (parse +
// stringify) and m3u8-parser (parse) on the fixture files and compares them
// with the native benchmark's JSON results. Exits with 1 when the JavaScript
// rewrite's output differs from the library's.
'use strict';
const fs = require('fs');
const path = require('path');
const {rewriteMain, rewriteMedia} = require('./rewrite.cjs');

const [scratch, nativeJson] = process.argv.slice(2);
const modules = path.join(scratch, 'node_modules');
const HLS = require(path.join(modules, 'hls-parser'));
const { Parser } = require(path.join(modules, 'm3u8-parser'));

// Microseconds per call: warm up, then repeat until half a second has passed.
function time(fn) {
  for (let i = 0; i < 20; i++) fn();
  let iterations = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0n;
  while (elapsed < 500_000_000n) {
    fn();
    iterations++;
    elapsed = process.hrtime.bigint() - start;
  }
  return Number(elapsed) / 1000 / iterations;
}

// Fixture file -> the native benchmark timed on the same text.
function nativeName(file) {
  let m;
  if ((m = /^master-(\d+)\.m3u8$/.exec(file))) {
    return `BM_RewriteMaster/variants:${m[1]}/active:0/captions:0`;
  }
  if ((m = /^media-(cmaf|files)-(\d+)\.m3u8$/.exec(file))) {
    return `BM_RewriteMedia/segments:${m[2]}/cmaf:${m[1] === 'cmaf' ? 1 : 0}`;
  }
  return null;
}

const native = new Map();
for (const b of JSON.parse(fs.readFileSync(nativeJson, 'utf8')).benchmarks) {
  const scale = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 }[b.time_unit];
  native.set(b.name, b.real_time * scale);
}

const fixtures = path.join(scratch, 'fixtures');
const urls = JSON.parse(fs.readFileSync(path.join(fixtures, 'urls.json'), 'utf8'));
const rows = [];
let differing = 0;
for (const file of fs.readdirSync(fixtures).sort()) {
  const name = nativeName(file);
  if (!name || !native.has(name)) continue;
  const text = fs.readFileSync(path.join(fixtures, file), 'utf8');
  const expected = fs.readFileSync(path.join(fixtures, `${file}.rewritten`), 'utf8');
  const same = file.startsWith('master-')
    ? () => rewriteMain(text, urls.manifestUrl)
    : () => rewriteMedia(text, urls.mediaUrl).text;
  const output = same();
  if (output !== expected) {
    let at = 0;
    while (at < output.length && output[at] === expected[at]) ++at;
    console.error(`${file}: the JavaScript rewrite differs from the library's at character ${at}`);
    ++differing;
    continue;
  }
  const js = time(same);
  const hls = time(() => HLS.stringify(HLS.parse(text)));
  const m3u8 = time(() => {
    const parser = new Parser();
    parser.push(text);
    parser.end();
    return parser.manifest;
  });
  const own = native.get(name);
  rows.push({file, kib: (text.length / 1024).toFixed(1), own, js, hls, m3u8});
}
if (differing) {
  console.error(`${differing} playlist(s) rewritten differently: no ratio is comparable`);
  process.exit(1);
}

const fmt = (us) => us.toFixed(1).padStart(10);
const ratio = (us, own) => `(${(us / own).toFixed(1).padStart(6)}x)`;
console.log(
  'file                       KiB   native µs   same in JS µs (ratio)  hls-parser µs (ratio)  m3u8-parser µs (ratio)');
for (const r of rows) {
  console.log(
    `${r.file.padEnd(24)} ${r.kib.padStart(6)} ${fmt(r.own)} ${fmt(r.js)} ${ratio(r.js, r.own)}` +
      ` ${fmt(r.hls)} ${ratio(r.hls, r.own)} ${fmt(r.m3u8)} ${ratio(r.m3u8, r.own)}`);
}
const lowest = (key) => Math.min(...rows.map((r) => r[key] / r.own)).toFixed(1);
console.log(`lowest ratio against the same rewrite in JavaScript: ${lowest('js')}x ` +
            '(no target: the like-for-like reference, same output checked)');
console.log(`lowest ratio against hls-parser: ${lowest('hls')}x (aim: at least 10x)`);
