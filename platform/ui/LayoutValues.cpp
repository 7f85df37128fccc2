/*
 * Parses the JSON forms that layout properties use into platform values. Each reader returns
 * nullopt for a value of any other shape. Colours are read one hex pair at a time through hexByte.
 * Rectangles and sizes share numbers, which accepts only an array of exactly the right length
 * holding only numbers. Fonts take either a numeric system size with an optional weight name, or a
 * name and a size.
 */
#include "qor/platform/ui/LayoutValues.h"

#include <cctype>

namespace platform::inline qor_v2 {
namespace {

// Two hex digits make one value from 0 to 255, in either case. The result is nullopt if either
// digit is not hex; for example, 'F','f' gives 15*16+15 = 255.
std::optional<unsigned> hexByte(char high, char low) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    // The char is cast to unsigned char first because std::tolower on a negative char value is
    // undefined.
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  const int h = digit(high);
  const int l = digit(low);
  if (h < 0 || l < 0) return std::nullopt;
  return unsigned(h * 16 + l);
}

// Numbers of the array, exactly `count` of them.
std::optional<std::vector<double>> numbers(const Json& value, size_t count) {
  // The length check also rejects anything that is not an array; for example, [1, 2, 3] with a
  // count of 4 gives nullopt.
  if (!value.is_array() || value.size() != count) return std::nullopt;
  std::vector<double> out;
  for (const auto& item : value) {
    if (!item.is_number()) return std::nullopt;
    out.push_back(item.get<double>());
  }
  return out;
}

}  // namespace

std::optional<Color> colorFromLayoutValue(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // Only '#' followed by three or four byte pairs is accepted, so a short form such as "#FFF" is
  // rejected.
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
  // Alpha starts at 1, so "#RRGGBB" is opaque; only the nine-character form overwrites
  // components[3].
  double components[4] = {0, 0, 0, 1};
  // i steps through the pair starts 1, 3, 5 (and 7) while c counts components. The length is odd,
  // so text[i + 1] is always in range. For example, "#FF800080" gives 1.0, 128/255 ≈ 0.502, 0 and
  // an alpha of ≈ 0.502.
  for (size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
    auto byte = hexByte(text[i], text[i + 1]);
    if (!byte) return std::nullopt;
    components[c] = *byte / 255.0;
  }
  return Color::colorWithRed(components[0], components[1], components[2], components[3]);
}

std::optional<Rect> rectFromLayoutValue(const Json& value) {
  auto n = numbers(value, 4);
  if (!n) return std::nullopt;
  return Rect::make((*n)[0], (*n)[1], (*n)[2], (*n)[3]);
}

std::optional<Size> sizeFromLayoutValue(const Json& value) {
  auto n = numbers(value, 2);
  if (!n) return std::nullopt;
  return Size{(*n)[0], (*n)[1]};
}

std::optional<Font> fontFromLayoutValue(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  // A numeric "system" key takes precedence, and "name" and "size" are then ignored.
  if (auto system = value.find("system"); system != value.end() && system->is_number()) {
    FontWeight weight = FontWeight::regular;
    if (auto w = value.find("weight"); w != value.end()) {
      // A weight that is present but not a string, or not a known name, fails the whole font
      // instead of falling back to regular.
      auto parsed = w->is_string() ? fontWeightFromName(w->get<std::string>()) : std::nullopt;
      if (!parsed) return std::nullopt;
      weight = *parsed;
    }
    return Font::systemFontOfSize(system->get<double>(), weight);
  }
  auto name = value.find("name");
  auto size = value.find("size");
  if (name == value.end() || !name->is_string() || size == value.end() || !size->is_number()) return std::nullopt;
  return Font::fontWithName(name->get<std::string>(), size->get<double>());
}

std::optional<double> numberFromLayoutValue(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  return value.get<double>();
}

// The check is strict: the number 1 or the string "true" is not taken as a bool.
std::optional<bool> boolFromLayoutValue(const Json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

}  // namespace platform
