// The browser build played in Debian's Chromium: loading, the first frame,
// a run started by a tap and steered by a touch swipe on a phone-sized touch
// screen, mouse and keys on a desktop-sized page, tilt and rotation, the page
// going to the background, and the save game across reloads.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  desktopViewport, launchBrowser, openGame, phone, pictureStats, playButton, saveScreenshot, serveGame, state,
  touchSwipe, waitForState,
} from "./support.mjs";

let server, browser;
before(async () => {
  // Straight into the game scene with a fixed seed, so runs repeat.
  server = await serveGame({ seed: 7, scene: 1 });
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function notScrolled(page) {
  return page.evaluate(() => ({
    scrollX, scrollY, top: document.scrollingElement.scrollTop, zoom: visualViewport.scale,
    selection: String(getSelection()),
  }));
}

describe("a desktop-sized page", () => {
  test("loads without errors, draws the main menu and plays with the mouse and keys", { timeout: 180_000 }, async () => {
    const context = await browser.newContext(desktopViewport);
    const page = await openGame(context, server.url);
    const play = await playButton(page);
    const menu = await pictureStats(page, await saveScreenshot(page, "desktop-menu.png"));
    assert.equal(menu.width, 540);
    assert.ok(menu.distinctColours > 40, `a blank picture: ${menu.distinctColours} colours`);
    const s = await state(page);
    assert.equal(s.width, 540);
    assert.equal(s.height, 960);
    assert.ok(s.framesDrawn > 0);

    await page.mouse.click(play.x, play.y);
    await waitForState(page, (s) => s.running, "the run to start after a click on play");
    const before = (await waitForState(page, (s) => s.distance > 50, "the runner to get going")).lane;
    await page.keyboard.press("ArrowLeft");
    const moved = await waitForState(page, (s) => s.lane !== before, "a lane change by the left arrow");
    assert.equal(moved.lane, before - 1);
    await saveScreenshot(page, "desktop-run.png");
    // A mouse drag is a swipe.
    await page.mouse.move(150, 700);
    await page.mouse.down();
    for (let x = 150; x <= 390; x += 40) await page.mouse.move(x, 700);
    await page.mouse.up();
    await waitForState(page, (s) => s.lane === before, "a lane change back by a mouse drag to the right");
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe("a phone-sized touch screen (390 x 844, pixel ratio 3)", () => {
  test("a tap on play starts a run with sound, a swipe changes lane, and the page never scrolls", { timeout: 180_000 }, async () => {
    const context = await browser.newContext(phone);
    const page = await openGame(context, server.url);
    const s0 = await state(page);
    assert.equal(s0.width, 1170, "the canvas is drawn at the device's pixel ratio");
    assert.equal(s0.height, 2532);
    const play = await playButton(page);
    await saveScreenshot(page, "phone-menu.png");

    await page.touchscreen.tap(play.x, play.y);
    const running = await waitForState(page, (s) => s.running && s.distance > 50, "the run to start after a tap");
    assert.equal(running.audio, "running", "the tap starts the sound");
    const road = { x: 0, y: 560, width: 390, height: 160 };
    const beforePicture = await pictureStats(page, await saveScreenshot(page, "phone-run.png"), road);

    await touchSwipe(page, { x: 120, y: 600 }, { x: 300, y: 600 });
    const moved = await waitForState(page, (s) => s.lane !== running.lane, "a lane change by a swipe");
    assert.equal(moved.lane, running.lane + 1, "a swipe to the right moves one lane to the right");
    await page.waitForTimeout(400);
    const afterPicture = await pictureStats(page, await saveScreenshot(page, "phone-swiped.png"), road);
    const shift = afterPicture.mean.reduce((d, m, i) => d + Math.abs(m - beforePicture.mean[i]), 0);
    assert.ok(shift > 3, `the picture of the road did not change with the lane (${shift.toFixed(1)})`);

    await touchSwipe(page, { x: 195, y: 700 }, { x: 195, y: 300 });  // up: a jump, not a scroll
    assert.deepEqual(await notScrolled(page), { scrollX: 0, scrollY: 0, top: 0, zoom: 1, selection: "" });

    // The motion sensor's gravity, in g with the phone lying face up as (0, 0, -1).
    await page.evaluate(() => window.dispatchEvent(new DeviceMotionEvent("devicemotion", {
      accelerationIncludingGravity: { x: -4.903325, y: 0, z: 8.4928 }, interval: 16 })));
    const tilted = await waitForState(page, (s) => Math.abs(s.tilt[0] - 0.5) < 0.01, "the tilt reading");
    assert.ok(Math.abs(tilted.tilt[2] + 0.866) < 0.01, `z of ${tilted.tilt}`);

    // Turned on its side: the canvas follows at the same pixel ratio.
    await page.setViewportSize({ width: 844, height: 390 });
    await waitForState(page, (s) => s.width === 2532 && s.height === 1170, "the canvas to follow the rotation");
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe("the save game in the browser's storage", () => {
  test("progress made in one page load is there after a reload", { timeout: 180_000 }, async () => {
    const context = await browser.newContext(desktopViewport);
    const page = await openGame(context, server.url);
    const play = await playButton(page);
    const first = await state(page);
    await page.mouse.click(play.x, play.y);
    await waitForState(page, (s) => s.runsStarted === first.runsStarted + 1, "the run to be counted");
    await page.reload();
    await page.waitForFunction(() => window.glenmarrow.firstFrameMs() !== null, null, { timeout: 60_000 });
    const reloaded = await waitForState(page, (s) => s.menuStatus === 2, "the main menu after the reload");
    assert.equal(reloaded.runsStarted, first.runsStarted + 1, "the run counted before the reload");
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test("the page going to the background saves, and the run comes back paused", { timeout: 180_000 }, async () => {
    const context = await browser.newContext(phone);
    const page = await openGame(context, server.url);
    const play = await playButton(page);
    await page.touchscreen.tap(play.x, play.y);
    await waitForState(page, (s) => s.running, "the run");
    await page.evaluate(() => localStorage.removeItem("glenmarrow.save"));
    const setHidden = (hidden) => page.evaluate((hidden) => {
      Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
      Object.defineProperty(document, "visibilityState", { configurable: true, get: () => hidden ? "hidden" : "visible" });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
    await setHidden(true);
    assert.equal((await state(page)).background, true);
    const saved = JSON.parse(await page.evaluate(() => localStorage.getItem("glenmarrow.save")));
    assert.equal(saved.glenmarrow, "store");
    assert.ok(Object.keys(saved.entries).some((k) => k.startsWith("GlobalAchievement_")), "the achievements are saved");
    await setHidden(false);
    await waitForState(page, (s) => !s.background && s.paused, "the run to come back paused");
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test("a corrupt save is reported and kept aside, and the game starts from defaults", { timeout: 180_000 }, async () => {
    const context = await browser.newContext(desktopViewport);
    await context.addInitScript(() => {
      if (!sessionStorage.getItem("planted")) {
        sessionStorage.setItem("planted", "1");
        localStorage.setItem("glenmarrow.save", "{\"entries\": oops");
      }
    });
    const page = await openGame(context, server.url);
    await playButton(page);
    assert.equal(page.problems.length, 1, page.problems.join("\n"));
    assert.match(page.problems[0], /browser storage "glenmarrow\.save": is not JSON; it was kept as "glenmarrow\.save\.bad-\d{8}T\d{6}Z"/);
    const kept = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith("glenmarrow.save.bad-"))
                                                             .map((k) => localStorage.getItem(k)));
    assert.deepEqual(kept, ["{\"entries\": oops"]);
    // The defaults are saved over the bad value at the first save.
    const s = await state(page);
    assert.equal(s.runsStarted, 0);
    await context.close();
  });
});
