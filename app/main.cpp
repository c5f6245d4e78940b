// Entry point of the desktop and headless game.
#include "platform/headless/headless_app.h"

int main(int argc, char** argv) { return gm::runApp(argc, argv); }
