/*
 * Shows or hides two text labels as the settings say and, after at least half a second of frame
 * time has gathered, writes the rate over that span into one of them. Awake registers the driver's
 * field readers, binds the component and runs Update once, so the labels match the settings before
 * the first regular update. Either label may be null.
 */
#include "player/status_labels.h"

#include <cmath>
#include <string>

#include "engine/automation/bindings.h"
#include "engine/automation/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "settings/game_settings.h"

namespace spire {
namespace {

constexpr double kSpan = 0.5;  // seconds of frames each shown rate is measured over

bool Shown(const ui::Text* label) {
    return label && label->GetGameObject()->ActiveSelf();
}

void Show(ui::Text* label, bool shown) {
    // SetActive is called only when the state differs, as Update comes here every frame.
    if (label && label->GetGameObject()->ActiveSelf() != shown)
        label->GetGameObject()->SetActive(shown);
}

}  // namespace

void StatusLabels::Awake() {
    // The readers belong to the class, so only the first instance adds them.
    static bool registered = false;
    if (!registered) {
        registered = true;
        FieldReaders::Add<StatusLabels>("StatusLabels", "pingShown",
                                        [](const StatusLabels& s) { return Shown(s.ping); });
        FieldReaders::Add<StatusLabels>("StatusLabels", "frameRateShown",
                                        [](const StatusLabels& s) { return Shown(s.frameRate); });
        FieldReaders::Add<StatusLabels>("StatusLabels", "frameRate", [](const StatusLabels& s) {
            return s.frameRate ? s.frameRate->text : std::string();
        });
    }
    Bind("StatusLabels", this);
    Update();
}

void StatusLabels::Update() {
    const GameSettings& settings = Settings::Current();
    Show(ping, settings.showPing);
    Show(frameRate, settings.showFrameRate);
    ++m_frames;
    m_seconds += Time::DeltaTime();
    if (m_seconds >= kSpan) {
        // 31 frames over 0.51 seconds give 60.78, shown as "61 fps"; the next span starts from
        // zero.
        m_rate = m_frames / m_seconds;
        m_frames = 0;
        m_seconds = 0;
        if (frameRate) frameRate->text = std::to_string(std::lround(m_rate)) + " fps";
    }
}

}  // namespace spire
