/*
 * Renders a view tree or the key window's visible controllers as indented lines of text, followed
 * by any open biometric prompts of the simulated device.
 */
#include "qor/platform/ui/ScreenText.h"

#include "qor/platform/devices/SimulatedBiometrics.h"
#include "qor/platform/ui/Application.h"
#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/View.h"
#include "qor/platform/ui/Window.h"

namespace platform::inline qor_v2 {
namespace {

void renderInto(std::string& out, const View& view, int depth) {
  // A hidden view drops its whole subtree.
  if (view.isHidden()) return;
  if (auto line = view.screenText()) {
    out.append(size_t(depth) * 2, ' ');
    out += *line;
    out += '\n';
    // Depth grows only under views that printed a line, so a view with no text of its own leaves
    // its children at its own indent.
    if (view.screenTextCoversSubviews()) return;
    ++depth;
  }
  for (const auto& child : view.subviews()) renderInto(out, *child, depth);
}

}  // namespace

std::string renderView(const std::shared_ptr<View>& view) {
  std::string out;
  if (view) renderInto(out, *view, 0);
  return out;
}

std::string renderScreen() {
  auto window = Application::shared().keyWindow();
  const auto chain = presentedChain(window);
  if (chain.empty()) return "(no screen)\n";
  // Pending layout is applied before any view is read.
  window->layoutIfNeeded();
  // From the last controller that hides what lies below it.
  size_t first = chain.size() - 1;
  while (first > 0 && chain[first]->modalPresentationStyle() != ModalPresentationStyle::fullScreen) --first;
  // For example, with the chain [A, B full screen, C other style], first stops at B, so B and C
  // are rendered and A is not. If no controller is full screen, rendering starts from the root.
  std::string out;
  for (size_t i = first; i < chain.size(); ++i) {
    out += "== " + chain[i]->className() + " ==\n";
    out += renderView(chain[i]->view());
  }
  for (const auto& prompt : SimulatedBiometrics::openPrompts()) {
    out += "== biometric prompt ==\n\"" + prompt.reason + "\"\n";
    // The fallback title is listed only when it is non-empty; Cancel is always listed.
    if (prompt.fallbackTitle && !prompt.fallbackTitle->empty()) out += "[" + *prompt.fallbackTitle + "]\n";
    out += "[Cancel]\n";
  }
  return out;
}

}  // namespace platform
