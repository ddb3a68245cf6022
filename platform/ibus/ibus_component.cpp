#include "platform/ibus/ibus_component.h"

namespace zanvo::ibus {
namespace {

std::string escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string element(const char* name, const std::string& value, const char* indent) {
  return std::string(indent) + "<" + name + ">" + escaped(value) + "</" + name + ">\n";
}

// A path with a blank would split in the daemon's command line.
std::string quotedArgument(const std::string& argument) {
  if (argument.find_first_of(" \t\"'\\") == std::string::npos) return argument;
  std::string out = "'";
  for (char c : argument) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

std::string execLine(const std::string& program) { return quotedArgument(program) + " --ibus"; }

std::string componentXml(const std::string& exec, const std::string& version, const std::string& icon) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<component>\n";
  const char* in1 = "  ";
  const char* in3 = "      ";
  xml += element("name", kComponentName, in1);
  xml += element("description", kDescription, in1);
  xml += element("exec", exec, in1);
  xml += element("version", version, in1);
  xml += element("author", kAuthor, in1);
  xml += element("license", kLicense, in1);
  xml += element("textdomain", kTextDomain, in1);
  // Empty, as the self-registered component's: the daemon and "ibus
  // write-cache" store every field in IBus's cache and complain of a missing one.
  xml += element("homepage", "", in1);
  xml += "  <engines>\n    <engine>\n";
  xml += element("name", kEngineName, in3);
  xml += element("language", kLanguage, in3);
  xml += element("license", kLicense, in3);
  xml += element("author", kAuthor, in3);
  xml += element("layout", kLayout, in3);
  xml += element("longname", kLongName, in3);
  xml += element("description", kDescription, in3);
  if (!icon.empty()) xml += element("icon", icon, in3);
  xml += element("symbol", kSymbol, in3);
  xml += element("rank", std::to_string(kRank), in3);
  xml += "    </engine>\n  </engines>\n</component>\n";
  return xml;
}

}  // namespace zanvo::ibus
