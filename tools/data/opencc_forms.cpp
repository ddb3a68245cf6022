#include "tools/data/opencc_forms.h"

#include <opencc/DictEntry.hpp>
#include <opencc/MarisaDict.hpp>
#include <opencc/SimpleConverter.hpp>

#include <cstdio>

#include "tools/data/source_file.h"

namespace zanvo::data {

struct OpenccForms::Impl {
  opencc::MarisaDictPtr dict;
};

OpenccForms::OpenccForms(const std::string& path) : impl_(std::make_unique<Impl>()) {
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) throw MissingSource(path, "Debian package libopencc-data");
  try {
    impl_->dict = opencc::MarisaDict::NewFromFile(fp);
  } catch (const std::exception& e) {
    std::fclose(fp);
    throw MalformedSource(path + ": " + e.what());
  }
  std::fclose(fp);
}

OpenccForms::~OpenccForms() = default;

std::vector<std::string> OpenccForms::traditional(std::string_view ch) const {
  auto entry = impl_->dict->Match(ch.data(), ch.size());
  if (entry.IsNull()) return {};
  return entry.Get()->Values();
}

struct OpenccConverter::Impl {
  std::unique_ptr<opencc::SimpleConverter> converter;
};

OpenccConverter::OpenccConverter(const std::string& path) : impl_(std::make_unique<Impl>()) {
  try {
    impl_->converter = std::make_unique<opencc::SimpleConverter>(path);
  } catch (const std::exception& e) {
    throw MissingSource(path + " (" + e.what() + ")", "Debian package libopencc-data");
  }
}

OpenccConverter::~OpenccConverter() = default;

std::string OpenccConverter::convert(const std::string& text) const { return impl_->converter->Convert(text); }

}  // namespace zanvo::data
