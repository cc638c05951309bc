#pragma once
// The ping and frame-rate labels of the own status bar, shown as the settings say, the frame
// rate measured over the last half second of frames. Bound for the scripted driver as
// "StatusLabels" with the fields pingShown, frameRateShown and frameRate (the label's text).
#include "engine/core/component.h"
#include "engine/ui/ui.h"

namespace spire {

class StatusLabels : public Component {
  public:
    SPIRE_COMPONENT(StatusLabels)

    ui::Text* ping = nullptr;
    ui::Text* frameRate = nullptr;

    void Awake() override;
    void Update() override;

    // Frames per second over the last measured span; 0 until the first span ends.
    double MeasuredFrameRate() const { return m_rate; }

  private:
    int m_frames = 0;
    double m_seconds = 0;
    double m_rate = 0;
};

}  // namespace spire
