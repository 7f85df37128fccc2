/*
 * Builds, as layout trees, the scenes of the auth and enrollment storyboards and the keypad and
 * card nibs of the native-screens bundle. Small helpers for frames, fonts, rows, buttons, the card
 * and the timer label put the scenes together, so that equal parts share one place and
 * coordinates. Every frame is in points on a 375 x 812 screen, and elements are stacked top to
 * bottom so that they do not overlap. The four exported functions build fresh trees on each call
 * and hold no state.
 */
#include "qor/ui/resources/internal/NativeScreenLayouts.h"

namespace qor::inline v2::internal {
namespace {

using platform::Json;
using platform::LayoutNode;
using platform::LayoutScene;

// The array order is x, y, width, height, which every frame call in this file follows.
Json frame(double x, double y, double width, double height) { return Json::array({x, y, width, height}); }
// The weight defaults to "regular" and is written beside the size in one font object.
Json systemFont(double size, const char* weight = "regular") { return Json{{"system", size}, {"weight", weight}}; }

// The full-screen white root view of the storyboard scenes; the host scene builds its own root
// instead and sets no background colour.
LayoutNode screenView() {
  return LayoutNode("UIView").set("frame", frame(0, 0, 375, 812)).set("backgroundColor", "#FFFFFF");
}

// Each row is a horizontal stack view, so its children are placed by the stack and given no frames
// of their own.
LayoutNode row(double x, double y, double width, double height, double spacing) {
  return LayoutNode("UIStackView").set("frame", frame(x, y, width, height)).set("axis", "horizontal").set("spacing", spacing);
}

// Spans 16 to 359, a 16-point margin on each side of 375. It is 180 tall, which matches the frame
// of authInfoNib.
LayoutNode card(double y) { return LayoutNode("QORAuthInfo").outlet("authInfo").set("frame", frame(16, y, 343, 180)); }

LayoutNode timerLabel(double y) {
  return LayoutNode("UILabel").outlet("timerLabel").set("frame", frame(16, y, 343, 20)).set("textAlignment", "center");
}

// Only the class, outlet and action are set; titles and colours are added by each caller.
LayoutNode button(const char* className, const char* outlet, const char* action) {
  return LayoutNode(className).outlet(outlet).action(action);
}

// Cancel and confirm side by side at the foot of the screen; the confirm title may come later.
LayoutNode decisionRow(const char* confirmTitle) {
  // The confirm button is built first so that the title is set only when one is given. The
  // biometric scene passes nullptr and gets a button with no title.
  auto confirm = button("QORFlatEllipticButton", "confirmButton", "confirmAction")
                     .set("backgroundColor", "#272739")
                     .set("titleColor", "#FFFFFF");
  if (confirmTitle) confirm.set("title", confirmTitle);
  // y 740 plus height 48 ends at 788, leaving 24 points above the bottom of the 812-point screen.
  return row(16, 740, 343, 48, 16)
      .add(button("QORFlatEllipticButton", "cancelButton", "cancelAction")
               .set("title", "Cancel")
               .set("backgroundColor", "#EDEDF2")
               .set("titleColor", "#272739"))
      .add(std::move(confirm));
}

// The biometric and confirm screens: title, transaction type, card, timer, decision.
LayoutNode approvalScene(const char* className, const char* confirmTitle) {
  // Top to bottom: title 48–144, transaction type 150–174, card 184–364, timer 372–392, decision
  // row 740–788.
  return LayoutNode(className)
      .set("modalPresentationStyle", "fullScreen")
      .add(screenView()
               .add(LayoutNode("UILabel")
                        .outlet("titleLabel")
                        .set("frame", frame(16, 48, 343, 96))
                        .set("numberOfLines", 0)
                        .set("textColor", "#272739"))
               .add(LayoutNode("UILabel")
                        .outlet("transactionTypeLabel")
                        .set("frame", frame(16, 150, 343, 24))
                        .set("text", "Authorization request")
                        .set("font", systemFont(15, "medium"))
                        .set("textColor", "#7E7D93"))
               .add(card(184))
               .add(timerLabel(372))
               .add(decisionRow(confirmTitle)));
}

// All four slots carry the same outlet name, "pinArray", and start with the text "_".
LayoutNode pinSlot() {
  return LayoutNode("UILabel")
      .outlet("pinArray")
      .set("text", "_")
      .set("font", systemFont(28))
      .set("textAlignment", "center")
      .set("textColor", "#272739");
}

// Top to bottom: title 48–78, card 90–270, timer 278–298, PIN row 306–346, keypad 356–668, delete
// row 680–724, decision row 740–788.
LayoutScene pinScene() {
  return LayoutScene{
      "QORPinViewController",
      LayoutNode("QORPinViewController")
          .set("modalPresentationStyle", "fullScreen")
          .add(screenView()
                   .add(LayoutNode("UILabel")
                            .outlet("titleLabel")
                            .set("frame", frame(16, 48, 343, 30))
                            .set("text", "Enter your PIN")
                            .set("font", systemFont(20, "medium"))
                            .set("textAlignment", "center")
                            .set("textColor", "#272739"))
                   .add(card(90))
                   .add(timerLabel(278))
                   .add(row(107, 306, 160, 40, 8).add(pinSlot()).add(pinSlot()).add(pinSlot()).add(pinSlot()))
                   .add(LayoutNode("QORKeyboard").outlet("keyboard").set("frame", frame(52, 356, 270, 312)))
                   .add(row(52, 680, 270, 44, 0)
                            .add(button("UIButton", "removeButton", "removeAction")
                                     .set("title", "Delete")
                                     .set("titleColor", "#7E7D93")))
                   .add(decisionRow("Confirm")))};
}

// The spinner frame (169, 388, 37) centres it on the screen: (375 − 37) / 2 = 169 and (812 − 37) /
// 2 ≈ 388.
LayoutScene hostScene() {
  // The authorization host of QOR: a spinner while the transaction is fetched.
  return LayoutScene{"QORAuthViewController",
                     LayoutNode("QORAuthViewController")
                         .set("modalPresentationStyle", "fullScreen")
                         .add(LayoutNode("UIView")
                                  .set("frame", frame(0, 0, 375, 812))
                                  .add(LayoutNode("UIActivityIndicatorView")
                                           .outlet("activityIndicator")
                                           .set("frame", frame(169, 388, 37, 37))
                                           .set("animating", true)))};
}

// Every digit key sends the same action, "valueButtonAction"; the keys differ only by outlet.
LayoutNode digitButton(const char* outlet) {
  return LayoutNode("QORKeyboardButton")
      .outlet(outlet)
      .action("valueButtonAction")
      .set("backgroundColor", "#F4F4F8")
      .set("titleColor", "#272739");
}

}  // namespace

// Each scene is keyed by the same name as its class. The two approval scenes differ only in class
// and confirm title.
std::vector<LayoutScene> authStoryboardScenes() {
  return {
      pinScene(),
      LayoutScene{"QORBiometricAuthViewController", approvalScene("QORBiometricAuthViewController", nullptr)},
      LayoutScene{"QORCommitAuthViewController", approvalScene("QORCommitAuthViewController", "Confirm")},
      hostScene(),
  };
}

// Unlike the host scene, this spinner sits on the white screen view and has an explicit colour.
std::vector<LayoutScene> enrollmentStoryboardScenes() {
  return {LayoutScene{"QOREnrollmentViewController",
                      LayoutNode("QOREnrollmentViewController")
                          .set("modalPresentationStyle", "fullScreen")
                          .add(screenView().add(LayoutNode("UIActivityIndicatorView")
                                                    .outlet("activityIndicator")
                                                    .set("frame", frame(169, 388, 37, 37))
                                                    .set("color", "#7E7D93")
                                                    .set("animating", true)))}};
}

// Three keys of 72 with two gaps of 27 fill 3·72 + 2·27 = 270. The rows start at y 0, 80, 160 and
// 240 and are 72 tall, so the nib is 312 tall, matching the keypad frame in pinScene. The last
// row's x of 99 is (270 − 72) / 2.
platform::LayoutNode keyboardNib() {
  // Three keys of 72 points a row, 27 apart; the last row holds one key in the middle.
  return LayoutNode("UIView")
      .outlet("contentView")
      .add(row(0, 0, 270, 72, 27).add(digitButton("firstButton")).add(digitButton("secondButton")).add(digitButton("thirdButton")))
      .add(row(0, 80, 270, 72, 27).add(digitButton("forthButton")).add(digitButton("fifthButton")).add(digitButton("sixthButton")))
      .add(row(0, 160, 270, 72, 27)
               .add(digitButton("seventhButton"))
               .add(digitButton("eigthButton"))
               .add(digitButton("ninthButton")))
      .add(row(99, 240, 72, 72, 0).add(digitButton("tenthButton")));
}

// The labels are 311 wide, which is 343 less 16 on each side. Top to bottom: header 12–34, message
// 38–98, provider row 104–124, logo 128–172 (hidden at first), filler 176–180, which ends exactly
// at the height of 180.
platform::LayoutNode authInfoNib() {
  return LayoutNode("UIView")
      .outlet("contentView")
      .set("frame", frame(0, 0, 343, 180))
      .set("backgroundColor", "#F4F4F8")
      .add(LayoutNode("UILabel")
               .outlet("headerLabel")
               .set("frame", frame(16, 12, 311, 22))
               .set("font", systemFont(15, "medium"))
               .set("textColor", "#272739"))
      .add(LayoutNode("UILabel")
               .outlet("messageLabel")
               .set("frame", frame(16, 38, 311, 60))
               .set("numberOfLines", 0)
               .set("font", systemFont(14))
               .set("textColor", "#272739"))
      .add(row(16, 104, 311, 20, 8)
               .add(LayoutNode("UILabel").outlet("fromTitleLabel").set("text", "From:").set("font", systemFont(12)).set("textColor", "#7E7D93"))
               .add(LayoutNode("UILabel").outlet("fromValueLabel").set("font", systemFont(12, "medium")).set("textColor", "#272739")))
      .add(LayoutNode("UIImageView")
               .outlet("logoImage")
               .set("frame", frame(16, 128, 200, 44))
               .set("hidden", true)
               .set("contentMode", "scaleAspectFit"))
      .add(LayoutNode("UIView").outlet("emptySpaceView").set("frame", frame(0, 176, 343, 4)).set("backgroundColor", "#F4F4F8"));
}

}  // namespace qor::internal
