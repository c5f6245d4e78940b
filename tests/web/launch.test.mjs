// A player's launch in the browser, from the start scene: the consent prompt
// on the first start and not on the second, the main menu of the game scene,
// and the ad manager's configuration requests reaching the reference server.
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { launchBrowser, openGame, phone, playButton, saveScreenshot, serveGame, startAdServer, state, tapGuiButton,
         waitForState } from "./support.mjs";

const rules = path.join(path.dirname(fileURLToPath(import.meta.url)), "../../platform/web/adserver-play.json");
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

test("first start: consent, the main menu and the configuration requests; the second start asks no more", async () => {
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
  await page.waitForFunction(() => window.glenmarrow.firstFrameMs() !== null);
  await waitForState(page, (s) => s.scene === "Scene_1", "the game scene without a prompt on the second start");
  assert.equal(await page.evaluate(() => window.glenmarrow.guiButton("ACCEPT")), null);
  assert.deepEqual(page.problems, []);
  await context.close();
});
