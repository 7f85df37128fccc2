/*
 * Fills a control from the nib that bears its runtime class name. The nib is loaded with the
 * control as owner, and the view the subclass returns is added sized to the bounds. Both
 * initialisers end in this step.
 */
#include "qor/ui/controls/QORXIBControl.h"

#include "qor/platform/SystemLog.h"
#include "qor/platform/ui/Bundle.h"
#include "qor/platform/ui/Nib.h"
#include "qor/ui/resources/QORNativeScreens.h"

namespace qor::inline v2 {

void QORXIBControl::initWithCoder(const platform::Coder& coder) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  platform::Control::initWithCoder(coder);
  defaultInit();
}

void QORXIBControl::initWithFrame(const platform::Rect& frame) {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The frame is set before the nib loads, so the content view added below takes these bounds.
  setFrame(frame);
  defaultInit();
}

void QORXIBControl::defaultInit() {
  QOR_DCHECK_CALLED_ON_VALID_SEQUENCE(sequence_);
  // The library's classes must be known before the bundle that holds them is looked up.
  registerDefaultQorUiResources();
  const std::string name = className();
  auto nib = platform::Nib::nibWithName(name, platform::Bundle::bundleForClass(name));
  // shared_from_this needs an owning shared_ptr, which createWithFrame provides. A missing nib or
  // a failed instantiation returns before any content is asked for.
  if (!nib || !nib->instantiateWithOwner(shared_from_this())) {
    platform::systemLog(platform::LogLevel::warning, "No nib " + name + " for its view; it stays empty");
    return;
  }
  if (auto content = fetchContentView()) {
    addSubview(content);
    // The content matches the bounds as they are at this moment.
    content->setFrame(bounds());
  }
}

}  // namespace qor
