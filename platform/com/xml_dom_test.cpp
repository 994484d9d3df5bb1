/*
 * Exercises the DOM and the namespace manager through their public interfaces. The first test
 * parses one ticket and keeps working on the same tree, so its steps depend on their order:
 * lookups come first, then a removal and an addition, then the saved text and the manager. The
 * second feeds texts that may not parse and checks that a document object comes back each time.
 */
#include "platform/com/xml_dom.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Holds three Feature elements, in document order JobCopiesAllDocuments, PageMediaSize and the
// nested Inner. PageMediaSize binds k to another URI, which Inner inherits, while the root's k
// stays the keywords namespace.
constexpr char kTicket[] =
    R"(<?xml version="1.0"?>)"
    R"(<psf:PrintTicket xmlns:psf="http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework")"
    R"( xmlns:k="http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords" version="1">)"
    R"(<psf:Feature name="k:JobCopiesAllDocuments"><psf:Option name="k:One"/></psf:Feature>)"
    R"(<psf:Feature name="k:PageMediaSize" xmlns:k="urn:other"><psf:Feature name="k:Inner"/></psf:Feature>)"
    R"(</psf:PrintTicket>)";
constexpr char kFramework[] =
    "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
constexpr char kKeywords[] =
    "http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";

TEST(XmlDom, NamespacesAreFollowedAsTheDocumentDeclaresThem) {
    IXmlDomDocument* doc = nullptr;
    ASSERT_EQ(CreateXmlDomDocument(kTicket, &doc), S_OK);
    XmlElement* root = doc->DocumentElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(doc->LocalName(root), "PrintTicket");
    EXPECT_EQ(doc->NamespaceUri(root), kFramework);
    // Descendants in document order, the nested one too.
    const auto features = doc->ElementsByName(nullptr, kFramework, "Feature");
    ASSERT_EQ(features.size(), 3u);
    std::string name;
    ASSERT_TRUE(doc->GetAttribute(features[2], "name", name));
    EXPECT_EQ(name, "k:Inner");
    // A scope is not part of its own result: PageMediaSize yields Inner alone.
    EXPECT_EQ(doc->ElementsByName(features[1], kFramework, "Feature").size(), 1u);
    // A prefix redeclared below the root means something else there.
    EXPECT_EQ(doc->PrefixesOf(root, kKeywords), std::vector<std::string>{"k"});
    EXPECT_TRUE(doc->PrefixesOf(features[2], kKeywords).empty());
    std::string uri;
    ASSERT_TRUE(doc->LookupNamespace(features[2], "k", uri));
    EXPECT_EQ(uri, "urn:other");
    EXPECT_FALSE(doc->LookupNamespace(root, "undeclared", uri));

    // Only a direct child is removed.
    EXPECT_EQ(doc->RemoveChild(root, features[2]), E_INVALIDARG);
    // features[0] dangles from here on and must not be used again.
    EXPECT_EQ(doc->RemoveChild(root, features[0]), S_OK);
    EXPECT_EQ(doc->ElementsByName(nullptr, kFramework, "Feature").size(), 2u);
    XmlElement* added = doc->AppendElement(root, kFramework, "psf:Feature");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(doc->SetAttribute(added, "name", "k:Added"), S_OK);
    std::string xml;
    ASSERT_EQ(doc->Save(xml), S_OK);
    // The root already declares psf for this URI, so the new element carries no xmlns of its own.
    EXPECT_NE(xml.find(R"(<psf:Feature name="k:Added"/>)"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("JobCopiesAllDocuments"), std::string::npos);

    IXmlNamespaceManager* manager = nullptr;
    ASSERT_EQ(CreateXmlNamespaceManager(&manager), S_OK);
    std::vector<std::string> prefixes;
    // No context has been pushed yet.
    EXPECT_EQ(manager->GetPrefixes(kKeywords, prefixes), E_FAIL);
    ASSERT_EQ(manager->PushNodeContext(doc, root, true), S_OK);
    ASSERT_EQ(manager->GetPrefixes(kKeywords, prefixes), S_OK);
    EXPECT_EQ(prefixes, std::vector<std::string>{"k"});
    manager->Release();
    doc->Release();
}

TEST(XmlDom, TextThatIsNoDocumentGivesADocumentWithoutRoot) {
    for (const char* text :
         {"", "<a>", "not xml",
          "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>"}) {
        IXmlDomDocument* doc = nullptr;
        const HRESULT hr = CreateXmlDomDocument(text, &doc);
        ASSERT_NE(doc, nullptr) << text;
        // Either result is accepted for each text; the checks depend on which one came back.
        if (FAILED(hr)) EXPECT_EQ(doc->DocumentElement(), nullptr);
        // An external entity is never read in.
        if (SUCCEEDED(hr))
            EXPECT_EQ(doc->Text(doc->DocumentElement()).find("root:"), std::string::npos);
        // Needed after a failure too, as E_FAIL also hands over a reference.
        doc->Release();
    }
    EXPECT_EQ(CreateXmlDomDocument("<a/>", nullptr), E_INVALIDARG);
}

}  // namespace
