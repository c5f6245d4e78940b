// A player's launch in the browser, from the start scene: the consent prompt
// on the first start and not on the second, the main menu of the game scene,
// the ad manager's configuration requests reaching the reference server, and
// leaving through the back gesture and the exit prompt.
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { launchBrowser, openGame, phone, playButton, saveScreenshot, serveGame, startAdServer, state, tapGuiButton,
         waitForState } from "./support.mjs";

const rules = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../tools/adserver/play-rules.json");
let adServer, server, browser;
before(async () => {
  adServer = await startAdServer(rules);
  server = await serveGame({ settings: { adServer: adServer.url }, seed: 7 });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
  adServer?.close();
});

test("first start: consent, the main menu and the configuration requests; the second asks no more; back and EXIT leave", { timeout: 180_000 }, async () => {
  const context = await browser.newContext(phone);
  const page = await openGame(context, server.url);
  assert.equal((await state(page)).scene, "Start");
  await tapGuiButton(page, "ACCEPT");
  await waitForState(page, (s) => s.scene === "Scene_1", "the game scene after the consent");
  await playButton(page);
  await saveScreenshot(page, "phone-first-start.png");

  const paths = async () => adServer.requests.map((r) => r.path);
  for (const p of ["/sdk/banner.aspx", "/sdk/inter.aspx", "/sdk/reward.aspx"]) {
    const start = Date.now();
    while (!(await paths()).includes(p) && Date.now() - start < 15_000) await page.waitForTimeout(100);
    assert.ok((await paths()).includes(p), `no request for ${p}; the server saw ${JSON.stringify(await paths())}`);
  }
  const banner = adServer.requests.find((r) => r.path === "/sdk/banner.aspx");
  assert.equal(banner.method, "POST");
  assert.ok(banner.form && Object.keys(banner.form).length > 0, "the form fields arrive");

  await page.reload();
  await page.waitForFunction(() => window.glenmarrow.firstFrameMs() !== null, null, { timeout: 60_000 });
  await waitForState(page, (s) => s.scene === "Scene_1", "the game scene without a prompt on the second start");
  assert.equal(await page.evaluate(() => window.glenmarrow.guiButton("ACCEPT")), null);

  // The browser's back is the game's back key: the exit prompt, and EXIT ends on the goodbye screen.
  await playButton(page);
  const url = page.url();
  await page.goBack();
  // The prompt's buttons carry their words in their pictures: EXIT is the one
  // at (10, 500) of the 480 x 800 reference screen.
  await page.waitForFunction(() => window.glenmarrow.guiButton("") !== null, null, { timeout: 30_000 });
  const { width, height } = page.viewportSize();
  await page.touchscreen.tap(width * 50 / 480, height * 500 / 800 + width * 20 / 480);
  await page.waitForSelector("#goodbye:not([hidden])", { timeout: 30_000 });
  assert.equal(page.url(), url, "the page is still the game's");
  const frames = (await state(page)).framesDrawn;
  await page.waitForTimeout(300);
  assert.equal((await state(page)).framesDrawn, frames, "the game stopped drawing");
  assert.deepEqual(page.problems, []);
  await context.close();
});
