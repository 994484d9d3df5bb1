/*
 * Binds to one XML document and spells names with the prefixes that document declares, so that
 * Print Schema elements can be built, found and removed. Init comes first: it takes the reference
 * on the document, gets a namespace manager from the core helper and caches the root. The later
 * calls work on those three members. Creating and finding by name both go through MakeQName, which
 * turns a namespace and local name into the text stored in the document, and that text is then
 * written or compared. CPrintTicketDocument wraps the helper for a caller that only needs to drop
 * features from the root.
 */
#include "config/printtime/print_schema_dom.h"

namespace Qzpf {

CXmlDomHelper::~CXmlDomHelper() {
    ReleaseAll();
}

void CXmlDomHelper::ReleaseAll() {
    // The namespace manager and the document each hold a reference to give back. The root is a
    // plain pointer into the document, so it is only cleared, and must not be used after this
    // point.
    if (namespaces_) namespaces_->Release();
    if (document_) document_->Release();
    namespaces_ = nullptr;
    document_ = nullptr;
    root_ = nullptr;
}

HRESULT CXmlDomHelper::Init(IXmlDomDocument* document, IPrintCoreHelper* helper) {
    // Runs before the arguments are checked, so even a call rejected with E_INVALIDARG drops the
    // document held before.
    ReleaseAll();
    if (!document || !helper) return E_INVALIDARG;
    document->AddRef();
    document_ = document;
    void* manager = nullptr;
    HRESULT hr = helper->CreateInstanceOfMSXMLObject(CLSID_MXNamespaceManager60, nullptr, 1,
                                                     IID_IMXNamespaceManager, &manager);
    // A success code without an object counts as failure, so the code below can rely on a manager
    // being there.
    if (SUCCEEDED(hr) && !manager) hr = E_FAIL;
    if (FAILED(hr)) {
        ReleaseAll();
        return hr;
    }
    namespaces_ = static_cast<IXmlNamespaceManager*>(manager);
    // An empty or unparsed document has no root. Every name lookup starts from the root, so Init
    // gives such a document up instead of keeping it half usable.
    root_ = document_->DocumentElement();
    if (!root_) {
        ReleaseAll();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CXmlDomHelper::MakeQName(std::string_view uri, std::string_view local, std::string& qname) {
    if (!namespaces_ || !root_) return E_FAIL;
    // The prefixes are asked for in the context of the root, so a namespace declared only on a
    // deeper element does not count as bound. On every failure path qname keeps its old content.
    HRESULT hr = namespaces_->PushNodeContext(document_, root_, true);
    if (FAILED(hr)) return hr;
    std::vector<std::string> prefixes;
    hr = namespaces_->GetPrefixes(uri, prefixes);
    if (FAILED(hr) || prefixes.empty()) return E_FAIL;
    // If several prefixes are bound to the namespace, the first one reported wins. With "psk"
    // first, the local name "OptionName" becomes "psk:OptionName"; with an empty prefix first it
    // stays "OptionName".
    qname =
        prefixes.front().empty() ? std::string(local) : prefixes.front() + ":" + std::string(local);
    return S_OK;
}

size_t CXmlDomHelper::CountElements(XmlElement* parent, std::string_view uri,
                                    std::string_view local) {
    return GetElementsByName(parent, uri, local).size();
}

XmlElement* CXmlDomHelper::CreateElement(XmlElement* parent, std::string_view uri,
                                         std::string_view local) {
    std::string qname;
    // The name is resolved before anything is appended, so a namespace without a prefix at the
    // root gives null and leaves the document unchanged. The parent is passed on as it is; null is
    // not replaced by the root here, unlike in the lookups.
    if (!document_ || FAILED(MakeQName(uri, local, qname))) return nullptr;
    return document_->AppendElement(parent, uri, qname);
}

HRESULT CXmlDomHelper::CreateQNameAttribute(XmlElement* element, std::string_view attributeUri,
                                            std::string_view attribute, std::string_view valueUri,
                                            std::string_view valueLocal) {
    if (!document_ || !element) return E_INVALIDARG;
    std::string value, name(attribute);
    // Both names are resolved before SetAttribute, so a missing prefix leaves the element as it
    // was. An empty attributeUri means an attribute without a prefix, and its name is used as
    // given.
    HRESULT hr = MakeQName(valueUri, valueLocal, value);
    if (FAILED(hr)) return hr;
    if (!attributeUri.empty()) {
        hr = MakeQName(attributeUri, attribute, name);
        if (FAILED(hr)) return hr;
    }
    return document_->SetAttribute(element, name, value);
}

XmlElement* CXmlDomHelper::GetRoot() {
    return root_;
}

XmlElement* CXmlDomHelper::GetElement(XmlElement* parent, std::string_view uri,
                                      std::string_view local, size_t index) {
    const auto all = GetElementsByName(parent, uri, local);
    // An index past the last match gives null, which also covers a parent with no match at all.
    return index < all.size() ? all[index] : nullptr;
}

bool CXmlDomHelper::GetAttribute(XmlElement* element, std::string_view name, std::string& value) {
    return document_ && document_->GetAttribute(element, name, value);
}

std::vector<XmlElement*> CXmlDomHelper::GetElementsByName(XmlElement* parent, std::string_view uri,
                                                          std::string_view local) {
    if (!document_) return {};
    // A null parent means the root. Before a successful Init the list is empty, so the callers
    // that search need no check of their own.
    return document_->ElementsByName(parent ? parent : root_, uri, local);
}

HRESULT CXmlDomHelper::FindByNameAttribute(const std::vector<XmlElement*>& nodes,
                                           std::string_view attribute, std::string_view value,
                                           XmlElement** found) {
    if (!found) return E_INVALIDARG;
    *found = nullptr;
    for (XmlElement* node : nodes) {
        std::string text;
        // The comparison is on the exact text, prefix included, and nodes without the attribute
        // are passed over. The first match in list order is returned.
        if (GetAttribute(node, attribute, text) && text == value) {
            *found = node;
            return S_OK;
        }
    }
    // S_FALSE is a success code, so SUCCEEDED does not tell a match from none; compare with S_OK
    // or test the pointer.
    return S_FALSE;
}

HRESULT CXmlDomHelper::RemoveChild(XmlElement* parent, XmlElement* child) {
    if (!document_) return E_FAIL;
    return document_->RemoveChild(parent ? parent : root_, child);
}

bool CXmlDomHelper::ResolvePrefix(XmlElement* node, std::string_view qname, std::string& uri) {
    // A name without a colon is looked up with the empty prefix, which stands for the default
    // namespace.
    return document_ && document_->LookupNamespace(node ? node : root_, PrefixOf(qname), uri);
}

std::string CXmlDomHelper::LocalNameOf(std::string_view qname) {
    const size_t colon = qname.find(':');
    // Splits at the first colon only: "psk:OptionName" gives "OptionName", "a:b:c" gives "b:c",
    // and a name without a colon comes back whole.
    return std::string(colon == std::string_view::npos ? qname : qname.substr(colon + 1));
}

std::string CXmlDomHelper::PrefixOf(std::string_view qname) {
    const size_t colon = qname.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(qname.substr(0, colon));
}

// ---- Print Schema elements -----------------------------------------------------------------

XmlElement* CPrintSchemaDomHelper::CreateNamed(XmlElement* parent, const char* element,
                                               std::string_view uri, std::string_view name) {
    XmlElement* created = CreateElement(parent, kPrintSchemaFramework, element);
    // An empty name skips the attribute and still returns the element, which is how an option
    // without a name is made.
    if (created && !name.empty() && FAILED(CreateQNameAttribute(created, {}, "name", uri, name)))
        return nullptr;
    return created;
}

XmlElement* CPrintSchemaDomHelper::CreateFeature(XmlElement* parent, std::string_view uri,
                                                 std::string_view name) {
    return CreateNamed(parent, "Feature", uri, name);
}

XmlElement* CPrintSchemaDomHelper::CreateOption(XmlElement* parent, std::string_view uri,
                                                std::string_view name,
                                                std::string_view constrained) {
    XmlElement* option = CreateNamed(parent, "Option", uri, name);
    // The constrained value is always qualified in the keywords namespace, whatever namespace the
    // option's own name uses.
    if (option && !constrained.empty() &&
        FAILED(CreateQNameAttribute(option, {}, "constrained", kPrintSchemaKeywords, constrained)))
        return nullptr;
    return option;
}

XmlElement* CPrintSchemaDomHelper::CreateProperty(XmlElement* parent, std::string_view uri,
                                                  std::string_view name) {
    return CreateNamed(parent, "Property", uri, name);
}

XmlElement* CPrintSchemaDomHelper::CreateScoredProperty(XmlElement* parent, std::string_view uri,
                                                        std::string_view name) {
    return CreateNamed(parent, "ScoredProperty", uri, name);
}

XmlElement* CPrintSchemaDomHelper::CreateValue(XmlElement* parent, std::string_view typeUri,
                                               std::string_view typeName, std::string_view text) {
    XmlElement* value = CreateElement(parent, kPrintSchemaFramework, "Value");
    if (!value) return nullptr;
    std::string type;
    // The type attribute belongs to the schema instance namespace and its value is itself a
    // qualified name. Both that namespace and typeUri therefore need a prefix at the root, or null
    // is returned.
    if (FAILED(MakeQName(kXmlSchemaInstance, "type", type))) return nullptr;
    std::string typeValue;
    if (FAILED(MakeQName(typeUri, typeName, typeValue)) ||
        FAILED(document_->SetAttribute(value, type, typeValue)) ||
        FAILED(document_->SetText(value, text)))
        return nullptr;
    return value;
}

XmlElement* CPrintSchemaDomHelper::CreateIntegerValue(XmlElement* parent, std::string_view typeUri,
                                                      std::string_view typeName,
                                                      std::string_view text) {
    // The text is not checked or converted to a number; the caller supplies both the integer type
    // name and the digits.
    return CreateValue(parent, typeUri, typeName, text);
}

XmlElement* CPrintSchemaDomHelper::FindNamed(XmlElement* parent, const char* element,
                                             std::string_view uri, std::string_view name) {
    std::string qname;
    // The wanted name is spelled with the root's prefix and compared as text, so a namespace
    // without a prefix there means no match.
    if (FAILED(MakeQName(uri, name, qname))) return nullptr;
    XmlElement* found = nullptr;
    // The result code can be ignored because found stays null unless there is a match.
    FindByNameAttribute(GetElementsByName(parent, kPrintSchemaFramework, element), "name", qname,
                        &found);
    return found;
}

XmlElement* CPrintSchemaDomHelper::FindFeature(XmlElement* parent, std::string_view uri,
                                               std::string_view name) {
    return FindNamed(parent, "Feature", uri, name);
}

XmlElement* CPrintSchemaDomHelper::FindOption(XmlElement* parent, std::string_view uri,
                                              std::string_view name) {
    if (XmlElement* option = FindNamed(parent, "Option", uri, name)) return option;
    // The second pass also runs when uri has no prefix at the root. It compares the bare name with
    // the text of the Value, so uri plays no part: for "Booklet" the Value must read exactly
    // "Booklet".
    for (XmlElement* option : GetElementsByName(parent, kPrintSchemaFramework, "Option")) {
        XmlElement* scored = FindScoredProperty(option, kPrintSchemaKeywords, "OptionName");
        XmlElement* value = scored ? GetValueElement(scored) : nullptr;
        // document_ needs no check: a non-null value can only have come from a lookup that had a
        // document.
        if (value && document_->Text(value) == name) return option;
    }
    return nullptr;
}

XmlElement* CPrintSchemaDomHelper::GetFirstOption(XmlElement* parent) {
    return GetElement(parent, kPrintSchemaFramework, "Option", 0);
}

XmlElement* CPrintSchemaDomHelper::FindProperty(XmlElement* parent, std::string_view uri,
                                                std::string_view name) {
    return FindNamed(parent, "Property", uri, name);
}

XmlElement* CPrintSchemaDomHelper::FindScoredProperty(XmlElement* parent, std::string_view uri,
                                                      std::string_view name) {
    return FindNamed(parent, "ScoredProperty", uri, name);
}

XmlElement* CPrintSchemaDomHelper::GetValueElement(XmlElement* parent) {
    return GetElement(parent, kPrintSchemaFramework, "Value", 0);
}

// ---- the document the provider changes ------------------------------------------------------

HRESULT CPrintTicketDocument::Init(IXmlDomDocument* document, IPrintCoreHelper* helper) {
    const HRESULT hr = helper_.Init(document, helper);
    // The cached root is borrowed and stays valid only while helper_ holds the document. After a
    // failed Init it is null, which makes RemoveFeature answer E_FAIL.
    root_ = SUCCEEDED(hr) ? helper_.GetRoot() : nullptr;
    return hr;
}

HRESULT CPrintTicketDocument::RemoveFeature(std::string_view uri, std::string_view name) {
    if (!root_) return E_FAIL;
    std::string qname;
    // Without a prefix for the namespace the feature's name cannot be spelled, so this is treated
    // like a feature that is not there: S_FALSE, with nothing changed.
    if (FAILED(helper_.MakeQName(uri, name, qname))) return S_FALSE;
    XmlElement* feature = nullptr;
    if (helper_.FindByNameAttribute(
            helper_.GetElementsByName(root_, kPrintSchemaFramework, "Feature"), "name", qname,
            &feature) != S_OK)
        return S_FALSE;
    // One match is removed per call, and the result of the removal is passed on, so a failure here
    // differs from the S_FALSE of a missing feature.
    return helper_.RemoveChild(root_, feature);
}

}  // namespace Qzpf
