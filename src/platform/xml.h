// Reading small XML documents the host hands over as text (MSXML on Windows, pugixml
// elsewhere).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/exception.h"

namespace kl {

KL_DECLARE_EXCEPTION(EXmlParse, Exception);

// The attributes of the document element, name and value, in document order. Raises EXmlParse
// when the text is no well-formed document.
std::vector<std::pair<std::string, std::string>> XmlDocumentElementAttributes(
    const std::string& xml);

}  // namespace kl
