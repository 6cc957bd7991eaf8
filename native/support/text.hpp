// Text joined from parts, out of line. Messages are built in many places, and
// each `a + b + c` chain of strings would otherwise put its own copy of the
// string code where it stands.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ulmok {

// An integer type other than char and bool.
template <class T>
concept WholeNumber = std::integral<T> && !std::same_as<T, char> && !std::same_as<T, bool>;

// One part of a joined text: a string, a character, or a whole number in
// decimal (as std::to_string writes it).
class TextPart {
 public:
  TextPart(std::string_view text) : text_(text) {}
  TextPart(const char* text) : text_(text) {}
  TextPart(const std::string& text) : text_(text) {}
  // Exactly a char: a bool, a floating-point number or an enumeration has
  // no text here and does not compile.
  template <std::same_as<char> Character>
  TextPart(Character character) : kind_(Kind::Character), character_(character) {}
  template <WholeNumber Number>
  TextPart(Number number) {
    if constexpr (std::signed_integral<Number>) {
      if (number < 0) {
        kind_ = Kind::Negative;
        magnitude_ = 0 - static_cast<std::uint64_t>(number);
        return;
      }
    }
    kind_ = Kind::Number;
    magnitude_ = static_cast<std::uint64_t>(number);
  }

  void appendTo(std::string& out) const;

 private:
  enum class Kind : std::uint8_t { Text, Character, Number, Negative };
  Kind kind_ = Kind::Text;
  char character_ = 0;
  std::uint64_t magnitude_ = 0;
  std::string_view text_;
};

std::string concat(std::initializer_list<TextPart> parts);

// Appends the parts to `out`, with no joined text in between.
void appendText(std::string& out, std::initializer_list<TextPart> parts);

}  // namespace ulmok
