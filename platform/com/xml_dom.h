// The XML documents the cores hand a PrintTicket provider (PrintTickets and
// PrintCapabilities) and the namespace manager they create for it through
// CreateInstanceOfMSXMLObject: a small namespace-aware DOM over libxml2.
// Elements are opaque pointers owned by their document; texts are UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/com/unknwn.h"

struct XmlElement;  // an element of one document, valid while it is in it

struct IXmlDomDocument : IUnknown {
    // The root element; null for a document without one.
    virtual XmlElement* DocumentElement() = 0;
    // The element descendants of `scope` (the whole document for null) in the
    // namespace `uri` with the local name, in document order.
    virtual std::vector<XmlElement*> ElementsByName(XmlElement* scope, std::string_view uri,
                                                    std::string_view localName) = 0;
    // The element children of an element, in order.
    virtual std::vector<XmlElement*> Children(XmlElement* element) = 0;
    virtual XmlElement* Parent(XmlElement* element) = 0;
    virtual std::string LocalName(XmlElement* element) = 0;
    virtual std::string NamespaceUri(XmlElement* element) = 0;
    // The attribute of that (qualified) name as written; false when absent.
    virtual bool GetAttribute(XmlElement* element, std::string_view name, std::string& value) = 0;
    virtual HRESULT SetAttribute(XmlElement* element, std::string_view name,
                                 std::string_view value) = 0;
    // The element's text content.
    virtual std::string Text(XmlElement* element) = 0;
    virtual HRESULT SetText(XmlElement* element, std::string_view text) = 0;
    // The namespace URI a prefix ("" the default namespace) has in the
    // element's context; false when it is not declared there.
    virtual bool LookupNamespace(XmlElement* element, std::string_view prefix,
                                 std::string& uri) = 0;
    // Every prefix bound to the URI in the element's context (a declaration
    // nearer the element hides one further up); "" for the default namespace.
    virtual std::vector<std::string> PrefixesOf(XmlElement* element, std::string_view uri) = 0;
    // A new element `qualifiedName` in the namespace `uri`, appended to the parent.
    virtual XmlElement* AppendElement(XmlElement* parent, std::string_view uri,
                                      std::string_view qualifiedName) = 0;
    // Removes (and frees) a direct child; E_INVALIDARG when it is none.
    virtual HRESULT RemoveChild(XmlElement* parent, XmlElement* child) = 0;
    virtual HRESULT Save(std::string& xml) = 0;
};

// Parses a document (no network, no entities); S_OK, E_FAIL for text that is
// not well-formed XML (the document is still made, without a root), or
// E_INVALIDARG without an out pointer.
HRESULT CreateXmlDomDocument(std::string_view xml, IXmlDomDocument** document);

// The namespace manager: the namespace context of one node, and the prefixes
// bound to a URI in it.
struct IXmlNamespaceManager : IUnknown {
    // The context of the element (with `deep`, its whole chain of ancestors).
    virtual HRESULT PushNodeContext(IXmlDomDocument* document, XmlElement* element, bool deep) = 0;
    virtual HRESULT GetPrefixes(std::string_view uri, std::vector<std::string>& prefixes) = 0;
};

inline constexpr IID IID_IXmlDomDocument = {
    0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr CLSID CLSID_MXNamespaceManager60 = {
    0x88D96A11, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
inline constexpr IID IID_IMXNamespaceManager = {
    0xC90352F6, 0x643C, 0x4FBC, {0xBB, 0x23, 0xE9, 0x96, 0xEB, 0x2D, 0x51, 0xFD}};

// A new namespace manager with one reference.
HRESULT CreateXmlNamespaceManager(IXmlNamespaceManager** manager);
