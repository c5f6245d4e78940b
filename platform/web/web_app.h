// The browser front end: a WebGL2 canvas with the shared renderer, touch,
// mouse, keys and device motion as phone input, Web Audio fed by the mixer,
// the save game in localStorage, fetch for HTTP, and the page's visibility as
// the application going to the background. The frame loop runs on the
// browser's animation frames.
#pragma once

namespace gm {

// Starts the game on the page's "#canvas" and returns; the browser then
// calls the frame loop. Returns non-zero when the game cannot start (the
// page then shows why).
int startWebGame();

}  // namespace gm
