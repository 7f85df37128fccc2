/*
 * Builds alerts from actions and turns each action into a button once the view exists. Actions
 * added before the view loads get their buttons in loadView, and later ones get theirs at once in
 * addAction. Each button refers to its alert weakly; a tap dismisses the alert and runs the
 * action's handler in the dismissal's completion.
 */
#include "qor/platform/ui/AlertController.h"

#include "qor/platform/ui/Button.h"
#include "qor/platform/ui/Label.h"
#include "qor/platform/ui/Screen.h"

namespace platform::inline qor_v2 {

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(std::optional<std::string> title, AlertActionStyle style,
                                                          Handler handler) {
  return std::shared_ptr<AlertAction>(new AlertAction(std::move(title), style, std::move(handler)));
}

void AlertAction::setEnabled(bool enabled) {
  enabled_ = enabled;
  // The button is held weakly, so before the view is made, or after it is gone, only the flag
  // changes, and addButton reads that flag later.
  if (auto button = button_.lock()) button->setEnabled(enabled);
}

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(std::optional<std::string> title,
                                                                           std::optional<std::string> message,
                                                                           AlertControllerStyle style) {
  auto alert = std::make_shared<AlertController>();
  alert->setTitle(std::move(title));
  alert->message_ = std::move(message);
  alert->style_ = style;
  return alert;
}

AlertController::AlertController() { setModalPresentationStyle(ModalPresentationStyle::overFullScreen); }

std::string AlertController::className() const { return "UIAlertController"; }

void AlertController::addAction(const std::shared_ptr<AlertAction>& action) {
  if (!action) return;
  actions_.push_back(action);
  if (isViewLoaded()) addButton(action);
}

void AlertController::loadView() {
  auto view = std::make_shared<View>(Screen::mainScreen().bounds());
  // Labels go in order, title above message, and an absent text adds no label.
  for (const auto& text : {title(), message_}) {
    if (!text) continue;
    auto label = std::make_shared<Label>();
    label->setText(*text);
    label->setNumberOfLines(0);
    view->addSubview(label);
  }
  // The view must be set before the buttons are added, because addButton adds each one to
  // viewIfLoaded().
  setView(view);
  for (const auto& action : actions_) addButton(action);
}

void AlertController::addButton(const std::shared_ptr<AlertAction>& action) {
  auto button = std::make_shared<Button>();
  button->setTitle(action->title());
  button->setEnabled(action->isEnabled());
  action->button_ = button;
  // The alert holds the button through its view: the button holds the alert weakly.
  const std::weak_ptr<AlertController> weak = std::static_pointer_cast<AlertController>(shared_from_this());
  button->addAction(
      [weak, action](Control&) {
        auto alert = weak.lock();
        if (!alert) return;
        alert->dismissViewControllerAnimated(true, [action] {
          if (action->handler_) action->handler_(action);
        });
      },
      kControlEventTouchUpInside);
  viewIfLoaded()->addSubview(button);
}

}  // namespace platform
