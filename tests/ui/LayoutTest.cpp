/*
 * Defines two classes the layout loader builds by name, registers them along with a bundle of
 * storyboard scenes and nibs, and checks how Storyboard, Nib and Bundle turn LayoutNode trees into
 * objects. Properties are applied in the order they are given, outlets are bound through
 * setOutlet, actions are found through actionNamed, and each refused property, outlet or action is
 * logged, which LogCapture collects, without failing the load. The remaining tests check null
 * results for missing resources, bundle lookup by identifier and by class, and a table of property
 * forms that are taken or refused.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "qor/platform/AppInfo.h"
#include "qor/platform/SystemLog.h"
#include "qor/platform/ui/Bundle.h"
#include "qor/platform/ui/Button.h"
#include "qor/platform/ui/ClassRegistry.h"
#include "qor/platform/ui/Interaction.h"
#include "qor/platform/ui/Label.h"
#include "qor/platform/ui/Nib.h"
#include "qor/platform/ui/Storyboard.h"
#include "qor/platform/ui/ViewController.h"

using platform::Bundle;
using platform::Button;
using platform::ClassRegistry;
using platform::Label;
using platform::LayoutNode;
using platform::LayoutScene;
using platform::LogCapture;
using platform::Nib;
using platform::Storyboard;
using platform::View;

namespace {

// The same identifier registers the two classes and names the bundle that holds the layouts, which
// lets bundleForClass map those classes back to this bundle.
constexpr const char* kBundle = "com.example.layout-tests";

// A view that fills itself from the nib named after its runtime class, with itself as the owner, as
// the system's nib-backed views do.
class CardView : public platform::Control {
 public:
  // The nib name and the bundle lookup both come from this name, so a CardView loads the nib
  // "CardView" from the bundle its class was registered with.
  std::string className() const override { return "CardView"; }
  // After decoding itself, the view loads its own nib with itself as owner, so that nib's outlets
  // and its cardTapped action bind to this view and not to the controller whose scene built it.
  // contentView is added only when the nib loads and the outlet was bound, and it is sized to the
  // view's bounds, so a 300x100 frame gives it 0,0,300,100.
  void initWithCoder(const platform::Coder& coder) override {
    Control::initWithCoder(coder);
    auto nib = Nib::nibWithName(className(), Bundle::bundleForClass(className()));
    if (nib && nib->instantiateWithOwner(shared_from_this()) && contentView) {
      contentView->setFrame(bounds());
      addSubview(contentView);
    }
  }
  // Each known outlet name is tried in turn and the first match ends the chain; names that none
  // claims go on to Control::setOutlet.
  bool setOutlet(std::string_view name, const std::shared_ptr<Responder>& object) override {
    return bindOutlet(name, object, "contentView", contentView) || bindOutlet(name, object, "headerLabel", headerLabel) ||
           Control::setOutlet(name, object);
  }
  platform::ActionHandler actionNamed(std::string_view name) override {
    // The handler captures this as a raw pointer, so it is valid only while the view lives.
    if (name == "cardTapped") return [this](platform::Control*) { ++taps; };
    return Control::actionNamed(name);
  }

  std::shared_ptr<View> contentView;
  std::weak_ptr<Label> headerLabel;
  int taps = 0;
};

// Counting awakes and loads separately lets the tests tell making the controller, which calls
// awakeFromNib, from loading its view, which calls viewDidLoad.
class CardController : public platform::ViewController {
 public:
  std::string className() const override { return "CardController"; }
  void viewDidLoad() override { ++loads; }
  void awakeFromNib() override { ++awakes; }
  bool setOutlet(std::string_view name, const std::shared_ptr<Responder>& object) override {
    // Several nodes name the "slots" outlet, and the test expects all three labels in layout order
    // in the vector.
    return bindOutlet(name, object, "titleLabel", titleLabel) || bindOutlet(name, object, "slots", slots) ||
           bindOutlet(name, object, "card", card) || bindOutlet(name, object, "confirmButton", confirmButton) ||
           bindOutlet(name, object, "timerLabel", timerLabel) || ViewController::setOutlet(name, object);
  }
  platform::ActionHandler actionNamed(std::string_view name) override {
    // The handler records which control sent the action; the pointer is only compared, never
    // followed.
    if (name == "confirmAction") return [this](platform::Control* sender) { confirmedBy = sender; };
    return ViewController::actionNamed(name);
  }

  std::weak_ptr<Label> titleLabel;
  std::vector<std::shared_ptr<Label>> slots;
  std::weak_ptr<CardView> card;
  std::weak_ptr<Button> confirmButton;
  std::weak_ptr<Label> timerLabel;  // the layout has none
  platform::Control* confirmedBy = nullptr;
  int loads = 0;
  int awakes = 0;
};

// Each label made here binds to the shared "slots" outlet.
LayoutNode slot(const char* text) { return LayoutNode("UILabel").outlet("slots").set("text", text); }

// The library's way: registered on first use, never at load.
void registerLayouts() {
  // Class and bundle registration is process-wide, so call_once makes every fixture's SetUp share
  // a single registration, even across threads.
  static std::once_flag once;
  std::call_once(once, [] {
    ClassRegistry::registerClass<CardController>("CardController", kBundle);
    ClassRegistry::registerClass<CardView>("CardView", kBundle);
    auto bundle = Bundle::create(kBundle);
    // Only the Card scene is well formed. BrokenView hides an unknown class deep in its view,
    // UnknownClass has an unknown root, and NotAController's root is a label. Within Card, the
    // noSuchOutlet label with its bogus property and the Other button with noSuchAction are there
    // to produce the three logged messages.
    bundle->addStoryboard(
        "Main",
        {
            LayoutScene{"Card", LayoutNode("CardController")
                                    .set("title", "Card")
                                    .add(LayoutNode("UIView")
                                             .set("backgroundColor", "#102030")
                                             .add(LayoutNode("UILabel").outlet("titleLabel").set("text", "Hello").set("textColor", "#FF0000"))
                                             .add(slot("1"))
                                             .add(slot("2"))
                                             .add(slot("3"))
                                             .add(LayoutNode("CardView").outlet("card").set("frame", {0, 0, 300, 100}))
                                             .add(LayoutNode("UIButton")
                                                      .outlet("confirmButton")
                                                      .set("title", "Confirm")
                                                      .action("confirmAction"))
                                             .add(LayoutNode("UILabel").outlet("noSuchOutlet").set("bogus", 1))
                                             .add(LayoutNode("UIButton").set("title", "Other").action("noSuchAction")))},
            LayoutScene{"BrokenView",
                        LayoutNode("CardController").add(LayoutNode("UIView").add(LayoutNode("NoSuchView")))},
            LayoutScene{"UnknownClass", LayoutNode("NoSuchController")},
            LayoutScene{"NotAController", LayoutNode("UILabel")},
        });
    // The nib's root view binds to the owner's contentView, and its button's action resolves on
    // the owner, a CardView.
    bundle->addNib("CardView", {LayoutNode("UIView")
                                    .outlet("contentView")
                                    .add(LayoutNode("UILabel").outlet("headerLabel").set("text", "Header"))
                                    .add(LayoutNode("UIButton").set("title", "Card").action("cardTapped"))});
    // One unknown class among the top-level objects makes the whole nib fail to load.
    bundle->addNib("WithUnknownClass", {LayoutNode("UIView"), LayoutNode("NoSuchView")});
    // Both top-level objects are returned, in layout order.
    bundle->addNib("TwoObjects", {LayoutNode("UILabel").set("text", "a"), LayoutNode("UIButton").set("title", "b")});
    Bundle::registerBundle(bundle);
  });
}

class Layouts : public testing::Test {
 protected:
  void SetUp() override { registerLayouts(); }
  // The storyboard is looked up again on each call.
  std::shared_ptr<Storyboard> main() { return Storyboard::storyboardWithName("Main", Bundle::bundleWithIdentifier(kBundle)); }
};

TEST_F(Layouts, ASceneMakesItsControllerNowAndItsViewOnFirstUseWithOutletsAndActionsConnected) {
  LogCapture log;
  auto storyboard = main();
  ASSERT_NE(storyboard, nullptr);
  // Instantiating runs awakeFromNib at once but leaves the view unloaded and every outlet unbound,
  // and nothing is logged yet.
  auto controller = std::dynamic_pointer_cast<CardController>(storyboard->instantiateViewControllerWithIdentifier("Card"));
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->title(), "Card");
  EXPECT_EQ(controller->storyboard(), storyboard);
  EXPECT_EQ(controller->awakes, 1);
  EXPECT_FALSE(controller->isViewLoaded());
  EXPECT_EQ(controller->titleLabel.lock(), nullptr);
  EXPECT_TRUE(log.messages().empty());

  // The first view() call loads the view and binds the outlets; the second returns the same view
  // without loading again.
  auto view = controller->view();
  EXPECT_EQ(controller->view(), view);
  EXPECT_EQ(controller->loads, 1);
  // "#102030" gives each channel byte divided by 255, with alpha 1.
  EXPECT_EQ(view->backgroundColor(), platform::Color::colorWithRed(0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0, 1));
  ASSERT_NE(controller->titleLabel.lock(), nullptr);
  EXPECT_EQ(controller->titleLabel.lock()->text(), "Hello");
  // The colour came after the text, so it coloured it.
  EXPECT_EQ(controller->titleLabel.lock()->attributedText()->attributesAt(4).foregroundColor,
            platform::Color::colorWithRed(1, 0, 0, 1));
  ASSERT_EQ(controller->slots.size(), 3u);
  EXPECT_EQ(controller->slots[0]->text(), "1");
  EXPECT_EQ(controller->slots[2]->text(), "3");
  // An outlet that the layout never names stays null and is not logged.
  EXPECT_EQ(controller->timerLabel.lock(), nullptr);

  // The nested nib connected to the card, not to the controller.
  auto card = controller->card.lock();
  ASSERT_NE(card, nullptr);
  ASSERT_NE(card->headerLabel.lock(), nullptr);
  EXPECT_EQ(card->headerLabel.lock()->text(), "Header");
  EXPECT_EQ(card->contentView->superview(), card);
  EXPECT_EQ(card->contentView->frame(), platform::Rect::make(0, 0, 300, 100));

  // Taps are delivered only to controls inside a key window, so the controller is shown in one
  // first.
  platform::HeadlessWindow screen(controller);
  EXPECT_EQ(platform::tap(controller->confirmButton.lock()), platform::TapResult::delivered);
  EXPECT_EQ(controller->confirmedBy, controller->confirmButton.lock().get());
  EXPECT_EQ(platform::tap(platform::findButtonWithTitle(card, "Card")), platform::TapResult::delivered);
  EXPECT_EQ(card->taps, 1);
  // The tap reaches the Other button even though its action was never resolved.
  EXPECT_EQ(platform::tap(platform::findButtonWithTitle(view, "Other")), platform::TapResult::delivered);

  // The unknown-outlet label's property fault comes before its outlet fault, and the failed action
  // comes last.
  const std::vector<std::string> expected = {
      "Layout Main: UILabel takes no property \"bogus\" with the value 1",
      "Layout Main: CardController has no outlet \"noSuchOutlet\" for a UILabel",
      "Layout Main: CardController has no action \"noSuchAction\"",
  };
  EXPECT_EQ(log.messages(), expected);
}

TEST_F(Layouts, EveryMissingResourceGivesNilAndNothingElse) {
  LogCapture log;
  auto bundle = Bundle::bundleWithIdentifier(kBundle);
  EXPECT_EQ(Bundle::bundleWithIdentifier("com.example.missing"), nullptr);
  EXPECT_EQ(Storyboard::storyboardWithName("Main", Bundle::bundleWithIdentifier("com.example.missing")), nullptr)
      << "no bundle means the main bundle, which has no such storyboard";
  EXPECT_EQ(Storyboard::storyboardWithName("Missing", bundle), nullptr);
  EXPECT_EQ(Storyboard::storyboardWithName("CardView", bundle), nullptr) << "a nib is no storyboard";
  EXPECT_EQ(Nib::nibWithName("Main", bundle), nullptr) << "a storyboard is no nib";
  EXPECT_EQ(Nib::nibWithName("Missing", bundle), nullptr);
  // A missing nib and one holding an unknown class both give nullopt.
  EXPECT_EQ(bundle->loadNibNamed("Missing", nullptr), std::nullopt);
  EXPECT_EQ(bundle->loadNibNamed("WithUnknownClass", nullptr), std::nullopt);
  // A missing scene, an unknown root class and a root that is not a controller each give nullptr.
  for (const char* scene : {"Missing", "UnknownClass", "NotAController"}) {
    EXPECT_EQ(main()->instantiateViewControllerWithIdentifier(scene), nullptr) << scene;
  }

  // A view that cannot be made leaves an empty one, so the screen stays usable.
  auto broken = main()->instantiateViewControllerWithIdentifier("BrokenView");
  ASSERT_NE(broken, nullptr);
  ASSERT_NE(broken->view(), nullptr);
  EXPECT_TRUE(broken->view()->subviews().empty());

  const auto messages = log.messages();
  // Only parts of each message are pinned, so a message passes if it contains the text anywhere.
  auto logged = [&](const std::string& text) {
    return std::any_of(messages.begin(), messages.end(), [&](const auto& m) { return m.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("unknown class NoSuchView"));
  EXPECT_TRUE(logged("unknown class NoSuchController"));
  EXPECT_TRUE(logged("has no scene \"Missing\""));
  EXPECT_TRUE(logged("the scene \"NotAController\" gives no view controller"));
  EXPECT_TRUE(logged("the view of CardController could not be made"));
}

TEST_F(Layouts, BundlesAreFoundByIdentifierOrByTheClassesTheyHold) {
  auto bundle = Bundle::bundleWithIdentifier(kBundle);
  // A class registered with a bundle maps to it, while a built-in class or an unknown one maps to
  // the main bundle.
  EXPECT_EQ(Bundle::bundleForClass("CardView"), bundle);
  EXPECT_EQ(Bundle::bundleForClass("UIButton"), Bundle::mainBundle());
  EXPECT_EQ(Bundle::bundleForClass("NeverRegistered"), Bundle::mainBundle());
  EXPECT_EQ(bundle->bundleIdentifier(), kBundle);

  // With no owner, the nib's top-level objects are returned without any outlets bound to an owner.
  auto objects = bundle->loadNibNamed("TwoObjects", nullptr);
  ASSERT_TRUE(objects.has_value());
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ((*objects)[0]->className(), "UILabel");
  EXPECT_EQ(std::dynamic_pointer_cast<Button>((*objects)[1])->currentTitle(), "b");

  // Values set in AppInfo feed only the main bundle's info dictionary and identifier; other
  // bundles do not see them.
  platform::AppInfo::setValue("NSFaceIDUsageDescription", "Approve payments");
  platform::AppInfo::setValue("CFBundleIdentifier", "com.example.host");
  EXPECT_EQ(Bundle::mainBundle()->objectForInfoDictionaryKey("NSFaceIDUsageDescription"), "Approve payments");
  EXPECT_EQ(Bundle::mainBundle()->bundleIdentifier(), "com.example.host");
  EXPECT_EQ(bundle->objectForInfoDictionaryKey("NSFaceIDUsageDescription"), std::nullopt);
  // Clearing the values with nullopt keeps them from reaching other tests.
  platform::AppInfo::setValue("NSFaceIDUsageDescription", std::nullopt);
  platform::AppInfo::setValue("CFBundleIdentifier", std::nullopt);
}

// A new bundle is built on each call and never registered. The result is the nib's only object, or
// nullptr when loading fails or yields any other count.
std::shared_ptr<platform::Responder> loadOne(const LayoutNode& node) {
  auto bundle = Bundle::create("com.example.values");
  bundle->addNib("Values", {node});
  auto objects = bundle->loadNibNamed("Values", nullptr);
  return objects && objects->size() == 1 ? objects->front() : nullptr;
}

TEST(LayoutValues, PropertiesOfEachFormAreTakenOrRefused) {
  // The font is registered so that the "registered font" case is taken, and it is unregistered at
  // the end.
  platform::Font::registerFont("Test-Bold", "Test", platform::FontWeight::bold);
  struct Case {
    const char* what;
    LayoutNode node;
    bool taken;
  };
  const Case cases[] = {
      {"colour with alpha", LayoutNode("UIView").set("backgroundColor", "#FF000080"), true},
      {"colour of five digits", LayoutNode("UIView").set("backgroundColor", "#FF000"), false},
      {"colour not hexadecimal", LayoutNode("UIView").set("backgroundColor", "#GG0000"), false},
      {"colour as a number", LayoutNode("UIView").set("backgroundColor", 255), false},
      {"frame of three numbers", LayoutNode("UIView").set("frame", {1, 2, 3}), false},
      {"frame with a text", LayoutNode("UIView").set("frame", {1, 2, 3, "4"}), false},
      {"registered font", LayoutNode("UILabel").set("font", {{"name", "Test-Bold"}, {"size", 12}}), true},
      {"missing font", LayoutNode("UILabel").set("font", {{"name", "Nope-Regular"}, {"size", 12}}), false},
      {"system font with weight", LayoutNode("UILabel").set("font", {{"system", 15}, {"weight", "medium"}}), true},
      {"system font of an unknown weight", LayoutNode("UILabel").set("font", {{"system", 15}, {"weight", "fat"}}), false},
      {"hidden as text", LayoutNode("UIView").set("hidden", "yes"), false},
      {"button title", LayoutNode("UIButton").set("title", "OK"), true},
      {"label's property on a view", LayoutNode("UIView").set("text", "x"), false},
      {"content mode", LayoutNode("UIImageView").set("contentMode", "scaleAspectFit"), true},
      {"unknown content mode", LayoutNode("UIImageView").set("contentMode", "stretch"), false},
      {"presentation style", LayoutNode("UIViewController").set("modalPresentationStyle", "fullScreen"), true},
  };
  // A case counts as taken exactly when loading logs nothing.
  for (const auto& c : cases) {
    LogCapture log;
    ASSERT_NE(loadOne(c.node), nullptr) << c.what << ": a refused property does not fail the load";
    EXPECT_EQ(log.messages().empty(), c.taken) << c.what;
  }
  // Lowercase hex is accepted too, and the alpha byte 0x80 becomes 128/255.
  auto view = std::dynamic_pointer_cast<View>(loadOne(LayoutNode("UIView").set("backgroundColor", "#ff000080")));
  EXPECT_EQ(view->backgroundColor(), platform::Color::colorWithRed(1, 0, 0, 128 / 255.0));
  auto label = std::dynamic_pointer_cast<Label>(loadOne(LayoutNode("UILabel").set("font", {{"name", "Test-Bold"}, {"size", 12}})));
  EXPECT_EQ(label->font(), (platform::Font{"Test-Bold", "Test", 12, platform::FontWeight::bold}));
  platform::Font::unregisterFont("Test-Bold");
  // Once the font is unregistered, looking it up by name gives nullopt.
  EXPECT_EQ(platform::Font::fontWithName("Test-Bold", 12), std::nullopt);
}

}  // namespace
