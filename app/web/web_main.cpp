// Entry point of the browser build: starts the game and hands the frame loop
// to the browser's animation frames.
#include "platform/web/web_app.h"

int main() { return gm::startWebGame(); }
