/*
 * Loads the text into an in-process MSXML 6 document and copies the root element's attributes out
 * as UTF-8 pairs. A parser that cannot be created or a text that cannot be loaded raises
 * EXmlParse; a failure after that yields an empty or shorter list instead. The calling thread must
 * already have COM initialized, since nothing here does it.
 */
#include <windows.h>
#include <msxml2.h>

#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/xml.h"

namespace kl {
namespace {

// IXMLDOMDocument's identifier; the import libraries do not define it.
constexpr IID kIidXmlDomDocument = {
    0x2933bf81, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

ComPtr<IXMLDOMDocument> NewDocument() {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(L"Msxml2.DOMDocument.6.0", &clsid))) {
    throw EXmlParse("The XML parser (MSXML 6) is not installed.");
  }
  ComPtr<IXMLDOMDocument> document;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument,
                              reinterpret_cast<void**>(document.Put())))) {
    throw EXmlParse("The XML parser (MSXML 6) could not be started.");
  }
  return document;
}

// The getter is passed in so that name and value share one path. It hands over ownership of the
// string, which is freed here once converted; a failed getter reads as empty text.
std::string NodeText(IXMLDOMNode* node, HRESULT (STDMETHODCALLTYPE IXMLDOMNode::*get)(BSTR*)) {
  BSTR text = nullptr;
  if (FAILED((node->*get)(&text))) return {};
  std::string utf8 = BStrToUtf8(text);
  SysFreeString(text);
  return utf8;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> XmlDocumentElementAttributes(
    const std::string& xml) {
  ComPtr<IXMLDOMDocument> document = NewDocument();
  document->put_async(VARIANT_FALSE);
  BStr text(xml);
  VARIANT_BOOL loaded = VARIANT_FALSE;
  ComPtr<IXMLDOMElement> root;
  // Malformed text can come back as the success code S_FALSE, which FAILED lets through, so the
  // loaded flag and the root pointer are tested too.
  if (FAILED(document->loadXML(text.Get(), &loaded)) || loaded != VARIANT_TRUE ||
      FAILED(document->get_documentElement(root.Put())) || !root) {
    throw EXmlParse("The XML document could not be read.");
  }
  ComPtr<IXMLDOMNamedNodeMap> map;
  long count = 0;
  if (FAILED(root->get_attributes(map.Put())) || !map || FAILED(map->get_length(&count))) {
    return {};
  }
  std::vector<std::pair<std::string, std::string>> attributes;
  for (long i = 0; i < count; ++i) {
    ComPtr<IXMLDOMNode> node;
    if (FAILED(map->get_item(i, node.Put())) || !node) continue;
    attributes.emplace_back(NodeText(node.Get(), &IXMLDOMNode::get_nodeName),
                            NodeText(node.Get(), &IXMLDOMNode::get_text));
  }
  return attributes;
}

}  // namespace kl
