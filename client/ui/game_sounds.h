#pragma once
// The game's sound effects, made in code (SoundSynth) the first time each is played and kept:
// what the player hears for a press of a button, a pickup, a level-up, a death, a revival, a
// teleport, a potion and the blacksmith's hammer. They play once on the sound bus. Main thread
// only.
#include "engine/audio/audio.h"

namespace spire::kit {

enum class GameSound { Button, Gold, Item, LevelUp, Death, Revive, Teleport, Potion, Anvil };

AudioClipPtr GameSoundClip(GameSound sound);
// Plays `sound` once at `volume`; nothing where nothing can be heard.
void PlayGameSound(GameSound sound, float volume = 1);

}  // namespace spire::kit
