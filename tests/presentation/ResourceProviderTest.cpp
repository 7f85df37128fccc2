/*
 * Checks the texts a DefaultResourceProvider hands out and how far changes to them reach. Each
 * getter must give its fixed words under one run of attributes (colour, system font of a given
 * size, optional kerning) that spans the whole string. The second test shows that each call
 * returns its own copy, so editing one answer never reaches the next. It also shows that the
 * setters change only the provider they are called on.
 */
#include <gtest/gtest.h>

#include "qor/platform/ui/Font.h"
#include "qor/sdk/TransactionInfo.h"
#include "qor/sdk/resources/DefaultResourceProvider.h"

using platform::Color;
using platform::Font;
using qor::DefaultResourceProvider;
using qor::ResourceProvider;

namespace {

// Builds an opaque colour from 0–255 channels by dividing each by 255.0; rgb(39, 39, 57) gives
// about 0.153, 0.153, 0.224, and equality with the provider's colours relies on the same division.
Color rgb(int r, int g, int b) { return Color::colorWithRed(r / 255.0, g / 255.0, b / 255.0, 1); }

TEST(DefaultResourceProvider, EveryTextHasItsWordsSizeAndColourOverAllOfIt) {
  // One row per getter: the lambda reads the text from the provider under test, and the other
  // fields are what the whole string must carry; kern is empty where no kerning is expected, and
  // only the mass payment button row expects 3.0.
  struct Case {
    const char* name;
    std::function<ResourceProvider::Text(ResourceProvider&)> read;
    const char* text;
    Color color;
    double size;
    std::optional<double> kern;
  };
  const Color dark = rgb(39, 39, 57);
  const Color grey = rgb(126, 125, 147);
  const Color white = rgb(255, 255, 255);
  const Case cases[] = {
      {"cancel", [](auto& p) { return p.cancelButtonText(); }, "Cancel", dark, 16, {}},
      {"face", [](auto& p) { return p.confirmBiometricFaceButtonText(); }, "Confirm with Face ID", white, 16, {}},
      {"touch", [](auto& p) { return p.confirmBiometricTouchButtonText(); }, "Confirm with Touch ID", white, 16, {}},
      {"confirm", [](auto& p) { return p.confirmButtonText(); }, "Confirm", white, 16, {}},
      {"fee", [](auto& p) { return p.feeLabelText(); }, "Fee:", grey, 12, {}},
      {"mass button", [](auto& p) { return p.massPaymentDetailsButtonText(); }, "MASS PAYMENT DETAILS", grey, 16, 3.0},
      {"mass header", [](auto& p) { return p.massPaymentDetailsHeaderText(); }, "Mass payment details", dark, 34, {}},
      {"recipient", [](auto& p) { return p.recepientLabelText(); }, "Recepient:", grey, 12, {}},
      {"enrollment title", [](auto& p) { return p.enrollmentTitleText(); }, "Device bindig\xE2\x80\xA6", grey, 28, {}},
      {"enrollment description", [](auto& p) { return p.enrollmentDescriptionText(); },
       "We are binding this device to your eTrandlor account. Please wait", grey, 28, {}},
      {"biometric reason", [](auto& p) { return p.biometricAlertReasonText(); }, "Biometric authentication request",
       grey, 18, {}},
      {"transaction info", [](auto& p) { return p.stringForTransactionInfo(qor::TransactionInfo::create()); },
       "Default implementation", dark, 16, {}},
      {"header", [](auto& p) { return p.stringForConfirmActionHeader(nullptr); }, "Default Header", dark, 16, {}},
  };
  auto provider = DefaultResourceProvider::create();
  for (const auto& c : cases) {
    // Tags any failure below with the row's name, since every row runs inside the same test body.
    SCOPED_TRACE(c.name);
    const auto text = c.read(*provider);
    // An absent text ends the whole test here, because ASSERT returns from the test body rather
    // than skipping to the next row.
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->string(), c.text);
    const auto runs = text->runs();
    // A single run whose length equals the text's length means the attributes cover every
    // character, with no unstyled stretch at either end.
    ASSERT_EQ(runs.size(), 1u) << "one set of attributes over the whole text";
    EXPECT_EQ(runs[0].range.length, text->length());
    EXPECT_EQ(runs[0].attributes, (platform::TextAttributes{c.color, Font::systemFontOfSize(c.size), c.kern}));
  }
  // "Device bindig" has 13 characters, so 14 shows the trailing three-byte escape counts as one
  // character and length() counts characters, not UTF-8 bytes.
  EXPECT_EQ(provider->enrollmentTitleText()->length(), 14u) << "the ellipsis is one character";
}

TEST(DefaultResourceProvider, TextsAreFreshPerCallAndReplaceable) {
  auto provider = DefaultResourceProvider::create();
  // A null transaction info is accepted and still yields the default text.
  auto first = provider->stringForTransactionInfo(nullptr);
  // Colours the first three characters of the copy just returned; if the provider shared one
  // object between calls, the next answer would carry this red too.
  first->addAttributes(platform::TextAttributes{Color::colorWithRed(1, 0, 0, 1), std::nullopt, std::nullopt},
                       platform::Range{0, 3});
  EXPECT_NE(provider->stringForTransactionInfo(nullptr), first) << "a change to one answer leaves the next alone";
  // The default text does not depend on its argument: null and a freshly created transaction info
  // give equal answers.
  EXPECT_EQ(provider->stringForTransactionInfo(nullptr), provider->stringForTransactionInfo(qor::TransactionInfo::create()));

  provider->setCancelButtonText(platform::AttributedString("Abbrechen"));
  EXPECT_EQ(provider->cancelButtonText()->string(), "Abbrechen");
  // Setting nullopt makes the getter return no text at all, not an empty string.
  provider->setFeeLabelText(std::nullopt);
  EXPECT_EQ(provider->feeLabelText(), std::nullopt);
  // A newly created provider still has the default, so the setter above changed only its own
  // instance.
  EXPECT_EQ(DefaultResourceProvider::create()->cancelButtonText()->string(), "Cancel") << "each provider its own";
}

}  // namespace
