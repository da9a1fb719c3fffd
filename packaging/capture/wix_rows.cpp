/*
 * Turns captured registry values into the text of a WiX include file. RowsFor first picks the rows
 * that suit the package's bitness, then InstalledValue swaps build paths for installer references
 * or escapes the text as a literal. XML escaping comes last, when WixRegistryRows puts each
 * attribute together. A value that cannot be carried over correctly raises, so no partial text is
 * returned.
 */
#include "wix_rows.h"

#include <set>
#include <stdexcept>
#include <tuple>

namespace kl::packaging {
namespace {

// Works on one input character at a time, so the ampersand of an entity it has just written is not
// escaped again. Apostrophes can stay because the attributes are in double quotes.
std::string XmlAttribute(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Keeps the trailing backslash: "C:\b\m.dll" gives "C:\b\". Without a backslash, npos + 1 wraps to
// 0 and the folder is empty.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('\\') + 1); }

std::string InstalledValue(const CapturedValue& v, const std::string& module_path) {
  const std::string folder = FolderOf(module_path);
  // References are returned without FormattedLiteral, which would escape their brackets and make
  // them plain text.
  if (Lower(v.data) == Lower(module_path)) return std::string("[#") + kModuleFileId + "]";
  if (Lower(v.data) == Lower(folder)) return std::string("[") + kModuleFolderProperty + "]";
  // For an empty folder the length wraps to the maximum and the result is empty. The test below
  // must then be skipped, since an empty string is found in any text.
  const std::string without_slash = folder.substr(0, folder.size() - 1);
  if (!without_slash.empty() && Lower(v.data).find(Lower(without_slash)) != std::string::npos) {
    throw std::runtime_error("registration names the build location in " + v.key + "\\" + v.name +
                             ": " + v.data);
  }
  return FormattedLiteral(v.data);
}

const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::ExpandString:
      return "expandable";
    case ValueType::Integer:
      return "integer";
    case ValueType::String:
    case ValueType::Unsupported:
      break;
  }
  return "string";
}

constexpr char kClasses32Prefix[] = "software\\classes\\wow6432node\\";
constexpr char kClassesPrefix[] = "software\\classes\\";

std::tuple<std::string, std::string, std::string> Row(const CapturedValue& v) {
  return {Lower(v.key), Lower(v.name), v.data};
}

// The rows a package of the given bitness writes.
std::vector<CapturedValue> RowsFor(const std::vector<CapturedValue>& values, PackageBits bits) {
  if (bits == PackageBits::x64) return values;
  std::set<std::tuple<std::string, std::string, std::string>> native;
  std::vector<CapturedValue> rows;
  for (const CapturedValue& v : values) {
    if (Lower(v.key).rfind(kClasses32Prefix, 0) == 0) continue;
    native.insert(Row(v));
    rows.push_back(v);
  }
  // A second pass, because a row's counterpart may sort after it and native must be complete
  // before the lookup.
  for (const CapturedValue& v : values) {
    if (Lower(v.key).rfind(kClasses32Prefix, 0) != 0) continue;
    auto [key, name, data] = Row(v);
    // "software\classes\wow6432node\clsid" becomes "software\classes\clsid".
    key = kClassesPrefix + key.substr(std::string(kClasses32Prefix).size());
    if (native.count({key, name, data}) == 0) {
      throw std::runtime_error("a 32-bit package cannot write " + v.key + "\\" + v.name);
    }
  }
  return rows;
}

}  // namespace

std::string FormattedLiteral(const std::string& text) {
  // The loop copies the text's own '#' as well, so "#5" becomes "##5".
  std::string out = !text.empty() && text.front() == '#' ? "#" : "";
  for (char c : text) {
    if (c == '[') {
      out += "[\\[]";
    } else if (c == ']') {
      out += "[\\]]";
    } else {
      out += c;
    }
  }
  return out;
}

std::string WixRegistryRows(const std::vector<CapturedValue>& values,
                            const std::string& module_path, PackageBits bits) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!-- Generated at build time by running the module's registration into a capture\n"
      "     (packaging/capture); edit the registration, never this file. -->\n"
      "<Include>\n";
  for (const CapturedValue& v : RowsFor(values, bits)) {
    const std::string value =
        v.type == ValueType::Integer ? v.data : InstalledValue(v, module_path);
    out += "  <RegistryValue Root=\"HKLM\" Key=\"" + XmlAttribute(FormattedLiteral(v.key)) + "\"";
    // An empty name is the key's default value, which is written without a Name attribute.
    if (!v.name.empty()) out += " Name=\"" + XmlAttribute(FormattedLiteral(v.name)) + "\"";
    out +=
        std::string(" Type=\"") + TypeName(v.type) + "\" Value=\"" + XmlAttribute(value) + "\"/>\n";
  }
  out += "</Include>\n";
  return out;
}

}  // namespace kl::packaging
