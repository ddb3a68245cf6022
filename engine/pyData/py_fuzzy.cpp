// Fuzzy-pinyin expansion. The switches are read on every call, so a change
// of the configuration takes effect at the next expansion.
#include "engine/constant/ze_config_delegate.h"
#include "engine/pyData/py_string.h"

namespace zanvo {
namespace {

struct FuzzyPair {
  bool (ZEConfigDelegate::*enabled)() const;
  int32_t one;
  int32_t other;
};

// Reading order matters: l gives n (l2n) before r (r2l).
constexpr FuzzyPair kShengMuPairs[] = {
    {&ZEConfigDelegate::c2ch, ShengMu::c, ShengMu::ch},
    {&ZEConfigDelegate::z2zh, ShengMu::z, ShengMu::zh},
    {&ZEConfigDelegate::s2sh, ShengMu::s, ShengMu::sh},
    {&ZEConfigDelegate::l2n, ShengMu::l, ShengMu::n},
    {&ZEConfigDelegate::f2h, ShengMu::f, ShengMu::h},
    {&ZEConfigDelegate::r2l, ShengMu::r, ShengMu::l},
};

// an2ang covers two pairs; each switch is read once per call.
constexpr FuzzyPair kYunMuPairs[] = {
    {&ZEConfigDelegate::an2ang, YunMu::an, YunMu::ang},
    {&ZEConfigDelegate::an2ang, YunMu::uan, YunMu::uang},
    {&ZEConfigDelegate::en2eng, YunMu::en, YunMu::eng},
    {&ZEConfigDelegate::in2ing, YunMu::in, YunMu::ing},
};

// Appends the partner of `part` for every enabled pair that holds it;
// `rest` is the other part of the code.
template <size_t N>
void appendVariants(const FuzzyPair (&pairs)[N], int32_t part, int32_t rest,
                    const ZEConfigDelegate& config, std::vector<int32_t>& out) {
  bool (ZEConfigDelegate::*lastSwitch)() const = nullptr;
  bool on = false;
  for (const FuzzyPair& pair : pairs) {
    if (pair.enabled != lastSwitch) {
      lastSwitch = pair.enabled;
      on = (config.*pair.enabled)();
    }
    if (!on) continue;
    if (part == pair.one) {
      out.push_back(pair.other | rest);
    } else if (part == pair.other) {
      out.push_back(pair.one | rest);
    }
  }
}

}  // namespace

std::vector<int32_t> PyString::py2fuzzy_i_sheng(int32_t py, const ZEConfigDelegate& config) {
  std::vector<int32_t> out;
  appendVariants(kShengMuPairs, getShengMu(py), getYunMu(py), config, out);
  return out;
}

std::vector<int32_t> PyString::py2fuzzy_i_yun(int32_t py, const ZEConfigDelegate& config) {
  std::vector<int32_t> out;
  appendVariants(kYunMuPairs, getYunMu(py), getShengMu(py), config, out);
  return out;
}

PyCodeList PyString::py2fuzzy_i(const PyCodeList& pyList, const ZEConfigDelegate& config) {
  PyCodeList out;
  out.reserve(pyList.size());
  for (const std::vector<int32_t>& position : pyList) {
    std::vector<int32_t> expanded(position);
    // Initial variants of the position's own codes only.
    for (int32_t code : position) {
      appendVariants(kShengMuPairs, getShengMu(code), getYunMu(code), config, expanded);
    }
    // Final variants of the own codes and of those initial variants; what
    // this pass appends is not expanded again.
    const size_t withShengMu = expanded.size();
    for (size_t i = 0; i < withShengMu; ++i) {
      const int32_t code = expanded[i];
      appendVariants(kYunMuPairs, getYunMu(code), getShengMu(code), config, expanded);
    }
    out.push_back(std::move(expanded));
  }
  return out;
}

PyStringList PyString::py2fuzzy(const PyStringList& pyList, const ZEConfigDelegate& config) {
  return pyList2s(py2fuzzy_i(pyList2i(pyList), config));
}

PyStringList PyString::py2fuzzy(const PyCodeList& pyList, const ZEConfigDelegate& config) {
  return pyList2s(py2fuzzy_i(pyList, config));
}

}  // namespace zanvo
