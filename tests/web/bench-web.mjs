// The browser build's figures: the bundle's size with brotli (the code the
// browser must fetch before anything runs: wasm + js + html + loader, and the
// packaged content and glyph atlases separately), and the time from navigation
// to the first drawn frame on loopback, median of several fresh loads.
//
//   node tests/web/bench-web.mjs [--loads N]      (./x web-bench builds first)
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { launchBrowser, serveGame, webDir } from "./support.mjs";

const loads = Number(process.argv[process.argv.indexOf("--loads") + 1]) || 7;

const brotli = (file) => zlib.brotliCompressSync(fs.readFileSync(path.join(webDir, file)), {
  params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: fs.statSync(path.join(webDir, file)).size },
}).length;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

const code = ["glenmarrow.wasm", "glenmarrow.js", "index.html", "loader.js"];
let codeRaw = 0, codeBrotli = 0;
console.log("bundle (brotli quality 11):");
for (const f of code) {
  const raw = fs.statSync(path.join(webDir, f)).size, b = brotli(f);
  codeRaw += raw;
  codeBrotli += b;
  console.log(`  ${f.padEnd(18)} ${kb(raw).padStart(10)} -> ${kb(b).padStart(9)}`);
}
console.log(`  ${"code in all".padEnd(18)} ${kb(codeRaw).padStart(10)} -> ${kb(codeBrotli).padStart(9)}   (goal: at most 700 KB)`);
const dataRaw = fs.statSync(path.join(webDir, "glenmarrow.data")).size;
console.log(`  ${"glenmarrow.data".padEnd(18)} ${kb(dataRaw).padStart(10)} -> ${kb(brotli("glenmarrow.data")).padStart(9)}   (content and glyph atlases)`);

const server = await serveGame({ scene: 0, seed: 7 });
const browser = await launchBrowser();
const times = [];
try {
  for (let i = 0; i < loads; i++) {
    // A new context each time: nothing cached, no save game.
    const context = await browser.newContext({ viewport: { width: 540, height: 960 } });
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.glenmarrow && window.glenmarrow.firstFrameMs() !== null, null,
                               { timeout: 60_000 });
    times.push(await page.evaluate(() => window.glenmarrow.firstFrameMs()));
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`navigation to the first drawn frame, ${loads} fresh loads on loopback: median ${median.toFixed(0)} ms ` +
            `(fastest ${times[0].toFixed(0)}, slowest ${times[times.length - 1].toFixed(0)}; goal: within 1000 ms)`);
