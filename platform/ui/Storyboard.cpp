/*
 * Loads a named storyboard from a bundle and makes scene controllers from it: the controller is
 * decoded now, while the scene's view node is kept on the controller for its loadView. Each
 * controller keeps a strong reference to the storyboard that made it.
 */
#include "qor/platform/ui/Storyboard.h"

#include "qor/platform/SystemLog.h"
#include "qor/platform/ui/Bundle.h"
#include "qor/platform/ui/ViewController.h"
#include "qor/platform/ui/internal/LayoutContent.h"
#include "qor/platform/ui/internal/LayoutLoader.h"

namespace platform::inline qor_v2 {

std::shared_ptr<Storyboard> Storyboard::storyboardWithName(const std::string& name,
                                                           const std::shared_ptr<Bundle>& bundle) {
  auto content = (bundle ? bundle : Bundle::mainBundle())->storyboardContent(name);
  if (!content) return nullptr;
  // The constructor is private, so std::make_shared cannot reach it; this is the only path that
  // creates a Storyboard, which keeps shared_from_this below valid.
  return std::shared_ptr<Storyboard>(new Storyboard(std::move(content)));
}

const std::string& Storyboard::name() const { return content_->name; }

std::shared_ptr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(const std::string& identifier) {
  const LayoutScene* scene = nullptr;
  // No break: when identifiers repeat, the last matching scene is used.
  for (const auto& s : content_->scenes) {
    if (s.identifier == identifier) scene = &s;
  }
  if (!scene) {
    systemLog(LogLevel::warning, "Storyboard " + name() + " has no scene \"" + identifier + "\"");
    return nullptr;
  }
  const auto& node = scene->controller;
  // The controller alone: its view is made later, when it is first asked for.
  detail::LoadContext context{nullptr, name(), false, {}, {}, {}};
  auto controller = std::dynamic_pointer_cast<ViewController>(detail::decodeNode(node, context));
  if (!controller || context.failed) {
    systemLog(LogLevel::warning,
              "Storyboard " + name() + ": the scene \"" + identifier + "\" gives no view controller");
    return nullptr;
  }
  if (node.children().size() > 1) {
    systemLog(LogLevel::warning,
              "Storyboard " + name() + ": the scene \"" + identifier + "\" has more than one view; the first is used");
  }
  // Set before awakeFromNib, so that override and the later loadView can read the storyboard's
  // name.
  controller->storyboard_ = shared_from_this();
  if (!node.children().empty()) controller->layoutView_ = node.children().front();
  controller->awakeFromNib();
  return controller;
}

}  // namespace platform
