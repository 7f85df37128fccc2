/*
 * Maps class names to factories and bundle identifiers so that layouts can make objects by name.
 * The table starts with the platform's built-in views and controllers, which carry an empty
 * identifier, and registerClass adds or replaces entries under a mutex.
 */
#include "qor/platform/ui/ClassRegistry.h"

#include <map>
#include <mutex>

#include "qor/platform/ui/ActivityIndicatorView.h"
#include "qor/platform/ui/Button.h"
#include "qor/platform/ui/ImageView.h"
#include "qor/platform/ui/Label.h"
#include "qor/platform/ui/NavigationController.h"
#include "qor/platform/ui/StackView.h"
#include "qor/platform/ui/TabBarController.h"

namespace platform::inline qor_v2 {
namespace {

struct Entry {
  ClassRegistry::Factory factory;
  std::string bundleIdentifier;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, Entry> classes;

  template <class T>
  void add(const char* name) {
    // emplace keeps the first entry for a name, and the built-in list has no duplicate names.
    classes.emplace(name, Entry{[] { return std::make_shared<T>(); }, {}});
  }
};

// Made, with the platform's own classes, on first use.
Registry& registry() {
  static auto* r = [] {
    auto* made = new Registry;
    made->add<View>("UIView");
    made->add<Control>("UIControl");
    made->add<Button>("UIButton");
    made->add<Label>("UILabel");
    made->add<ImageView>("UIImageView");
    made->add<ActivityIndicatorView>("UIActivityIndicatorView");
    made->add<StackView>("UIStackView");
    made->add<ViewController>("UIViewController");
    made->add<NavigationController>("UINavigationController");
    made->add<TabBarController>("UITabBarController");
    return made;
  }();
  return *r;
}

}  // namespace

void ClassRegistry::registerClass(const std::string& name, Factory factory, std::string bundleIdentifier) {
  // An empty factory is ignored, so create never calls one; a later registration under a built-in
  // name replaces that entry.
  if (!factory) return;
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.classes.insert_or_assign(name, Entry{std::move(factory), std::move(bundleIdentifier)});
}

std::shared_ptr<Responder> ClassRegistry::create(const std::string& name) {
  Factory factory;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.classes.find(name);
    if (it == r.classes.end()) return nullptr;
    factory = it->second.factory;
  }
  // The factory is copied out and called only after the lock is released, so a factory that itself
  // uses the registry does not deadlock on the non-recursive mutex.
  return factory();
}

// A built-in class counts as registered, because its empty identifier is still a present value.
bool ClassRegistry::isRegistered(const std::string& name) { return bundleIdentifierForClass(name).has_value(); }

std::optional<std::string> ClassRegistry::bundleIdentifierForClass(const std::string& name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(name);
  if (it == r.classes.end()) return std::nullopt;
  return it->second.bundleIdentifier;
}

}  // namespace platform
