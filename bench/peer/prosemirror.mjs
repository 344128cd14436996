// The peer's two directions over the same inputs as scrivo_bench: the
// CommonMark specification text and a 1 MB text made by repeating it.
// Prints one JSON object: {"commonmark": {...}, "1MB": {...}} with milliseconds
// per run.
//
//   node prosemirror.mjs SPEC_TXT
import {defaultMarkdownParser, defaultMarkdownSerializer} from "prosemirror-markdown";
import fs from "fs";

const commonMark = fs.readFileSync(process.argv[2], "utf8");
let megabyte = "";
while (Buffer.byteLength(megabyte) < 1 << 20) megabyte += commonMark;
megabyte = Buffer.from(megabyte).subarray(0, 1 << 20).toString("utf8");

// Runs `fn` until about a second has passed (at least 3 times, after warming
// up) and gives the mean time of one run.
function time(fn) {
  for (let i = 0; i < 3; i++) fn();
  let runs = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (runs < 3 || elapsed < 1e9) {
    fn();
    runs++;
    elapsed = Number(process.hrtime.bigint() - start);
  }
  return elapsed / runs / 1e6;
}

const result = {};
for (const [name, text] of [["commonmark", commonMark], ["1MB", megabyte]]) {
  const doc = defaultMarkdownParser.parse(text);
  result[name] = {
    markdownToJson: time(() => JSON.stringify(defaultMarkdownParser.parse(text).toJSON())),
    jsonToMarkdown: time(() => defaultMarkdownSerializer.serialize(doc)),
  };
}
console.log(JSON.stringify(result));
