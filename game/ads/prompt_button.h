// A button of the ad prompts' screen-space canvas: a rectangle of `size`
// canvas units centred on its object, pressed when the pointer is released
// over it while the object is active. The canvas is the orthographic camera
// among the button's ancestors (the first found going up).
#pragma once
#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class Camera;

class PromptButton : public Component {
  GM_COMPONENT(PromptButton)

 public:
  Vec2 size{200, 80};

  // True in the frame the pointer was released over the button.
  bool pressed() const;
  // Screen pixels (origin bottom-left) of the button's centre, for scripted taps.
  Vec2 screenCentre() const;

  static void describe(FieldSet<PromptButton>& f);

 private:
  Camera* canvasCamera() const;
};

}  // namespace gm
