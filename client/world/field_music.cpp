/*
 * Picks a piece of music from the level's name, has it synthesized once per kind of field and
 * plays it through the scene's AudioSource. AddFieldMusic sets up the object, Start fetches the
 * cached clip and plays it, and Update watches the source's volume from then on. The clip cache
 * outlives the scenes, so returning to a kind of field reuses its loop.
 */
#include "world/field_music.h"

#include <array>
#include <string>

#include "engine/audio/music_synth.h"
#include "engine/core/game_object.h"

namespace spire::world {
namespace {

constexpr int R = MusicPiece::kRest;

// Semitones from A4: C4 -9, D4 -7, E4 -5, F4 -4, G4 -2, A4 0, B4 2, C5 3, D5 5, E5 7, G5 10.
MusicPiece Piece(FieldKind kind) {
    // Fields a case leaves alone keep MusicPiece's defaults. In each piece the melody has four
    // entries per bar: 32 for eight bars, 16 for the dungeon's four.
    MusicPiece piece;
    switch (kind) {
        case FieldKind::Town:  // C major, unhurried: the market square
            piece.name = "Music/Town";
            piece.beatsPerMinute = 76;
            // The chords are C, A minor, F and G, played twice; {-9, -5, -2} is C4, E4, G4.
            piece.bars = {{-9, -5, -2}, {-12, -9, -5}, {-4, 0, 3}, {-2, 2, 5},
                          {-9, -5, -2}, {-12, -9, -5}, {-4, 0, 3}, {-2, 2, 5}};
            piece.melody = {7, R, 5,  3, 0,  R, 3,  R, 5, R, 3, 0, -2, R, R, R,
                            7, R, 10, 7, 12, R, 10, 7, 5, R, 7, 5, 3,  R, R, R};
            piece.padBrightness = 0.2f;
            break;
        case FieldKind::Tower:  // A minor, on the move: floors to climb
            piece.name = "Music/Tower";
            piece.beatsPerMinute = 104;
            piece.bars = {{-12, -9, -5}, {-16, -12, -9}, {-9, -5, -2}, {-14, -10, -7},
                          {-12, -9, -5}, {-16, -12, -9}, {-9, -5, -2}, {-14, -10, -7}};
            piece.melody = {0,  3,  7, 3, 5, 3, 0, R, 0, 3, 7, 10, 7,  R, 5, R,
                            12, 10, 7, 5, 7, 5, 3, R, 3, 5, 3, 0,  -2, R, 0, R};
            piece.melodyVolume = 0.1f;
            piece.padBrightness = 0.45f;
            break;
        case FieldKind::Dungeon:  // D minor, slow and low: something is listening
            piece.name = "Music/Dungeon";
            piece.beatsPerMinute = 64;
            piece.bars = {{-19, -16, -12}, {-23, -19, -16}, {-26, -23, -19}, {-24, -20, -17}};
            piece.melody = {5, R, R, 8, 0, R, R, R, 1, R, 0, R, -4, R, R, R};
            piece.padVolume = 0.12f;
            piece.bassVolume = 0.2f;
            piece.melodyVolume = 0.08f;
            piece.padBrightness = 0.1f;
            break;
    }
    return piece;
}

}  // namespace

// Matches the beginning of the name, case included: "TowerFloor3" gives Tower, while "Tower" alone
// or an empty name falls through to Town.
FieldKind FieldKindOf(std::string_view levelName) {
    if (levelName.starts_with("Dungeon")) return FieldKind::Dungeon;
    if (levelName.starts_with("TowerFloor")) return FieldKind::Tower;
    return FieldKind::Town;
}

AudioClipPtr FieldMusicClip(FieldKind kind) {
    static std::array<AudioClipPtr, 3> made;
    // The enum value is the index, so a new kind needs a larger array as well as its own case in
    // Piece.
    AudioClipPtr& clip = made[static_cast<size_t>(kind)];
    if (!clip) clip = MusicSynth::Loop(Piece(kind));
    return clip;
}

void FieldMusic::Start() {
    auto* source = GetGameObject()->GetComponent<AudioSource>();
    if (!source || !Audio::Audible()) return;
    source->clip = FieldMusicClip(kind);
    source->Play();
    // Remembers the volume playback began with, so Update acts only on a later change.
    m_applied = source->EffectiveVolume();
}

void FieldMusic::Update() {
    auto* source = GetGameObject()->GetComponent<AudioSource>();
    // Exact comparison is enough here, as m_applied is a stored result of the same call.
    if (!source || source->EffectiveVolume() == m_applied) return;
    source->ApplyVolume();
    m_applied = source->EffectiveVolume();
}

GameObject* AddFieldMusic(std::string_view levelName) {
    GameObject* music = GameObject::Create("Music");
    auto* source = music->AddComponent<AudioSource>();
    source->loop = true;
    source->bus = AudioBus::Music;
    // The kind must be set before Start runs, which chooses the clip by it.
    music->AddComponent<FieldMusic>()->kind = FieldKindOf(levelName);
    return music;
}

}  // namespace spire::world
