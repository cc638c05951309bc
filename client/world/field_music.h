#pragma once
// The music of a field: every level scene holds a "Music" object whose looping AudioSource, on the
// music bus, plays the piece of its kind of field (the town, the tower, the dungeons), made in code
// by the MusicSynth. The local player's spawn sets that source's volume; a change of field is a
// change of scene, and with it of music. Main thread only.
#include <string_view>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"

namespace spire::world {

enum class FieldKind { Town, Tower, Dungeon };

FieldKind FieldKindOf(std::string_view levelName);
// The piece of a kind of field, made the first time it is asked for and kept.
AudioClipPtr FieldMusicClip(FieldKind kind);

// Plays the own AudioSource's loop from the start of the scene, and passes every later change of
// that source's volume on to the loop. Where nothing can be heard (a headless run) the piece is
// neither made nor played.
class FieldMusic : public Component {
  public:
    SPIRE_COMPONENT(FieldMusic)
    void Start() override;
    void Update() override;

    FieldKind kind = FieldKind::Town;

  private:
    float m_applied = -1;
};

// Creates the scene's "Music" object for the level `levelName`.
GameObject* AddFieldMusic(std::string_view levelName);

}  // namespace spire::world
