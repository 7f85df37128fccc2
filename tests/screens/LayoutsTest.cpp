/*
 * Checks that the native screens bundle builds each authentication screen from its storyboard or
 * nib with its outlets bound, and that each screen renders as the expected text. The Layouts tests
 * instantiate scenes by name. A scene whose class is not registered gives null until a class is
 * registered under the bundle identifier. Replacing the installed bundle with one that has no
 * storyboards makes every factory return null until the installed bundle is registered again. The
 * Rendering tests give each screen a theme with a logo and a two-line description. They compare
 * the platform's text rendering of the presented screen with expected lines that share one
 * transaction card.
 */
#include <gtest/gtest.h>

#include "qor/platform/SystemLog.h"
#include "qor/platform/devices/SimulatedBiometrics.h"
#include "qor/platform/ui/ActivityIndicatorView.h"
#include "qor/platform/ui/Bundle.h"
#include "qor/platform/ui/ClassRegistry.h"
#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/ScreenText.h"
#include "tests/screens/ScreenTestSupport.h"
#include "tests/theme/ImageFixtures.h"
#include "qor/ui/biometric/QORBiometricAuthViewController.h"
#include "qor/ui/confirm/QORAuthInfo.h"
#include "qor/ui/confirm/QORCommitAuthViewController.h"
#include "qor/ui/enrollment/QOREnrollmentViewController.h"
#include "qor/ui/pin/QORPinViewController.h"
#include "qor/ui/pin/internal/UniformRandom.h"
#include "qor/ui/resources/QORNativeScreens.h"

using qor::instantiateNativeScreen;
using qor::kQORAuthStoryboardName;
using qor::QORBiometricAuthViewController;
using qor::QORCommitAuthViewController;
using qor::QORPinViewController;

namespace {

// Adds nothing to ScreenTest; the tests use its delegate_, present() and screen_ helpers.
class Layouts : public qortest::ScreenTest {};

TEST_F(Layouts, EveryScreenOfTheBundleComesWithItsOutletsAndTheHostOnlyOnceItsClassIsKnown) {
  auto pin = std::dynamic_pointer_cast<QORPinViewController>(instantiateNativeScreen(kQORAuthStoryboardName, "QORPinViewController"));
  ASSERT_NE(pin, nullptr);
  // Loads the scene's view so the outlets read below are bound before they are checked.
  pin->view();
  // The layout has four PIN slots, the same four that the PIN screen scripts fill.
  EXPECT_EQ(pin->pinArray().size(), 4u);
  for (auto* outlet : {pin->titleLabel().get(), pin->timerLabel().get()}) EXPECT_NE(outlet, nullptr);
  for (auto* outlet : {pin->removeButton().get(), pin->cancelButton().get(), pin->confirmButton().get()}) {
    EXPECT_NE(outlet, nullptr);
  }
  ASSERT_NE(pin->keyboard(), nullptr);
  // One keypad button for each digit 0 to 9.
  EXPECT_EQ(pin->keyboard()->valueButtons().size(), 10u);
  ASSERT_NE(pin->authInfo(), nullptr);
  EXPECT_NE(pin->authInfo()->messageLabel(), nullptr);

  // These two scenes are only checked for their class name and full-screen presentation; the
  // biometric outlets are checked through its factory below.
  for (const char* scene : {"QORBiometricAuthViewController", "QORCommitAuthViewController"}) {
    SCOPED_TRACE(scene);
    auto screen = instantiateNativeScreen(kQORAuthStoryboardName, scene);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->className(), scene);
    EXPECT_EQ(screen->modalPresentationStyle(), platform::ModalPresentationStyle::fullScreen);
  }
  // Built with a null theme, so loading the view and binding the outlets do not depend on theming.
  auto biometric = QORBiometricAuthViewController::controllerWithTheme(nullptr, delegate_, qortest::sampleAuthData());
  biometric->view();
  for (auto* outlet : {biometric->titleLabel().get(), biometric->transactionTypeLabel().get(), biometric->timerLabel().get()}) {
    EXPECT_NE(outlet, nullptr);
  }
  EXPECT_NE(biometric->authInfo(), nullptr);
  auto enrollment = instantiateNativeScreen(qor::kQOREnrollmentStoryboardName, "QOREnrollmentViewController");
  EXPECT_NE(std::dynamic_pointer_cast<qor::QOREnrollmentViewController>(enrollment), nullptr);

  // The host's class is QOR's; until someone registers it, its scene gives nil.
  ASSERT_FALSE(platform::ClassRegistry::isRegistered("QORAuthViewController"));
  EXPECT_EQ(instantiateNativeScreen(kQORAuthStoryboardName, "QORAuthViewController"), nullptr);
  // A minimal controller that reports the host's class name and binds only the activityIndicator
  // outlet.
  struct Host : platform::ViewController {
    std::string className() const override { return "QORAuthViewController"; }
    bool setOutlet(std::string_view name, const std::shared_ptr<platform::Responder>& object) override {
      // When bindOutlet does not take the name, the || passes the outlet on to the base
      // ViewController.
      return bindOutlet(name, object, "activityIndicator", activityIndicator) || ViewController::setOutlet(name, object);
    }
    // Held weakly, so the loaded view hierarchy owns the indicator and lock() yields it only while
    // that view lives.
    std::weak_ptr<platform::ActivityIndicatorView> activityIndicator;
  };
  // Registering the class under the bundle identifier is what lets the same scene, null above, be
  // instantiated now.
  platform::ClassRegistry::registerClass<Host>("QORAuthViewController", qor::kQORNativeScreensBundleIdentifier);
  auto host = std::dynamic_pointer_cast<Host>(instantiateNativeScreen(kQORAuthStoryboardName, "QORAuthViewController"));
  ASSERT_NE(host, nullptr);
  host->view();
  ASSERT_NE(host->activityIndicator.lock(), nullptr);
  // The scene's indicator is already animating once the view is loaded, with no call from the
  // test.
  EXPECT_TRUE(host->activityIndicator.lock()->isAnimating());
}

// A subclass names its own scene, which the bundle does not have.
class BrandedPin : public QORPinViewController {
 public:
  // The templated factory looks for a scene under this name, as the captured log line below shows;
  // the storyboard has none, so it gives null.
  static constexpr const char* kClassName = "BrandedPinViewController";
};

TEST_F(Layouts, AMissingStoryboardOrSceneGivesNoScreen) {
  // Collects log lines written during the test so the exact message can be compared.
  platform::LogCapture log;
  EXPECT_EQ(QORPinViewController::controllerWithTheme<BrandedPin>(nullptr, delegate_, false, qortest::sampleAuthData()),
            nullptr);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                "Storyboard QORAuthViewController has no scene \"BrandedPinViewController\""}));

  // A bundle under the same identifier without the storyboards.
  const auto installed = platform::Bundle::bundleWithIdentifier(qor::kQORNativeScreensBundleIdentifier);
  // The installed bundle is kept so it can be registered again at the end; without that, later
  // lookups would still see the empty bundle.
  ASSERT_NE(installed, nullptr);
  // An empty bundle registered under the same identifier takes over lookups, so every factory and
  // scene below finds nothing.
  platform::Bundle::registerBundle(platform::Bundle::create(qor::kQORNativeScreensBundleIdentifier));
  const auto data = qortest::sampleAuthData();
  EXPECT_EQ(QORPinViewController::controllerWithTheme(nullptr, delegate_, false, data), nullptr);
  EXPECT_EQ(QORBiometricAuthViewController::controllerWithTheme(nullptr, delegate_, data), nullptr);
  EXPECT_EQ(QORCommitAuthViewController::controllerWithTheme(nullptr, delegate_, data), nullptr);
  EXPECT_EQ(instantiateNativeScreen(qor::kQOREnrollmentStoryboardName, "QOREnrollmentViewController"), nullptr);
  // Restores the installed bundle; the next line shows that lookups succeed again.
  platform::Bundle::registerBundle(installed);
  EXPECT_NE(QORCommitAuthViewController::controllerWithTheme(nullptr, delegate_, data), nullptr);
}

// The nib is chosen by className(), so a subclass that reports another name finds none, logs it
// and stays empty, while the base class loads its own nib.
TEST_F(Layouts, ANibBackedViewLooksForTheNibOfItsOwnClass) {
  struct Card : qor::QORAuthInfo {
    std::string className() const override { return "BrandedCard"; }
  };
  platform::LogCapture log;
  auto card = qor::QORXIBControl::createWithFrame<Card>(platform::Rect::make(0, 0, 343, 180));
  EXPECT_TRUE(card->subviews().empty());
  EXPECT_EQ(card->contentView(), nullptr);
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"No nib BrandedCard for its view; it stays empty"}));
  auto own = qor::QORXIBControl::createWithFrame<qor::QORAuthInfo>(platform::Rect::make(0, 0, 343, 180));
  ASSERT_NE(own->contentView(), nullptr);
  EXPECT_EQ(own->contentView()->superview(), own);
  // The loaded content view fills the control's whole bounds: 343 by 180 at the origin.
  EXPECT_EQ(own->contentView()->frame(), platform::Rect::make(0, 0, 343, 180));
}

// What a person reads off each screen, with a theme that has a logo, and a transaction.
class Rendering : public qortest::ScreenTest {
 protected:
  // The logo is only a PNG header for a 400x100 image, which the rendering shows as its size; the
  // description has two lines.
  void SetUp() override {
    theme_->setLogo(platform::Image::imageWithData(qortest::pngHeader(400, 100)));
    data_->setDescription(platform::AttributedString("Pay EUR 12.50 to Acme Ltd\nFee EUR 0.20"));
  }

  // A theme that sets every colour key, so themed colours apply on every screen.
  std::shared_ptr<qor::QORTheme> theme_ = qortest::themeWithColors(qortest::allThemeColorKeys());
  std::shared_ptr<qor::QORAuthData> data_ = qortest::sampleAuthData("Card payment");
  // The card as every screen renders it: header, description with its newline kept escaped, the
  // from row, then the logo.
  const std::string card_ =
      "\"Card payment\"\n"
      "\"Pay EUR 12.50 to Acme Ltd\\nFee EUR 0.20\"\n"
      "\"From:\"  \"Acme Bank\"\n"
      "<image 400x100>\n";  // the image's own size
};

TEST_F(Rendering, ThePinScreenShowsTheCardSlotsKeypadAndButtons) {
  // Every draw leaves its item in place: the digits follow the outlets.
  qor::internal::ScopedUniformRandomSource ordered([](uint32_t) { return 0u; });
  // Built after the ordered source is installed, so its keypad is shuffled with draws of 0 and
  // digit d stays on outlet d.
  auto pin = QORPinViewController::controllerWithTheme(theme_, delegate_, false, data_);
  present(pin);
  // After 4 then 2, the first slot is masked and only the latest digit is shown.
  ASSERT_EQ(platform::tap(platform::findButtonWithTitle(pin->keyboard(), "4")), platform::TapResult::delivered);
  ASSERT_EQ(platform::tap(platform::findButtonWithTitle(pin->keyboard(), "2")), platform::TapResult::delivered);
  // With the unshuffled keypad the keys render in outlet order, three to a row, followed by Delete
  // and the Cancel and Confirm row.
  EXPECT_EQ(platform::renderScreen(),
            "== QORPinViewController ==\n"
            "\"Enter your PIN\"\n" +
                card_ +
                "\"•\"  \"2\"  \"_\"  \"_\"\n"
                "[0]  [1]  [2]\n"
                "[3]  [4]  [5]\n"
                "[6]  [7]  [8]\n"
                "[9]\n"
                "[Delete]\n"
                "[Cancel]  [Confirm]\n");
}

TEST_F(Rendering, TheApprovalScreensShowTheTitleCardAndButtons) {
  // Both approval screens start with these same two title lines before the card.
  const std::string title = "\"Hi there,\\ncould you please yuvo this?\"\n\"Authorization request\"\n";
  auto confirm = QORCommitAuthViewController::controllerWithTheme(theme_, delegate_, data_);
  present(confirm);
  EXPECT_EQ(platform::renderScreen(),
            "== QORCommitAuthViewController ==\n" + title + card_ + "[Cancel]  [Confirm]\n");
  // Dismissed and settled first so that the next renderScreen sees only the biometric screen.
  screen_.root()->dismissViewControllerAnimated(false);
  ASSERT_TRUE(screen_.settle());

  auto biometric = QORBiometricAuthViewController::controllerWithTheme(theme_, delegate_, data_);
  present(biometric);
  // Tapping the biometric button opens the simulated prompt, which is rendered after the screen
  // under its own header.
  ASSERT_EQ(platform::tapButtonWithTitle("Confirm with Face ID"), platform::TapResult::delivered);
  EXPECT_EQ(platform::renderScreen(),
            "== QORBiometricAuthViewController ==\n" + title + card_ +
                "[Cancel]  [Confirm with Face ID]\n"
                "== biometric prompt ==\n"
                "\"Approve the payment\"\n"
                "[Authenticate with PIN]\n"
                "[Cancel]\n");
}

TEST_F(Rendering, TheEnrollmentScreenShowsItsSpinner) {
  auto screen = instantiateNativeScreen(qor::kQOREnrollmentStoryboardName, "QOREnrollmentViewController");
  present(screen);
  // The enrollment scene shows only its busy indicator.
  EXPECT_EQ(platform::renderScreen(), "== QOREnrollmentViewController ==\n(busy)\n");
}

}  // namespace
