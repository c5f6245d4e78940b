// What the browser tests share: the build served on a free loopback port,
// Debian's Chromium driven through playwright-core, the page's state report,
// touch gestures sent as real touch events, and picture checks done in the
// page itself (a screenshot decoded by the browser into pixels).
import { execFileSync, spawn } from "node:child_process";
import readline from "node:readline";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { serve } from "../../tools/web-serve.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const webDir = path.resolve(process.env.GM_WEB_DIR || path.join(here, "../../build/web"));
export const screenshotDir = path.join(webDir, "test-screenshots");

function findChromium() {
  if (process.env.GM_CHROMIUM) return process.env.GM_CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {}
  }
  throw new Error("no Chromium on PATH (./x test installs Debian's chromium); GM_CHROMIUM may name one");
}

// Serves build/web with these settings in its config.json; resolves to { url, close }.
export async function serveGame({ settings = {}, seed = 7, scene } = {}) {
  if (!fs.existsSync(path.join(webDir, "glenmarrow.wasm")))
    throw new Error(`${webDir} has no glenmarrow.wasm: build it with ./x web --no-serve`);
  const server = await serve({ root: webDir, host: "127.0.0.1", port: 0, settings, seed, scene });
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    // The machine's network is closed: no background calls home.
    args: ["--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
           "--disable-quic", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
  });
}

export const desktopViewport = { viewport: { width: 540, height: 960 } };
export const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// A page that records console errors and uncaught exceptions.
export async function openGame(context, url) {
  const page = await context.newPage();
  page.problems = [];
  page.on("console", (m) => { if (m.type() === "error") page.problems.push(`console error: ${m.text()}`); });
  page.on("pageerror", (e) => page.problems.push(`page error: ${e.message}`));
  await page.goto(url);
  await page.waitForFunction(() => window.glenmarrow && window.glenmarrow.firstFrameMs() !== null
                                   || !document.getElementById("failure").hidden, null, { timeout: 60_000 });
  const failure = await page.evaluate(() => document.getElementById("failure").hidden ? null
                                            : document.querySelector("#failure .message").textContent);
  if (failure) throw new Error(`the page shows a failure: ${failure}`);
  return page;
}

export const state = (page) => page.evaluate(() => window.glenmarrow.state());

// Waits until the state report satisfies `test` (a function of the report).
export async function waitForState(page, test, what, timeout = 30_000) {
  const start = Date.now();
  let last;
  while (Date.now() - start < timeout) {
    last = await state(page);
    if (last && test(last)) return last;
    await page.waitForTimeout(50);
  }
  throw new Error(`timed out waiting for ${what}; the state was ${JSON.stringify(last)}`);
}

// The main menu's play button on the page, in CSS pixels.
export async function playButton(page) {
  await waitForState(page, (s) => s.menuStatus === 2, "the main menu");
  let p = null;
  for (let i = 0; i < 100 && !p; i++) {
    p = await page.evaluate(() => window.glenmarrow.screenPoint("MenuGroup/MainMenu/Buttons/Button_TapToPlay",
                                                               "HUDMainGroup/HUDCamera"));
    if (!p) await page.waitForTimeout(50);
  }
  if (!p) throw new Error("the play button is not on the screen");
  return p;
}

// Touches as a phone's touch screen delivers them, through the browser's input pipeline.
export async function touchSwipe(page, from, to, steps = 6) {
  const cdp = await page.context().newCDPSession(page);
  const at = (p) => [{ x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1 }];
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: at(from) });
  for (let i = 1; i <= steps; i++) {
    await page.waitForTimeout(16);
    const t = i / steps;
    await cdp.send("Input.dispatchTouchEvent",
                   { type: "touchMove", touchPoints: at({ x: from.x + (to.x - from.x) * t, y: from.y + (to.y - from.y) * t }) });
  }
  await page.waitForTimeout(16);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await cdp.detach();
}

// Pixel statistics of a screenshot, decoded by the browser: how many distinct
// colours (quantised) and the mean colour of a region (CSS pixels).
export async function pictureStats(page, png, region) {
  return page.evaluate(async ({ data, region }) => {
    const blob = await (await fetch(`data:image/png;base64,${data}`)).blob();
    const bitmap = await createImageBitmap(blob);
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = c.getContext("2d");
    g.drawImage(bitmap, 0, 0);
    const scale = bitmap.width / window.innerWidth;
    const r = region || { x: 0, y: 0, width: window.innerWidth, height: window.innerHeight };
    const px = g.getImageData(Math.round(r.x * scale), Math.round(r.y * scale),
                              Math.max(1, Math.round(r.width * scale)), Math.max(1, Math.round(r.height * scale))).data;
    const colours = new Set();
    const mean = [0, 0, 0];
    for (let i = 0; i < px.length; i += 4) {
      colours.add((px[i] >> 3) << 10 | (px[i + 1] >> 3) << 5 | (px[i + 2] >> 3));
      for (let k = 0; k < 3; k++) mean[k] += px[i + k];
    }
    const n = px.length / 4;
    return { width: bitmap.width, height: bitmap.height, distinctColours: colours.size, mean: mean.map((m) => m / n) };
  }, { data: png.toString("base64"), region });
}

export async function saveScreenshot(page, name) {
  fs.mkdirSync(screenshotDir, { recursive: true });
  const png = await page.screenshot({ path: path.join(screenshotDir, name) });
  return png;
}

// The reference ad-configuration server of the native build, on a free port;
// resolves to { url, requests (parsed log lines so far), close }.
export async function startAdServer(rulesFile) {
  const binary = path.resolve(process.env.GM_ADSERVER || path.join(here, "../../build/debug/adserver"));
  if (!fs.existsSync(binary)) throw new Error(`${binary} is missing: ./x test builds it`);
  const child = spawn(binary, ["--port", "0", "--rules", rulesFile], { stdio: ["ignore", "pipe", "inherit"] });
  const requests = [];
  const lines = readline.createInterface({ input: child.stdout });
  const url = await new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`adserver exited with ${code}`)));
    lines.on("line", (line) => {
      const m = /^listening on (http:\/\/\S+)$/.exec(line);
      if (m) resolve(m[1]);
      else if (line.startsWith("{")) requests.push(JSON.parse(line));
    });
  });
  return { url, requests, close: () => { child.kill(); } };
}

// Taps the immediate-mode GUI button with this label once it shows.
export async function tapGuiButton(page, label, timeout = 30_000) {
  const start = Date.now();
  while (Date.now() - start < timeout) {
    const p = await page.evaluate((label) => window.glenmarrow.guiButton(label), label);
    if (p) {
      await page.touchscreen.tap(p.x, p.y);
      return p;
    }
    await page.waitForTimeout(50);
  }
  throw new Error(`no "${label}" button showed`);
}
