// Puts scrivo_bench's figures (Google Benchmark JSON) next to the peer's and
// prints the ratios against the targets.
//
//   node compare.mjs SCRIVO_JSON PEER_JSON
import fs from "fs";

const ours = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const peer = JSON.parse(fs.readFileSync(process.argv[3], "utf8"));
const names = {
  MarkdownToJson: (input) => `conversion/${input}/markdown_to_json`,
  CmarkHtmlPlusGumbo: (input) => `conversion/${input}/peer_cmark_html_plus_gumbo`,
  JsonToMarkdown: (input) => `conversion_back/${input}/json_to_markdown`,
};
const ms = (name, input) => {
  const run = ours.benchmarks.find((b) => b.run_name === names[name](input) && b.run_type === "iteration");
  const scale = {ns: 1e-6, us: 1e-3, ms: 1, s: 1e3}[run.time_unit];
  return run.real_time * scale;
};
const row = (cells) => console.log(cells.map((c, i) => String(c).padEnd(i ? 14 : 44)).join(""));
let met = true;
for (const input of ["commonmark", "1MB"]) {
  const toJson = ms("MarkdownToJson", input);
  const floor = ms("CmarkHtmlPlusGumbo", input);
  const toMarkdown = ms("JsonToMarkdown", input);
  const peerToJson = peer[input].markdownToJson;
  const peerToMarkdown = peer[input].jsonToMarkdown;
  console.log(`\n== ${input}`);
  row(["", "ours (ms)", "other (ms)", "ratio", "target"]);
  const checks = [
    ["Markdown -> JSON vs prosemirror parse+stringify", toJson, peerToJson, toJson / peerToJson, "< 1", toJson < peerToJson],
    ["Markdown -> JSON vs cmark HTML + gumbo alone", toJson, floor, toJson / floor, "<= 1.5", toJson <= 1.5 * floor],
    ["JSON -> Markdown vs prosemirror serializer", toMarkdown, peerToMarkdown, peerToMarkdown / toMarkdown, ">= 20x faster", peerToMarkdown >= 20 * toMarkdown],
  ];
  for (const [what, a, b, ratio, target, ok] of checks) {
    row([what, a.toFixed(2), b.toFixed(2), ratio.toFixed(2), `${target} ${ok ? "met" : "MISSED"}`]);
    met &&= ok;
  }
}
console.log(met ? "\nall targets met" : "\nsome targets missed");
