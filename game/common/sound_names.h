// Sound names, one enumeration per group of the sound manager; the value is
// the index into that group's source list.
#pragma once

namespace gm {

enum class CharacterSounds { Footsteps = 0, JumpLand = 1 };
enum class PowerupSounds { CurrencyCollection = 0, PowerupCollection = 1 };
enum class MenuSounds { ButtonTap = 0 };
enum class EnemySounds { TiresSqueal = 0, Siren = 1 };

// Number of values of each group: stopAllSounds walks these, not the lists.
inline constexpr int kCharacterSoundCount = 2;
inline constexpr int kPowerupSoundCount = 2;
inline constexpr int kMenuSoundCount = 1;
inline constexpr int kEnemySoundCount = 2;

}  // namespace gm
