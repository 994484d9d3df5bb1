/*
 * Implements the DOM directly on libxml2 nodes: an XmlElement pointer is a node pointer cast to an
 * opaque type, so there is no wrapper to free and a handle dies with its node. Both COM classes
 * take QueryInterface and reference counting from one template and start with one reference, which
 * the Create functions pass to the caller. The namespace manager keeps a reference to a document
 * and asks it for prefixes, so PushNodeContext has to come before GetPrefixes. The reference
 * counts are atomic, but access to the tree is not locked.
 */
#include "platform/com/xml_dom.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

xmlNodePtr Node(XmlElement* element) {
    return reinterpret_cast<xmlNodePtr>(element);
}
XmlElement* Element(xmlNodePtr node) {
    return reinterpret_cast<XmlElement*>(node);
}
// The result borrows the string's buffer; for a temporary it is valid until the end of the full
// expression, which is long enough for a libxml2 call.
const xmlChar* X(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}
std::string Str(const xmlChar* text) {
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}
// libxml2 uses null for a missing prefix or name, so null equals the empty string here.
bool Same(const xmlChar* a, std::string_view b) {
    return a ? std::string_view(reinterpret_cast<const char*>(a)) == b : b.empty();
}

template <typename Interface>
class RefCounted : public Interface {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Iid())) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        // The new count is kept in a local because the object, refs_ included, may be gone by the
        // return.
        const LONG left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

  protected:
    // Virtual so that delete in Release reaches the derived destructor, and protected so that
    // callers have to go through Release.
    virtual ~RefCounted() = default;
    virtual const IID& Iid() const = 0;

  private:
    std::atomic<LONG> refs_{1};
};

class XmlDomDocument final : public RefCounted<IXmlDomDocument> {
  public:
    explicit XmlDomDocument(xmlDocPtr doc) : doc_(doc) {}

    XmlElement* DocumentElement() override { return Element(xmlDocGetRootElement(doc_)); }

    std::vector<XmlElement*> ElementsByName(XmlElement* scope, std::string_view uri,
                                            std::string_view localName) override {
        std::vector<XmlElement*> found;
        xmlNodePtr start = scope ? Node(scope) : xmlDocGetRootElement(doc_);
        if (!start) return found;
        // The root is itself a candidate when the whole document is searched; a given scope is
        // not, as Collect starts at its children.
        if (!scope && Matches(start, uri, localName)) found.push_back(Element(start));
        Collect(start, uri, localName, found);
        return found;
    }

    std::vector<XmlElement*> Children(XmlElement* element) override {
        std::vector<XmlElement*> children;
        if (!element) return children;
        for (xmlNodePtr c = Node(element)->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) children.push_back(Element(c));
        return children;
    }

    XmlElement* Parent(XmlElement* element) override {
        // The parent of the root element is the document node, which is no element, so the root
        // answers null.
        if (!element || !Node(element)->parent || Node(element)->parent->type != XML_ELEMENT_NODE)
            return nullptr;
        return Element(Node(element)->parent);
    }

    std::string LocalName(XmlElement* element) override {
        return element ? Str(Node(element)->name) : std::string();
    }
    std::string NamespaceUri(XmlElement* element) override {
        return element && Node(element)->ns ? Str(Node(element)->ns->href) : std::string();
    }

    bool GetAttribute(XmlElement* element, std::string_view name, std::string& value) override {
        if (!element) return false;
        for (xmlAttrPtr a = Node(element)->properties; a; a = a->next) {
            std::string qualified;
            // Compares the name as written, prefix and all: "k:name" is not found under another
            // prefix bound to the same URI.
            if (a->ns && a->ns->prefix) qualified = Str(a->ns->prefix) + ":";
            qualified += Str(a->name);
            if (qualified != name) continue;
            // Gives null for an empty attribute, which Str turns into "", so a present but empty
            // attribute still returns true.
            xmlChar* text = xmlNodeListGetString(doc_, a->children, 1);
            value = Str(text);
            xmlFree(text);
            return true;
        }
        return false;
    }

    HRESULT SetAttribute(XmlElement* element, std::string_view name,
                         std::string_view value) override {
        if (!element) return E_INVALIDARG;
        const std::string qualified(name);
        const size_t colon = qualified.find(':');
        xmlNsPtr ns = nullptr;
        std::string local = qualified;
        if (colon != std::string::npos) {
            // The prefix must already be declared on the element or an ancestor; no declaration is
            // added for it. A name without a colon keeps a null namespace, since the default
            // namespace does not apply to attributes.
            ns = xmlSearchNs(doc_, Node(element), X(qualified.substr(0, colon)));
            if (!ns) return E_FAIL;
            local = qualified.substr(colon + 1);
        }
        const std::string text(value);
        return xmlSetNsProp(Node(element), ns, X(local), X(text)) ? S_OK : E_OUTOFMEMORY;
    }

    std::string Text(XmlElement* element) override {
        if (!element) return {};
        // Joins the text of all descendants, not just the element's own; the copy belongs to us
        // and is freed below.
        xmlChar* text = xmlNodeGetContent(Node(element));
        std::string out = Str(text);
        xmlFree(text);
        return out;
    }

    HRESULT SetText(XmlElement* element, std::string_view text) override {
        if (!element) return E_INVALIDARG;
        // xmlNodeSetContent reads its input as markup-escaped text, so a raw "a&b" must go in as
        // "a&amp;b" to be stored as "a&b". Setting the content also frees the old children, and
        // handles to them become invalid.
        xmlChar* escaped = xmlEncodeSpecialChars(doc_, X(std::string(text)));
        if (!escaped) return E_OUTOFMEMORY;
        xmlNodeSetContent(Node(element), escaped);
        xmlFree(escaped);
        return S_OK;
    }

    bool LookupNamespace(XmlElement* element, std::string_view prefix, std::string& uri) override {
        if (!element) return false;
        const std::string p(prefix);
        // xmlSearchNs looks up the default namespace under null, not under an empty string.
        xmlNsPtr ns = xmlSearchNs(doc_, Node(element), p.empty() ? nullptr : X(p));
        if (!ns) return false;
        uri = Str(ns->href);
        return true;
    }

    std::vector<std::string> PrefixesOf(XmlElement* element, std::string_view uri) override {
        std::vector<std::string> prefixes, hidden;
        for (xmlNodePtr n = element ? Node(element) : nullptr; n && n->type == XML_ELEMENT_NODE;
             n = n->parent)
            for (xmlNsPtr ns = n->nsDef; ns; ns = ns->next) {
                const std::string prefix = Str(ns->prefix);
                // The walk goes outwards, so the first declaration of a prefix wins. If the
                // element binds k to urn:other and the root binds k to urn:x, asking for urn:x
                // skips the root's k and finds nothing.
                if (std::find(hidden.begin(), hidden.end(), prefix) != hidden.end()) continue;
                hidden.push_back(prefix);
                if (Same(ns->href, uri)) prefixes.push_back(prefix);
            }
        return prefixes;
    }

    XmlElement* AppendElement(XmlElement* parent, std::string_view uri,
                              std::string_view qualifiedName) override {
        const std::string qualified(qualifiedName);
        const size_t colon = qualified.find(':');
        const std::string prefix = colon == std::string::npos ? "" : qualified.substr(0, colon);
        const std::string local =
            colon == std::string::npos ? qualified : qualified.substr(colon + 1);
        xmlNodePtr node = xmlNewDocNode(doc_, nullptr, X(local), nullptr);
        if (!node) return nullptr;
        // Linked before the namespace is looked up, because the search climbs through the parents;
        // a detached node would not see their declarations.
        if (parent)
            xmlAddChild(Node(parent), node);
        else if (!xmlDocGetRootElement(doc_))
            xmlDocSetRootElement(doc_, node);
        const std::string u(uri);
        if (!u.empty()) {
            xmlNsPtr ns = xmlSearchNsByHref(doc_, node, X(u));
            // An inherited declaration is reused when its prefix matches too; otherwise the node
            // declares its own, so the element is saved under the prefix asked for.
            if (!ns || !Same(ns->prefix, prefix))
                ns = xmlNewNs(node, X(u), prefix.empty() ? nullptr : X(prefix));
            xmlSetNs(node, ns);
        }
        return Element(node);
    }

    HRESULT RemoveChild(XmlElement* parent, XmlElement* child) override {
        if (!parent || !child || Node(child)->parent != Node(parent)) return E_INVALIDARG;
        // xmlFreeNode does not detach the node, so without the unlink the parent and siblings
        // would keep pointing at freed memory. Handles to the child and its descendants are
        // invalid afterwards.
        xmlUnlinkNode(Node(child));
        xmlFreeNode(Node(child));
        return S_OK;
    }

    HRESULT Save(std::string& xml) override {
        xmlChar* text = nullptr;
        int size = 0;
        xmlDocDumpMemoryEnc(doc_, &text, &size, "UTF-8");
        if (!text) return E_OUTOFMEMORY;
        xml.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
        xmlFree(text);
        return S_OK;
    }

  protected:
    const IID& Iid() const override { return IID_IXmlDomDocument; }

  private:
    ~XmlDomDocument() override { xmlFreeDoc(doc_); }

    static bool Matches(xmlNodePtr node, std::string_view uri, std::string_view localName) {
        // An element without a namespace matches just the empty URI.
        return node->type == XML_ELEMENT_NODE && Same(node->name, localName) &&
               (node->ns ? Same(node->ns->href, uri) : uri.empty());
    }
    // The element descendants of `root`, by an iterative walk (a hostile
    // document may nest deeply).
    static void Collect(xmlNodePtr root, std::string_view uri, std::string_view localName,
                        std::vector<XmlElement*>& found) {
        xmlNodePtr node = root->children;
        while (node) {
            if (Matches(node, uri, localName)) found.push_back(Element(node));
            // Goes down through elements alone: an entity reference node points at its declaration
            // as a child, and climbing from there would not lead back to root.
            if (node->type == XML_ELEMENT_NODE && node->children) {
                node = node->children;
                continue;
            }
            while (node != root && !node->next) node = node->parent;
            // Climbing stops at the first ancestor with a next sibling, or at root when the
            // subtree is done, so siblings of root are not visited.
            if (node == root) return;
            node = node->next;
        }
    }

    xmlDocPtr doc_;
};

class XmlNamespaceManager final : public RefCounted<IXmlNamespaceManager> {
  public:
    HRESULT PushNodeContext(IXmlDomDocument* document, XmlElement* element, bool) override {
        if (!document || !element) return E_INVALIDARG;
        // The new reference is taken before the old one is dropped, so pushing the same document
        // again cannot free it in between.
        document->AddRef();
        if (document_) document_->Release();
        document_ = document;
        // Borrowed: the reference keeps the document alive, but the element must still be in it
        // when GetPrefixes runs.
        element_ = element;
        return S_OK;
    }
    HRESULT GetPrefixes(std::string_view uri, std::vector<std::string>& prefixes) override {
        prefixes.clear();
        if (!document_) return E_FAIL;
        prefixes = document_->PrefixesOf(element_, uri);
        return S_OK;
    }

  protected:
    const IID& Iid() const override { return IID_IMXNamespaceManager; }

  private:
    ~XmlNamespaceManager() override {
        if (document_) document_->Release();
    }
    IXmlDomDocument* document_ = nullptr;
    XmlElement* element_ = nullptr;
};

}  // namespace

HRESULT CreateXmlDomDocument(std::string_view xml, IXmlDomDocument** document) {
    if (!document) return E_INVALIDARG;
    *document = nullptr;
    // xmlReadMemory takes an int length; longer text is handled like text that does not parse.
    const bool tooLarge = xml.size() > 0x7FFFFFFF;
    xmlDocPtr doc = tooLarge
                        ? nullptr
                        : xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    const bool parsed = doc != nullptr;
    // Failed parsing still yields an empty document, so the caller gets E_FAIL together with a
    // reference it has to release.
    if (!doc) doc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!doc) return E_OUTOFMEMORY;
    auto* object = new (std::nothrow) XmlDomDocument(doc);
    if (!object) {
        // No object took ownership of the tree, so it is freed here.
        xmlFreeDoc(doc);
        return E_OUTOFMEMORY;
    }
    *document = object;
    return parsed ? S_OK : E_FAIL;
}

HRESULT CreateXmlNamespaceManager(IXmlNamespaceManager** manager) {
    if (!manager) return E_INVALIDARG;
    *manager = new (std::nothrow) XmlNamespaceManager();
    return *manager ? S_OK : E_OUTOFMEMORY;
}
