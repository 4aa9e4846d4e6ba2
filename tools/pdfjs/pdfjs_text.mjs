// Prints the text of every page of a PDF file as pdf.js (pdfjs-dist) reads
// it: the items of each page in order, a line break where pdf.js ends a line,
// a form feed after each page.
//   node pdfjs_text.mjs FILE.pdf
// pdfjs-dist is looked up from the folder given in MARQUILL_PDFJS (its
// node_modules parent) or the usual node resolution.
// Standard output carries the text alone: pdf.js reports its warnings through
// console.log (some at load, before any verbosity option applies), so the
// console goes to standard error.
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";

for (const name of ["log", "info", "warn", "debug"]) {
  console[name] = (...args) => console.error(...args);
}

const base = process.env.MARQUILL_PDFJS || process.cwd();
const require = createRequire(path.join(base, "node_modules", "noop.js"));
const pdfjsMain = require.resolve("pdfjs-dist/legacy/build/pdf.mjs");
const pdfjs = await import(pathToFileURL(pdfjsMain).href);
const root = path.resolve(path.dirname(pdfjsMain), "..", "..");

const data = new Uint8Array(await readFile(process.argv[2]));
const doc = await pdfjs.getDocument({
  data,
  cMapUrl: path.join(root, "cmaps") + "/",
  cMapPacked: true,
  standardFontDataUrl: path.join(root, "standard_fonts") + "/",
  useSystemFonts: false,
  verbosity: 0,
}).promise;
let out = "";
for (let n = 1; n <= doc.numPages; ++n) {
  const page = await doc.getPage(n);
  const content = await page.getTextContent();
  for (const item of content.items) {
    out += item.str;
    if (item.hasEOL) out += "\n";
  }
  out += "\n\f";
}
process.stdout.write(out);
