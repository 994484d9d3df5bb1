// The attribute object handed to the keyword-attribute operations of the
// device models: one entry of the plug-in's description, whose children the
// caller reads by keyword (values and the strings their resource references
// name). Also the parser of resource references shared with the model.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/description/description_plugin.h"
#include "framework/description/resource_handler.h"

namespace Qzpf {

// The marker of a resource reference, "RESDLL.<option of RESDLL>.<id>".
inline constexpr std::string_view kResourceReferenceMarker = "RESDLL.";

// Reads a resource reference found anywhere in `text`: the option name runs
// from after "RESDLL." to the next '.', the id text is everything after that
// '.'. False without the marker or that '.', or when the description has no
// top-level feature "RESDLL" with an option of that name. On true, `dllList`
// becomes the option's "*Name:" (unchanged when it has none) and `id` the id
// text's number (unchanged unless the text is a plain decimal number that
// fits 32 bits); `idParsed`, when given, tells whether it was.
bool ParseResourceReference(CDeviceDescription_PlugIn* description, std::string_view text,
                            std::u16string& dllList, UINT& id, bool* idParsed = nullptr);

class CDDAttribute {
  public:
    CDDAttribute() = default;
    CDDAttribute(const CDDAttribute&) = delete;
    CDDAttribute& operator=(const CDDAttribute&) = delete;
    virtual ~CDDAttribute();

    // Each answers E_FAIL for a null keyword or out argument and while the
    // object is not bound; otherwise the description query's result.

    // Binds `child` to the first child with `keyword`.
    virtual HRESULT GetChildAttribute(PCSTR keyword, CDDAttribute* child);
    // The value of the first child with `keyword`.
    virtual HRESULT GetValue(PCSTR keyword, std::string& value);
    // GetResourceStringsW converted to UTF-8.
    virtual HRESULT GetResourceStrings(PCSTR keyword, std::vector<std::string>& texts);
    // For every child with `keyword` whose value is a resource reference,
    // the string it names, in order; other values and strings that cannot be
    // loaded are skipped.
    virtual HRESULT GetResourceStringsW(PCSTR keyword, std::vector<std::u16string>& texts);

    // Points the object at `node` of `description` (not owned); its resource
    // handler is made for the description's folder.
    void Bind(CDeviceDescription_PlugIn* description, const DqdNodeRef& node);
    bool IsBound() const { return description_ != nullptr; }
    const DqdNodeRef& Node() const { return node_; }
    CDeviceDescription_PlugIn* Description() const { return description_; }

  private:
    CDeviceDescription_PlugIn* description_ = nullptr;
    DqdNodeRef node_;
    std::unique_ptr<IResourceHandler> resources_;
};

}  // namespace Qzpf
