/*
 * Converts between stored setting values and what controls show, with the converters kept in one
 * process-wide map keyed by name. registerAppearanceValueTransformers fills that map, and until it
 * or another registration has run, named returns null. The converters read their input through two
 * strict helpers, integerOf for variants and parseDecimal for text. Both report failure as
 * nullopt, so each converter picks its own fallback, false or 0.
 */
#include "ZanvoMac3Setting/panes/value_transformers.h"

#include <limits>
#include <map>

namespace zanvo::setting {

namespace {

std::map<QString, std::shared_ptr<ValueTransformer>>& registry() {
  // Built on the first call and returned by reference, so registration and lookup work on the same
  // map.
  static std::map<QString, std::shared_ptr<ValueTransformer>> transformers;
  return transformers;
}

// The integer a value holds; none for texts, Booleans, reals and none.
std::optional<qlonglong> integerOf(const QVariant& value) {
  // The stored type decides, because QVariant's own toLongLong would also turn the text "2" or a
  // true into a number.
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
      return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
      const qulonglong v = value.toULongLong();
      // A larger value would come out of the cast below as a negative number.
      if (v > static_cast<qulonglong>(std::numeric_limits<qlonglong>::max())) return std::nullopt;
      return static_cast<qlonglong>(v);
    }
    default:
      return std::nullopt;
  }
}

// An optional sign, then digits only, within 64 bits.
std::optional<qlonglong> parseDecimal(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  int i = 0;
  bool negative = false;
  if (text[0] == u'+' || text[0] == u'-') {
    negative = text[0] == u'-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  qulonglong magnitude = 0;
  // The magnitude is gathered unsigned, since the negative range reaches one further:
  // 9223372036854775808 is allowed after a minus only.
  const qulonglong limit = negative ? static_cast<qulonglong>(std::numeric_limits<qlonglong>::max()) + 1
                                    : static_cast<qulonglong>(std::numeric_limits<qlonglong>::max());
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const unsigned digit = c - u'0';
    // Tested before multiplying, so the product cannot wrap. For a positive text at
    // 922337203685477580, a next digit 7 gives the bound 922337203685477580 and passes, while 8
    // gives 922337203685477579 and is refused.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // The lowest value has no positive counterpart in qlonglong, so it is returned directly instead
  // of being negated.
  if (negative) return magnitude == limit ? std::numeric_limits<qlonglong>::min() : -static_cast<qlonglong>(magnitude);
  return static_cast<qlonglong>(magnitude);
}

}  // namespace

std::optional<QVariant> ValueTransformer::reverseTransformedValue(const QVariant& value) const {
  // Calling an empty std::function would throw.
  if (!reverse_) return std::nullopt;
  return reverse_(value);
}

void ValueTransformer::setValueTransformer(std::shared_ptr<ValueTransformer> transformer, const QString& name) {
  registry()[name] = std::move(transformer);
}

std::shared_ptr<ValueTransformer> ValueTransformer::named(const QString& name) {
  // find, unlike operator[], adds no null entry for an unknown name.
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

QString skinValueTransformerName(int n) { return QStringLiteral("SkinValueTransformer%1").arg(n); }

std::shared_ptr<ValueTransformer> makeSkinValueTransformer(int n) {
  ValueTransformer::Function forward = [n](const QVariant& value) {
    const std::optional<qlonglong> v = integerOf(value);
    return QVariant(v && *v == n);
  };
  ValueTransformer::Function reverse;
  // For other n the function stays empty, which is what allowsReverseTransformation reports as
  // false.
  if (n == 2 || n == 3) {
    reverse = [n](const QVariant& value) {
      if (value.typeId() != QMetaType::Bool) return QVariant(false);
      return QVariant(value.toBool() ? n : 0);
    };
  }
  return std::make_shared<ValueTransformer>(forward, reverse);
}

std::shared_ptr<ValueTransformer> makeNatureNumberOnlyValueTransformer() {
  return std::make_shared<ValueTransformer>(
      [](const QVariant& value) {
        const std::optional<qlonglong> v = integerOf(value);
        return QVariant(v && *v > 0 ? *v : qlonglong{0});
      },
      [](const QVariant& value) {
        if (value.typeId() != QMetaType::QString) return QVariant(qlonglong{0});
        const std::optional<qlonglong> v = parseDecimal(value.toString());
        // "+12" gives 12 and "-5" parses but gives 0; " 12" also gives 0, because parseDecimal
        // accepts no blanks.
        return QVariant(v && *v > 0 ? *v : qlonglong{0});
      });
}

void registerAppearanceValueTransformers() {
  for (int n = 0; n < 4; ++n) ValueTransformer::setValueTransformer(makeSkinValueTransformer(n), skinValueTransformerName(n));
  ValueTransformer::setValueTransformer(makeNatureNumberOnlyValueTransformer(), kNatureNumberOnlyValueTransformer);
}

}  // namespace zanvo::setting
