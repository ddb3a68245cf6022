/*
 * Evaluates a typed expression with muParser and formats the value as text. Each evaluation
 * replaces the expression held by the one parser, and a parse error comes back as an empty
 * optional.
 */
#include "ZanvoMac3/core/calculator.h"

#include <muParser.h>

#include <charconv>
#include <cmath>

namespace zanvo {

Calculator::Calculator() : parser_(std::make_unique<mu::Parser>()) {}
// Defaulted here, where muParser.h makes mu::Parser complete, because unique_ptr needs the full
// type to delete it.
Calculator::~Calculator() = default;

std::optional<double> Calculator::evaluate(std::string_view expression) {
  try {
    parser_->SetExpr(std::string(expression));
    int count = 0;
    const double* values = parser_->Eval(count);
    if (count != 1 || !std::isfinite(values[0])) return std::nullopt;
    return values[0];
  } catch (const mu::Parser::exception_type&) {
    return std::nullopt;
  }
}

std::optional<std::string> Calculator::resultText(std::string_view expression) {
  std::optional<double> value = evaluate(expression);
  if (!value) return std::nullopt;
  // Fixed with two decimals, the same on every locale. A finite double has
  // at most 309 integer digits.
  char digits[400];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, *value, std::chars_format::fixed, 2);
  if (error != std::errc()) return std::nullopt;
  // to_chars writes no terminating null, so end bounds the digits.
  return std::string(expression) + "=" + std::string(digits, end);
}

}  // namespace zanvo
