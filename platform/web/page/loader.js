// Starts the game on this page: fetches the optional config.json, shows the
// loading bar while glenmarrow.js/.wasm/.data arrive, and looks after what the
// game itself cannot: the back gesture, full screen, the motion sensor's
// permission, and the loading, failure and goodbye screens.
// window.glenmarrow is the page's small interface for tests and the console.
"use strict";
(function () {
  var $ = function (id) { return document.getElementById(id); };
  var canvas = $("canvas");

  var page = (window.glenmarrowPage = {
    firstFrameMs: null,
    firstFrame: function () {
      page.firstFrameMs = performance.now();
      $("loading").hidden = true;
      $("fullscreen").hidden = !fullscreenAvailable();
      canvas.focus();
    },
    failure: function (text) {
      $("loading").hidden = true;
      $("failure").querySelector(".message").textContent = text;
      $("failure").hidden = false;
    },
    goodbye: function () {
      $("goodbye").hidden = false;
      $("fullscreen").hidden = true;
      if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(function () {});
    },
  });

  window.glenmarrow = {
    // The game's state report (scene, menu, run, lane, ...), or null before it starts.
    state: function () {
      if (!Module.calledRun || !Module._gm_web_state) return null;
      return JSON.parse(Module.UTF8ToString(Module._gm_web_state()));
    },
    // Where a scene object is on the page, in CSS pixels from the top-left, as
    // `camera` sees it; null when it is not on the screen.
    screenPoint: function (objectPath, cameraPath) {
      if (!Module.calledRun) return null;
      var p = JSON.parse(Module.UTF8ToString(Module.ccall("gm_web_screen_point", "number", ["string", "string"],
                                                         [objectPath, cameraPath])));
      if (!p) return null;
      var sx = canvas.clientWidth / canvas.width, sy = canvas.clientHeight / canvas.height;
      return { x: p.x * sx, y: canvas.clientHeight - p.y * sy };
    },
    // The centre of an immediate-mode GUI button ("ACCEPT") on the page, in CSS
    // pixels from the top-left; null when it is not shown.
    guiButton: function (label) {
      if (!Module.calledRun) return null;
      var p = JSON.parse(Module.UTF8ToString(Module.ccall("gm_web_gui_button", "number", ["string"], [label])));
      if (!p) return null;
      return { x: p.x * canvas.clientWidth / canvas.width, y: p.y * canvas.clientHeight / canvas.height };
    },
    firstFrameMs: function () { return page.firstFrameMs; },
  };

  // ---- start ------------------------------------------------------------------
  // config.json arrives while the game downloads; main() waits for it.
  var config = fetch("config.json", { cache: "no-store" })
    .then(function (r) { return r.ok ? r.text() : ""; })
    .catch(function () { return ""; });

  var Module = (window.Module = {
    canvas: canvas,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    setStatus: function (text) {
      var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || "");
      if (m) $("progress").style.width = (100 * Number(m[1]) / Number(m[2])).toFixed(1) + "%";
    },
    preRun: [function () {
      Module.addRunDependency("config.json");
      config.then(function (text) {
        window.glenmarrowConfigText = text;
        Module.removeRunDependency("config.json");
      });
    }],
    onAbort: function (what) { page.failure("The game stopped: " + what); },
  });

  var script = document.createElement("script");
  script.src = "glenmarrow.js";
  script.async = true;
  script.onerror = function () { page.failure("The game could not be loaded (glenmarrow.js)."); };
  document.body.appendChild(script);

  // ---- the back gesture ----------------------------------------------------------
  // One extra history entry catches the browser's back: it becomes the game's
  // back key (menus go back, a run pauses) instead of leaving the page.
  history.replaceState({ glenmarrow: "base" }, "");
  history.pushState({ glenmarrow: "game" }, "");
  window.addEventListener("popstate", function () {
    if (!$("goodbye").hidden) return;
    history.pushState({ glenmarrow: "game" }, "");
    if (Module._gm_web_back) Module._gm_web_back();
  });

  // ---- full screen ----------------------------------------------------------------
  function fullscreenAvailable() {
    return !!(document.fullscreenEnabled && document.documentElement.requestFullscreen);
  }
  $("fullscreen").addEventListener("click", function () {
    if (document.fullscreenElement) { document.exitFullscreen().catch(function () {}); return; }
    document.documentElement.requestFullscreen({ navigationUI: "hide" }).then(function () {
      // Phones keep the game upright in full screen where they allow it.
      if (screen.orientation && screen.orientation.lock) screen.orientation.lock("portrait").catch(function () {});
    }).catch(function () {});
  });
  document.addEventListener("fullscreenchange", function () {
    // Corners pointing out to enter full screen, pointing in to leave it.
    $("fullscreen-icon").setAttribute("d", document.fullscreenElement
      ? "M9 4v5H4M20 9h-5V4M15 20v-5h5M4 15h5v5" : "M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5");
    $("fullscreen").title = document.fullscreenElement ? "Leave full screen" : "Full screen";
  });

  // ---- motion sensor permission ------------------------------------------------------
  // Some browsers give motion readings only after the player allows it, and
  // ask only from inside a tap.
  function askMotion() {
    window.removeEventListener("touchend", askMotion, true);
    if (window.DeviceMotionEvent && typeof DeviceMotionEvent.requestPermission === "function")
      DeviceMotionEvent.requestPermission().catch(function () {});
  }
  window.addEventListener("touchend", askMotion, true);

  // A long press or a right click would open the browser's menu over the game.
  window.addEventListener("contextmenu", function (e) { e.preventDefault(); });

  $("goodbye").querySelector("button").addEventListener("click", function () { location.reload(); });
})();
