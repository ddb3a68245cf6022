// Calculator: the arithmetic after the lead key ";", evaluated in-process by
// muParser: + - * / ^, parentheses, numbers with exponents, muParser's
// built-in functions (sin, sqrt, ...) and constants (_pi, _e). Nothing else
// is defined: no variables, no added functions.
//
// Thread-safety: one thread at a time per Calculator.
#ifndef ZANVO_ZANVOMAC3_CORE_CALCULATOR_H_
#define ZANVO_ZANVOMAC3_CORE_CALCULATOR_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mu {
class Parser;
}

namespace zanvo {

class Calculator {
 public:
  Calculator();
  ~Calculator();

  // The value of `expression`; none when it does not parse, gives more than
  // one value ("1,2") or a value that is infinite or not a number ("1/0").
  std::optional<double> evaluate(std::string_view expression);

  // "<expression>=<value with two decimals>", the candidate's text; none
  // when evaluate() gives none.
  std::optional<std::string> resultText(std::string_view expression);

 private:
  std::unique_ptr<mu::Parser> parser_;
};

}  // namespace zanvo

#endif  // ZANVO_ZANVOMAC3_CORE_CALCULATOR_H_
