/*
 * Builds the enrollment screen in three steps: make the scene from the native-screens storyboard,
 * attach a fresh enrollment controller that reports back to the screen, then give the screen the
 * host app's completion and the provider's texts as its init data.
 */
#include "qor/sdk/enrollment/QOREnrollmentViewControllerFactory.h"

#include "qor/sdk/enrollment/QOREnrollmentController.h"
#include "qor/ui/resources/QORNativeScreens.h"

namespace qor::inline v2 {

std::shared_ptr<QOREnrollmentViewController> QOREnrollmentViewControllerFactory::controllerWithResourceProvider(
    const std::shared_ptr<ResourceProvider>& resourceProvider, QOREnrollmentViewController::Completion completion) {
  auto screen = instantiateViewController();
  // When the scene cannot be made, the nullptr goes back untouched and no controller is created,
  // so callers must check the result.
  if (screen) setupViewController(screen, resourceProvider, std::move(completion));
  return screen;
}

std::shared_ptr<QOREnrollmentViewController> QOREnrollmentViewControllerFactory::instantiateViewController() {
  // dynamic_pointer_cast yields nullptr when the made screen is not a QOREnrollmentViewController,
  // so a scene of the wrong class is never handed back as this type.
  return std::dynamic_pointer_cast<QOREnrollmentViewController>(
      instantiateNativeScreen(kQOREnrollmentStoryboardName, QOREnrollmentViewController::kClassName));
}

void QOREnrollmentViewControllerFactory::setupViewController(const std::shared_ptr<QOREnrollmentViewController>& screen,
                                                             const std::shared_ptr<ResourceProvider>& resourceProvider,
                                                             QOREnrollmentViewController::Completion completion) {
  auto controller = QOREnrollmentController::create();
  screen->setCompletion(std::move(completion));
  screen->setEnrollmentController(controller);
  controller->setDelegate(screen);
  setInitDataFor(screen, resourceProvider);
}

void QOREnrollmentViewControllerFactory::setInitDataFor(const std::shared_ptr<QOREnrollmentViewController>& screen,
                                                        const std::shared_ptr<ResourceProvider>& resourceProvider) {
  // Without a provider both texts are nullopt, so the init data is still set, just with no title
  // and no description.
  screen->setEnrollmentInitData(QOREnrollmentInitData::initWithTitle(
      resourceProvider ? resourceProvider->enrollmentTitleText() : std::nullopt,
      resourceProvider ? resourceProvider->enrollmentDescriptionText() : std::nullopt));
}

}  // namespace qor
