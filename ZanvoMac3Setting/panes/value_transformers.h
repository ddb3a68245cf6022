// The value transformers of the appearance pane's bindings, registered by
// name: the skin radio buttons (SkinValueTransformer0 .. 3: is the skin this
// value) and the number fields (NatureNumberOnlyValueTransformer: whole
// numbers from 0 up).
//
//   SkinValueTransformerN   forward: true when the value is an integer equal
//                           to N, else false (also for none or a text);
//                           reverse (2 and 3 only): true gives N, false 0, a
//                           value that is no Boolean gives false
//   NatureNumberOnly...     forward: the integer, a negative one as 0, none
//                           or a non-integer as 0; reverse: a text read as a
//                           decimal integer (an optional sign, then digits,
//                           no overflow), 0 when it is negative, empty,
//                           unreadable, or not a text
//
// A later registration under a name replaces the earlier one.
//
// Thread-safety: main thread only.
#ifndef ZANVO_ZANVOMAC3SETTING_PANES_VALUE_TRANSFORMERS_H_
#define ZANVO_ZANVOMAC3SETTING_PANES_VALUE_TRANSFORMERS_H_

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QVariant>

namespace zanvo::setting {

class ValueTransformer {
 public:
  using Function = std::function<QVariant(const QVariant&)>;

  ValueTransformer(Function forward, Function reverse = {}) : forward_(std::move(forward)), reverse_(std::move(reverse)) {}

  QVariant transformedValue(const QVariant& value) const { return forward_(value); }
  bool allowsReverseTransformation() const { return static_cast<bool>(reverse_); }
  // None when the transformer has no reverse mapping.
  std::optional<QVariant> reverseTransformedValue(const QVariant& value) const;

  static void setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const QString& name);
  // None before a registration under `name`.
  static std::shared_ptr<ValueTransformer> named(const QString& name);

 private:
  Function forward_;
  Function reverse_;
};

inline const QString kNatureNumberOnlyValueTransformer = QStringLiteral("NatureNumberOnlyValueTransformer");
// "SkinValueTransformer" + n, n in 0 .. 3.
QString skinValueTransformerName(int n);

std::shared_ptr<ValueTransformer> makeSkinValueTransformer(int n);
std::shared_ptr<ValueTransformer> makeNatureNumberOnlyValueTransformer();
// Registers a new instance of each of the five under its name.
void registerAppearanceValueTransformers();

}  // namespace zanvo::setting

#endif  // ZANVO_ZANVOMAC3SETTING_PANES_VALUE_TRANSFORMERS_H_
