/*
 * Finds a nib's content in a bundle and builds that content's objects afresh for the given owner
 * on each instantiation, through the shared layout loader; a Nib holds the content as const and
 * never changes it.
 */
#include "qor/platform/ui/Nib.h"

#include "qor/platform/ui/Bundle.h"
#include "qor/platform/ui/internal/LayoutContent.h"
#include "qor/platform/ui/internal/LayoutLoader.h"

namespace platform::inline qor_v2 {

std::shared_ptr<Nib> Nib::nibWithName(const std::string& name, const std::shared_ptr<Bundle>& bundle) {
  // A null bundle means the main bundle is searched.
  auto content = (bundle ? bundle : Bundle::mainBundle())->nibContent(name);
  if (!content) return nullptr;
  return std::shared_ptr<Nib>(new Nib(std::move(content)));
}

const std::string& Nib::name() const { return content_->name; }

std::optional<std::vector<std::shared_ptr<Responder>>> Nib::instantiateWithOwner(
    const std::shared_ptr<Responder>& owner) const {
  return detail::loadLayout(content_->objects, owner, content_->name);
}

}  // namespace platform
