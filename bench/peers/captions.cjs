// Peers of bench/caption_search.cpp: npm webvtt-parser and node-webvtt on the
// same WebVTT files, and JavaScript's filter on the same cue texts, timed
// in-process (medians). Fails when counts or first and last cues differ.
// Usage: node captions.cjs SCRATCH NATIVE_JSON
'use strict';
const fs = require('fs');
const path = require('path');
const scratch = process.argv[2];
const req = (name) => require(path.join(scratch, 'node_modules', name));
const { WebVTTParser } = req('webvtt-parser');
const nodeWebvtt = req('node-webvtt');

const fixtures = path.join(scratch, 'fixtures');
const native = JSON.parse(fs.readFileSync(process.argv[3], 'utf8')).benchmarks;
const nativeMs = (prefix) => {
  const b = native.find((x) => x.name === prefix || x.name.startsWith(prefix + '/'));
  if (!b) throw new Error('no native result for ' + prefix);
  const scale = { ns: 1e-6, us: 1e-3, ms: 1 }[b.time_unit];
  return b.real_time * scale;
};

const median = (fn, runs) => {
  for (let i = 0; i < 2; i++) fn();
  const t = [];
  let result;
  for (let i = 0; i < runs; i++) {
    const s = process.hrtime.bigint();
    result = fn();
    t.push(Number(process.hrtime.bigint() - s) / 1e6);
  }
  t.sort((a, b) => a - b);
  return { ms: t[Math.floor(t.length / 2)], result };
};

let failed = false;
const fail = (message) => {
  console.log('MISMATCH ' + message);
  failed = true;
};

const summary = {};
const hits = {};
for (const line of fs.readFileSync(path.join(fixtures, 'native-cues.tsv'), 'utf8').split('\n')) {
  if (!line) continue;
  const f = line.split('\t');
  if (f[1] === 'query') hits[f[0] + '/' + f[2]] = Number(f[3]);
  else summary[f[0]] = { count: Number(f[1]), firstStart: Number(f[2]), firstText: JSON.parse(f[3]),
                         lastStart: Number(f[4]), lastText: JSON.parse(f[5]) };
}

const check = (peer, name, cues, start, text) => {
  const want = summary[name];
  if (cues.length !== want.count) return fail(`${peer} ${name}: ${cues.length} cues, native ${want.count}`);
  const first = cues[0], last = cues[cues.length - 1];
  if (Math.trunc(start(first)) !== want.firstStart || text(first) !== want.firstText ||
      Math.trunc(start(last)) !== want.lastStart || text(last) !== want.lastText)
    fail(`${peer} ${name}: first or last cue differs`);
};

console.log('file\tnative_ms\tpeer\tpeer_ms\tratio');
const counts = [2000, 20000, 200000];
for (const [variant, unicode] of [['ascii', 0], ['unicode', 1]]) {
  for (const n of counts) {
    const name = `${variant}_${n}`;
    const text = fs.readFileSync(path.join(fixtures, name + '.vtt'), 'utf8');
    const ours = nativeMs(`BM_ParseAndBuild/vtt:1/unicode:${unicode}/cues:${n}`);
    const runs = n >= 200000 ? 5 : 11;
    const a = median(() => new WebVTTParser().parse(text, 'metadata').cues, runs);
    check('webvtt-parser', name, a.result, (c) => c.startTime, (c) => c.text);
    const b = median(() => nodeWebvtt.parse(text, { strict: false }).cues, runs);
    check('node-webvtt', name, b.result, (c) => c.start, (c) => c.text);
    for (const [peer, r] of [['webvtt-parser', a], ['node-webvtt', b]])
      console.log(`${name}\t${ours.toFixed(3)}\t${peer}\t${r.ms.toFixed(3)}\t${(r.ms / ours).toFixed(1)}x`);
  }
}

const queries = ['the', 'quartz', 'zzzz'];
for (const n of [20000, 200000]) {
  const name = `ascii_${n}`;
  const texts = fs.readFileSync(path.join(fixtures, name + '.jsonl'), 'utf8')
    .split('\n').filter((l) => l).map((l) => JSON.parse(l));
  queries.forEach((q, qi) => {
    const r = median(() => texts.filter((c) => c.replace(/ /g, '').toLowerCase().includes(q)).length, 11);
    if (r.result !== hits[`${name}/${q}`]) fail(`filter ${name} "${q}": ${r.result} hits, native ${hits[`${name}/${q}`]}`);
    const ours = nativeMs(`BM_Match/cues:${n}/query:${qi}`);
    console.log(`${name} "${q}"\t${ours.toFixed(3)}\tfilter\t${r.ms.toFixed(3)}\t${(r.ms / ours).toFixed(1)}x`);
  });
}
if (failed) process.exit(1);
