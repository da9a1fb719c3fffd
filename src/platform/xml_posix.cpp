/*
 * Parses the text with pugixml and copies the root element's attributes into strings, so the
 * result does not depend on the document, which ends with the call.
 */
#include <pugixml.hpp>

#include "platform/xml.h"

namespace kl {

std::vector<std::pair<std::string, std::string>> XmlDocumentElementAttributes(
    const std::string& xml) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
  // Both a parse error and a missing root element raise.
  if (!parsed || !document.document_element()) {
    throw EXmlParse(std::string("The XML document could not be read: ") + parsed.description());
  }
  std::vector<std::pair<std::string, std::string>> attributes;
  for (const pugi::xml_attribute& a : document.document_element().attributes()) {
    attributes.emplace_back(a.name(), a.value());
  }
  return attributes;
}

}  // namespace kl
