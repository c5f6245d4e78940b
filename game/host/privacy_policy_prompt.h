// The consent prompt of the start scene: a short privacy text and an ACCEPT
// button, drawn in the GUI passes while its object is active. Accepting goes
// to the services script's Privacy_Accept_Btn.
#pragma once
#include <string>

#include "engine/content/component_registry.h"
#include "engine/core/object.h"

namespace gm {

class PrivacyPolicyPromptCS : public Component {
  GM_COMPONENT(PrivacyPolicyPromptCS)
 public:
  std::string title = "Privacy Policy";
  std::string body;
  std::string acceptLabel = "ACCEPT";

  void onGUI() override;
  static void describe(FieldSet<PrivacyPolicyPromptCS>& f);
};

}  // namespace gm
