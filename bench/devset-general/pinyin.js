// Reads a JSON list of clauses, prints per clause its toneless syllables
// (ü as v) where pinyin-pro and pinyin (with segmentit) agree, else null.
const { pinyin: pro } = require("pinyin-pro");
const pinyinLib = require("pinyin");
const fs = require("fs");
const clauses = JSON.parse(fs.readFileSync(0, "utf8"));
const norm = (s) => s.toLowerCase().replace(/ü/g, "v");
const out = clauses.map((c) => {
  const a = pro(c, { toneType: "none", type: "array", v: true }).map(norm);
  const b = (pinyinLib.default || pinyinLib)(c, { style: 0, segment: "segmentit" }).map((x) => norm(x[0]));
  if (a.length !== c.length || b.length !== c.length) return null;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i] || !/^[a-z]+$/.test(a[i])) return null;
  return a.join(" ");
});
process.stdout.write(JSON.stringify(out));
