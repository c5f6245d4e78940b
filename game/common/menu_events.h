// The buttons of the pause and game-over menus as the run controller hears
// them; shared by both menu variants and the run controller.
#pragma once

namespace gm {

enum class PauseMenuEvents { Resume = 0, MainMenu = 1 };
enum class GameOverMenuEvents { Back = 0, Play = 1 };

}  // namespace gm
