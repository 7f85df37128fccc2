/*
 * Turns layout nodes into objects in two passes. decodeNode creates each object by class name and
 * runs its initWithCoder, through which Coder::decodeChildren decodes nested nodes with the same
 * LoadContext; outlets, actions and made objects are only recorded at this point. loadLayout then,
 * if no node failed, connects the recorded outlets and actions to the owner and calls awakeFromNib
 * on each made object.
 */
#include "qor/platform/ui/internal/LayoutLoader.h"

#include "qor/platform/SystemLog.h"
#include "qor/platform/ui/ClassRegistry.h"
#include "qor/platform/ui/Coder.h"

namespace platform::inline qor_v2 {

const std::string& Coder::layoutName() const { return context_.layoutName; }

std::vector<std::shared_ptr<Responder>> Coder::decodeChildren() const {
  std::vector<std::shared_ptr<Responder>> out;
  for (const auto& child : node_.children()) {
    // A child of unknown class is left out of the list, but the shared context is marked failed,
    // so the whole load still returns nullopt.
    if (auto object = detail::decodeNode(child, context_)) out.push_back(std::move(object));
  }
  return out;
}

void Coder::fail(const std::string& reason) const {
  systemLog(LogLevel::warning, "Layout " + context_.layoutName + ": " + reason);
  // Only marks the load failed; decoding goes on, and loadLayout checks the flag after every node
  // is decoded.
  context_.failed = true;
}

namespace detail {
namespace {

void connect(LoadContext& context) {
  const auto& owner = context.owner;
  const std::string ownerName = owner ? owner->className() : "no owner";
  for (const auto& [name, object] : context.outlets) {
    // The platform raises for a key the owner does not have; the outlet stays nil instead.
    if (!owner || !owner->setOutlet(name, object)) {
      systemLog(LogLevel::warning, "Layout " + context.layoutName + ": " + ownerName + " has no outlet \"" + name +
                                       "\" for a " + object->className());
    }
  }
  // An action whose selector the owner lacks is logged and skipped, so its control gets no target.
  for (const auto& [control, selector, events] : context.actions) {
    if (!owner || !owner->actionNamed(selector)) {
      systemLog(LogLevel::warning,
                "Layout " + context.layoutName + ": " + ownerName + " has no action \"" + selector + "\"");
      continue;
    }
    control->addTarget(owner, selector, events);
  }
}

}  // namespace

std::shared_ptr<Responder> decodeNode(const LayoutNode& node, LoadContext& context) {
  auto object = ClassRegistry::create(node.className());
  if (!object) {
    systemLog(LogLevel::warning, "Layout " + context.layoutName + ": unknown class " + node.className());
    context.failed = true;
    return nullptr;
  }
  // Children decoded inside initWithCoder are pushed to made before this object: a node A whose
  // initWithCoder decodes child B gives made = [B, A], so B wakes first.
  object->initWithCoder(Coder(node, context));
  if (node.outletName()) context.outlets.emplace_back(*node.outletName(), object);
  if (!node.actions().empty()) {
    auto control = std::dynamic_pointer_cast<Control>(object);
    for (const auto& action : node.actions()) {
      if (control) {
        context.actions.emplace_back(control, action.selector, action.events);
      } else {
        systemLog(LogLevel::warning, "Layout " + context.layoutName + ": a " + node.className() +
                                         " sends no action \"" + action.selector + "\"");
      }
    }
  }
  context.made.push_back(object);
  return object;
}

std::optional<std::vector<std::shared_ptr<Responder>>> loadLayout(std::span<const LayoutNode> nodes,
                                                                   const std::shared_ptr<Responder>& owner,
                                                                   const std::string& layoutName) {
  LoadContext context{owner, layoutName, false, {}, {}, {}};
  std::vector<std::shared_ptr<Responder>> topLevel;
  for (const auto& node : nodes) {
    if (auto object = decodeNode(node, context)) topLevel.push_back(std::move(object));
  }
  // A failed load returns before any outlet is set or any awakeFromNib is called, so no owner is
  // given half a layout.
  if (context.failed) return std::nullopt;
  connect(context);
  for (const auto& object : context.made) object->awakeFromNib();
  return topLevel;
}

}  // namespace detail
}  // namespace platform
