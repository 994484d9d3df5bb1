// Small helpers over one PrintTicket or PrintCapabilities document: qualified
// names as the document spells them (its own prefix for a namespace, looked
// up with the namespace manager the core helper makes), elements by
// namespace and local name, and the Print Schema elements (Feature, Option,
// Property, ScoredProperty, Value).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/print_core_helpers.h"
#include "platform/com/xml_dom.h"

namespace Qzpf {

inline constexpr char kPrintSchemaFramework[] =
    "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
inline constexpr char kPrintSchemaKeywords[] =
    "http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
inline constexpr char kXmlSchemaInstance[] = "http://www.w3.org/2001/XMLSchema-instance";
// The driver's own namespace: the device's default namespace and that of its
// marker feature.
inline constexpr char kPrivateNamespace[] =
    "http://schemas.qzdriver.example/qv/2021/04/printing/printticket";

class CXmlDomHelper {
  public:
    CXmlDomHelper() = default;
    CXmlDomHelper(const CXmlDomHelper&) = delete;
    CXmlDomHelper& operator=(const CXmlDomHelper&) = delete;
    virtual ~CXmlDomHelper();

    // Keeps the document, makes the namespace manager through the core helper
    // and takes the root element; on failure keeps nothing.
    virtual HRESULT Init(IXmlDomDocument* document, IPrintCoreHelper* helper);
    // "prefix:local" with the prefix the document binds to `uri` at its root
    // (the bare name for the default namespace); E_FAIL when none is bound.
    virtual HRESULT MakeQName(std::string_view uri, std::string_view local, std::string& qname);
    virtual size_t CountElements(XmlElement* parent, std::string_view uri, std::string_view local);
    virtual XmlElement* CreateElement(XmlElement* parent, std::string_view uri,
                                      std::string_view local);
    // An attribute whose value is the qualified name of (valueUri, valueLocal).
    virtual HRESULT CreateQNameAttribute(XmlElement* element, std::string_view attributeUri,
                                         std::string_view attribute, std::string_view valueUri,
                                         std::string_view valueLocal);
    virtual XmlElement* GetRoot();
    virtual XmlElement* GetElement(XmlElement* parent, std::string_view uri, std::string_view local,
                                   size_t index);
    virtual bool GetAttribute(XmlElement* element, std::string_view name, std::string& value);
    virtual std::vector<XmlElement*> GetElementsByName(XmlElement* parent, std::string_view uri,
                                                       std::string_view local);
    // S_OK and the element, or S_FALSE when no element's attribute is the value.
    virtual HRESULT FindByNameAttribute(const std::vector<XmlElement*>& nodes,
                                        std::string_view attribute, std::string_view value,
                                        XmlElement** found);
    virtual HRESULT RemoveChild(XmlElement* parent, XmlElement* child);
    virtual bool ResolvePrefix(XmlElement* node, std::string_view qname, std::string& uri);
    virtual std::string LocalNameOf(std::string_view qname);
    virtual std::string PrefixOf(std::string_view qname);

    IXmlDomDocument* Document() const { return document_; }

  protected:
    IXmlDomDocument* document_ = nullptr;
    XmlElement* root_ = nullptr;
    IXmlNamespaceManager* namespaces_ = nullptr;

  private:
    void ReleaseAll();
};

class CPrintSchemaDomHelper : public CXmlDomHelper {
  public:
    virtual XmlElement* CreateFeature(XmlElement* parent, std::string_view uri,
                                      std::string_view name);
    // `name` and `constrained` may be empty (no such attribute).
    virtual XmlElement* CreateOption(XmlElement* parent, std::string_view uri,
                                     std::string_view name, std::string_view constrained = {});
    virtual XmlElement* CreateProperty(XmlElement* parent, std::string_view uri,
                                       std::string_view name);
    virtual XmlElement* CreateScoredProperty(XmlElement* parent, std::string_view uri,
                                             std::string_view name);
    virtual XmlElement* CreateIntegerValue(XmlElement* parent, std::string_view typeUri,
                                           std::string_view typeName, std::string_view text);
    virtual XmlElement* CreateValue(XmlElement* parent, std::string_view typeUri,
                                    std::string_view typeName, std::string_view text);
    virtual XmlElement* FindFeature(XmlElement* parent, std::string_view uri,
                                    std::string_view name);
    // By its "name", or else by a ScoredProperty "OptionName" whose Value is the name.
    virtual XmlElement* FindOption(XmlElement* parent, std::string_view uri, std::string_view name);
    virtual XmlElement* GetFirstOption(XmlElement* parent);
    virtual XmlElement* FindProperty(XmlElement* parent, std::string_view uri,
                                     std::string_view name);
    virtual XmlElement* FindScoredProperty(XmlElement* parent, std::string_view uri,
                                           std::string_view name);
    virtual XmlElement* GetValueElement(XmlElement* parent);

  private:
    XmlElement* CreateNamed(XmlElement* parent, const char* element, std::string_view uri,
                            std::string_view name);
    XmlElement* FindNamed(XmlElement* parent, const char* element, std::string_view uri,
                          std::string_view name);
};

// One document with its helper: what the provider changes in PrintTickets
// and PrintCapabilities.
class CPrintTicketDocument {
  public:
    CPrintTicketDocument() = default;
    HRESULT Init(IXmlDomDocument* document, IPrintCoreHelper* helper);
    // Removes the first Feature of that qualified name when it is a direct
    // child of the root; nothing when the namespace is not declared there.
    HRESULT RemoveFeature(std::string_view uri, std::string_view name);

  private:
    CPrintSchemaDomHelper helper_;
    XmlElement* root_ = nullptr;
};

}  // namespace Qzpf
