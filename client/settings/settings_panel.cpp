/*
 * Builds the settings panel and keeps its widgets in step with the shared Settings. A widget event
 * copies the current settings, edits one field and passes the copy to Settings::Change, whose
 * listener call brings the clamped result back to Show. Show uses the setters that do not notify,
 * so this round trip does not start again. The UI scale takes a detour: its slider fills
 * m_pendingScale, and Update commits it once the mouse button is up. The widget pointers have to
 * be set before Awake runs, since it connects handlers only to those that are not null.
 */
#include "settings/settings_panel.h"

#include <cmath>
#include <string>

#include "engine/automation/bindings.h"
#include "engine/automation/fields.h"
#include "engine/core/input.h"
#include "ui/ui_kit.h"

namespace spire {
namespace {

// Rounds to the nearest whole percent: a share of 0.666 gives 67, where a plain cast would give
// 66.
int Percent(float share) {
    return static_cast<int>(std::lround(share * 100));
}

// "No cap" can appear only for the foreground cap, because Settings keeps the background cap at 1
// or more.
std::string CapText(int cap) {
    return cap == 0 ? "No cap" : std::to_string(cap) + " fps";
}

// Each panel's Awake calls this, but the readers are added once per run. They ignore the panel
// they are given and read Settings, so a UI scale still being dragged does not show in them.
void RegisterFields() {
    static bool done = false;
    if (done) return;
    done = true;
    using S = SettingsPanel;
    // Returns a copy of the settings as they are at the moment of the read. The readers capture
    // this lambda by value because they run after RegisterFields has returned.
    auto current = [] { return Settings::Current(); };
    FieldReaders::Add<S>("SettingsPanel", "musicVolume",
                         [=](const S&) { return current().musicVolume; });
    FieldReaders::Add<S>("SettingsPanel", "soundVolume",
                         [=](const S&) { return current().soundVolume; });
    FieldReaders::Add<S>("SettingsPanel", "fullScreen",
                         [=](const S&) { return current().fullScreen; });
    FieldReaders::Add<S>("SettingsPanel", "vsync", [=](const S&) { return current().vsync; });
    FieldReaders::Add<S>("SettingsPanel", "uiScale", [=](const S&) { return current().uiScale; });
    FieldReaders::Add<S>("SettingsPanel", "frameCap", [=](const S&) { return current().frameCap; });
    FieldReaders::Add<S>("SettingsPanel", "backgroundFrameCap",
                         [=](const S&) { return current().backgroundFrameCap; });
    FieldReaders::Add<S>("SettingsPanel", "showPing", [=](const S&) { return current().showPing; });
    FieldReaders::Add<S>("SettingsPanel", "showFrameRate",
                         [=](const S&) { return current().showFrameRate; });
}

}  // namespace

void SettingsPanel::Awake() {
    RegisterFields();
    Bind("SettingsPanel", this);
    Bind("SettingsPanel.MusicVolume", MusicVolume);
    Bind("SettingsPanel.SoundVolume", SoundVolume);
    Bind("SettingsPanel.UiScale", UiScale);
    Bind("SettingsPanel.FrameCap", FrameCap);
    Bind("SettingsPanel.BackgroundFrameCap", BackgroundFrameCap);
    Bind("SettingsPanel.FullScreen", FullScreen);
    Bind("SettingsPanel.Vsync", Vsync);
    Bind("SettingsPanel.ShowPing", ShowPing);
    Bind("SettingsPanel.ShowFrameRate", ShowFrameRate);

    // `edit` is a plain function pointer, so the lambdas passed below must not capture anything.
    // Each changes one field, and the member Change does the rest.
    auto slider = [this](ui::Slider* s, void (*edit)(GameSettings&, float)) {
        if (s) s->onValueChanged.AddListener(this, [this, edit](float v) { Change(edit, v); });
    };
    // The volume sliders run from 0 to 100 while the settings hold shares, so position 35 becomes
    // 0.35.
    slider(MusicVolume, [](GameSettings& s, float v) { s.musicVolume = v / 100; });
    slider(SoundVolume, [](GameSettings& s, float v) { s.soundVolume = v / 100; });
    slider(FrameCap, [](GameSettings& s, float v) {
        // Below the lowest cap the slider means no cap at all.
        s.frameCap = v < kMinFrameCap ? 0 : static_cast<int>(v);
    });
    slider(BackgroundFrameCap,
           [](GameSettings& s, float v) { s.backgroundFrameCap = static_cast<int>(v); });
    if (UiScale)
        UiScale->onValueChanged.AddListener(this, [this](float v) {
            // Settings is not changed yet, so Show will not run for this move and the text has to
            // be updated here. Position 125 gives a pending scale of 1.25 and the text "125%".
            m_pendingScale = v / 100;
            if (UiScaleValue) UiScaleValue->text = std::to_string(static_cast<int>(v)) + "%";
        });
    // Switches share the member Change with the sliders by passing their state as 1 or 0, which
    // the edits below turn back into a bool.
    auto toggle = [this](ui::Toggle* t, void (*edit)(GameSettings&, float)) {
        if (t)
            t->onValueChanged.AddListener(this,
                                          [this, edit](bool on) { Change(edit, on ? 1 : 0); });
    };
    toggle(FullScreen, [](GameSettings& s, float on) { s.fullScreen = on != 0; });
    toggle(Vsync, [](GameSettings& s, float on) { s.vsync = on != 0; });
    toggle(ShowPing, [](GameSettings& s, float on) { s.showPing = on != 0; });
    toggle(ShowFrameRate, [](GameSettings& s, float on) { s.showFrameRate = on != 0; });
    // Another panel, or the window itself, may change the settings too.
    m_listener = Settings::Listen([this](const GameSettings& s) { Show(s); });
    // Listen reports only later changes, so the present values are shown here. This also fills the
    // value texts, which BuildSettingsPanel creates empty.
    Show(Settings::Current());
}

void SettingsPanel::OnDestroy() {
    // The listener captures `this`, so it must be removed before the panel is gone.
    if (m_listener) Settings::Unlisten(m_listener);
    m_listener = 0;
}

void SettingsPanel::Update() {
    // The panel grows or shrinks with the scale: not while the pointer drags the slider.
    if (!m_pendingScale || Input::GetMouseButton(0)) return;
    // Copied at the moment of the commit, not when the drag began, so other settings changed in
    // between are kept.
    GameSettings s = Settings::Current();
    s.uiScale = *m_pendingScale;
    // Cleared before the call below, because Settings::Change runs Show through the listener, and
    // Show leaves the UI scale widgets alone while a scale is pending.
    m_pendingScale.reset();
    Settings::Change(s);
}

// Editing a copy of the current settings keeps the other fields equal to the present ones, so
// Settings::Change writes at most the one value that was edited.
void SettingsPanel::Change(void (*edit)(GameSettings&, float), float value) {
    GameSettings s = Settings::Current();
    edit(s, value);
    Settings::Change(s);
}

void SettingsPanel::Show(const GameSettings& s) {
    if (MusicVolume) MusicVolume->SetValueWithoutNotify(static_cast<float>(Percent(s.musicVolume)));
    if (SoundVolume) SoundVolume->SetValueWithoutNotify(static_cast<float>(Percent(s.soundVolume)));
    // While a scale is pending, a change to another setting must not pull the slider back to the
    // old scale.
    if (UiScale && !m_pendingScale)
        UiScale->SetValueWithoutNotify(static_cast<float>(Percent(s.uiScale)));
    if (FrameCap) FrameCap->SetValueWithoutNotify(static_cast<float>(s.frameCap));
    if (BackgroundFrameCap)
        BackgroundFrameCap->SetValueWithoutNotify(static_cast<float>(s.backgroundFrameCap));
    if (FullScreen) FullScreen->SetIsOnWithoutNotify(s.fullScreen);
    if (Vsync) Vsync->SetIsOnWithoutNotify(s.vsync);
    if (ShowPing) ShowPing->SetIsOnWithoutNotify(s.showPing);
    if (ShowFrameRate) ShowFrameRate->SetIsOnWithoutNotify(s.showFrameRate);
    if (MusicVolumeValue) MusicVolumeValue->text = std::to_string(Percent(s.musicVolume)) + "%";
    if (SoundVolumeValue) SoundVolumeValue->text = std::to_string(Percent(s.soundVolume)) + "%";
    if (UiScaleValue && !m_pendingScale)
        UiScaleValue->text = std::to_string(Percent(s.uiScale)) + "%";
    if (FrameCapValue) FrameCapValue->text = CapText(s.frameCap);
    if (BackgroundFrameCapValue) BackgroundFrameCapValue->text = CapText(s.backgroundFrameCap);
}

SettingsPanel* BuildSettingsPanel(GameObject* parent, Vector2 insetMin, Vector2 insetMax) {
    GameObject* root = kit::MakeChild(parent, "SettingsPanel");
    // Awake (which binds the widgets) waits until they are all in place.
    root->SetActive(false);
    ui::RectTransform::Of(root)->SetStretch(insetMin, insetMax);
    auto* panel = root->AddComponent<SettingsPanel>();
    const GameSettings& s = Settings::Current();

    // One row a slider: its name on the left, the slider, its value on the right.
    float y = -20;
    // `valueText` is a reference to one of the panel's pointers, so a call creates both widgets of
    // the row and fills that pointer. It also moves `y` down for the next row: the five rows sit
    // at -20, -135, -250, -365 and -480.
    auto row = [&](const char* name, const char* caption, float min, float max, float value,
                   ui::Text*& valueText) {
        kit::MakeLabel(root, std::string(name) + "Label", caption, {{0, 1}, {0, y}, {560, 90}}, 46,
                       TextAnchor::MiddleLeft);
        ui::Slider* slider =
            kit::MakeSlider(root, name, {{0, 1}, {590, y - 20}, {820, 50}}, min, max, value);
        valueText =
            kit::MakeLabel(root, std::string(name) + "Value", "", {{0, 1}, {1440, y}, {260, 90}},
                           46, TextAnchor::MiddleRight, kit::palette::kAccent);
        y -= 115;
        return slider;
    };
    panel->MusicVolume = row("MusicVolume", "Music volume", 0, 100,
                             static_cast<float>(Percent(s.musicVolume)), panel->MusicVolumeValue);
    panel->SoundVolume = row("SoundVolume", "Sound volume", 0, 100,
                             static_cast<float>(Percent(s.soundVolume)), panel->SoundVolumeValue);
    // The range is given in percent, 50 to 150, to match the handler in Awake, which divides by
    // 100.
    panel->UiScale = row("UiScale", "UI scale", Percent(kMinUiScale), Percent(kMaxUiScale),
                         static_cast<float>(Percent(s.uiScale)), panel->UiScaleValue);
    // The slider begins at 14, one below the lowest cap. That position is the one the handler in
    // Awake turns into 0, for no cap.
    panel->FrameCap = row("FrameCap", "Frame-rate cap", kMinFrameCap - 1, 240,
                          static_cast<float>(s.frameCap), panel->FrameCapValue);
    panel->BackgroundFrameCap =
        row("BackgroundFrameCap", "Cap in background", kMinBackgroundCap, 60,
            static_cast<float>(s.backgroundFrameCap), panel->BackgroundFrameCapValue);

    // The switches in two columns.
    y -= 10;
    // Unlike `row`, this leaves `y` alone, so two switches can share a line and `y` is moved by
    // hand between the pairs, from -605 to -715.
    auto toggle = [&](const char* name, const char* caption, float x, bool on) {
        return kit::MakeToggle(root, name, caption, {{0, 1}, {x, y}, {760, 80}}, on, 46);
    };
    panel->FullScreen = toggle("FullScreen", "Full screen", 0, s.fullScreen);
    panel->Vsync = toggle("Vsync", "Vsync", 880, s.vsync);
    y -= 110;
    panel->ShowPing = toggle("ShowPing", "Show ping", 0, s.showPing);
    panel->ShowFrameRate = toggle("ShowFrameRate", "Show frame rate", 880, s.showFrameRate);
    root->SetActive(true);
    return panel;
}

}  // namespace spire
