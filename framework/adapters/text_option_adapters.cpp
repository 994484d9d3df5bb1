/*
 * Exposes the mailbox number, the network address and the passwords as wide text, converting to
 * and from the UTF-8 options in the settings. Reads and writes go through ReadOption and
 * WriteOption, with the function ID choosing the password feature or the address form. The
 * password base class turns a feature's "*MaxLength:" into a text width, and each derived class
 * supplies the formula for its encoding. Password reads never return the stored value.
 */
#include "framework/adapters/text_option_adapters.h"

#include "framework/storage/value_scrambling.h"
#include "framework/util/number_parse.h"
#include "framework/util/text_convert.h"

namespace Qzpf {

namespace {

constexpr WORD kMailboxNumberIds[] = {435};
constexpr WORD kNetworkAddressIds[] = {8209, 8213};
// This list, the plain list and the feature names are parallel and must keep the same length and
// order: 5160 and 29187 both stand at index 2 and mean JobOwnerNamePassword_Admin.
constexpr WORD kPasswordIds[] = {1858, 5159, 5160, 5161, 5175, 5181, 5182, 5185};
constexpr WORD kPlainPasswordIds[] = {29185, 29186, 29187, 29188, 29189, 29190, 29191, 29192};

constexpr WORD kAddressWithColonId = 8213;

// In the order of both ID lists.
constexpr const char* kPasswordFeatures[] = {
    "MailboxPassword",           "SecurePrintPasscode",        "JobOwnerNamePassword_Admin",
    "JobOwnerNamePassword_User", "JobOwnerNamePassword_Popup", "BillingIDPassword_Admin",
    "BillingIDPassword_User",    "BillingIDPassword_Popup",
};

// A "*MaxLength:" beyond any stored value gives no usable width.
constexpr DWORD kMaxPasswordLength = 4096;

}  // namespace

CDdmAdpt_KnowledgeBoxNo::CDdmAdpt_KnowledgeBoxNo(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kMailboxNumberIds, kDdmTypeText, 5 * 2) {}

HRESULT CDdmAdpt_KnowledgeBoxNo::GetString(DEVMODEW* devmode, DWORD size, WORD,
                                           std::u16string& text) {
    std::string option;
    if (FAILED(ReadOption(devmode, size, "MailboxNumber", option))) return E_FAIL;
    text = Utf8ToWide(option);
    return S_OK;
}

HRESULT CDdmAdpt_KnowledgeBoxNo::SetString(DEVMODEW* devmode, DWORD size, WORD,
                                           const std::u16string& text) {
    return WriteOption(devmode, size, "MailboxNumber", WideToUtf8(text).c_str());
}

CDdmAdpt_NetworkAddress::CDdmAdpt_NetworkAddress(CDeviceModelMgr* owner)
    : CDdmAdpt_FixedIds(owner, kNetworkAddressIds, kDdmTypeText, 42 * 2) {}

HRESULT CDdmAdpt_NetworkAddress::GetString(DEVMODEW* devmode, DWORD size, WORD id,
                                           std::u16string& text) {
    std::string option;
    if (FAILED(ReadOption(devmode, size, "NetworkAddress", option))) return E_FAIL;
    const bool withColon = option.find(':') != std::string::npos;
    // Both IDs read the same option, and only the one matching its form returns it. For an address
    // without a colon, 8209 gives the text and 8213 gives empty text with S_OK.
    text = withColon == (id == kAddressWithColonId) ? Utf8ToWide(option) : std::u16string();
    return S_OK;
}

HRESULT CDdmAdpt_NetworkAddress::SetString(DEVMODEW* devmode, DWORD size, WORD,
                                           const std::u16string& text) {
    // The ID of the other form reads as empty, so a caller writing back what it read would
    // otherwise erase the address.
    if (text.empty()) return S_OK;
    return WriteOption(devmode, size, "NetworkAddress", WideToUtf8(text).c_str());
}

const char* CDdmAdpt_PasswordBase::FeatureOf(WORD id) const {
    for (size_t i = 0; i < std::size(kPasswordIds); ++i)
        if (kPasswordIds[i] == id || kPlainPasswordIds[i] == id) return kPasswordFeatures[i];
    return "";
}

DWORD CDdmAdpt_PasswordBase::Elements(WORD id) {
    std::vector<std::string> values;
    DWORD maxLength = 0;
    // Any failure gives width 0. The limit is checked before ElementsFor, whose arithmetic could
    // wrap around on a huge length.
    if (Owner() == nullptr ||
        Owner()->GetFeatureAttributeValues(FeatureOf(id), "*MaxLength:", values) != S_OK ||
        values.empty() || !ParseUnsignedDecimal(values[0].c_str(), &maxLength) ||
        maxLength > kMaxPasswordLength)
        return 0;
    return ElementsFor(maxLength);
}

bool CDdmAdpt_PasswordBase::GetDataType(WORD id, std::string& feature, DWORD* valueType,
                                        DWORD* byteSize) {
    feature.clear();
    if (valueType != nullptr) *valueType = kDdmTypeText;
    // This size is in bytes, two per element, while GetSize returns the element count.
    if (byteSize != nullptr) *byteSize = Elements(id) * 2;
    return true;
}

DWORD CDdmAdpt_PasswordBase::GetSize(WORD id, DWORD* valueKind) {
    if (valueKind != nullptr) *valueKind = kDdmKindText;
    return Elements(id);
}

CDdmAdpt_Password::CDdmAdpt_Password(CDeviceModelMgr* owner)
    : CDdmAdpt_PasswordBase(owner, kPasswordIds, kDdmTypePerId) {}

// Rounds up to whole groups of three bytes: a length of 32 gives 34 / 3 = 11 groups, 44 characters
// and 45 elements.
DWORD CDdmAdpt_Password::ElementsFor(DWORD maxLength) const {
    // The Base64 length of `maxLength` bytes, and the zero.
    return (maxLength + 2) / 3 * 4 + 1;
}

HRESULT CDdmAdpt_Password::GetString(DEVMODEW* devmode, DWORD size, WORD id, std::u16string& text) {
    // Stored passwords are never handed out by function ID: the protected
    // form is reversible, and no caller of these IDs sends a password (the
    // job header takes them from the settings by name). Callers may still
    // tell an unreadable feature from a readable one.
    std::string option;
    if (FAILED(ReadOption(devmode, size, FeatureOf(id), option))) return E_FAIL;
    text.clear();
    return S_OK;
}

HRESULT CDdmAdpt_Password::SetString(DEVMODEW* devmode, DWORD size, WORD id,
                                     const std::u16string& text) {
    const std::string given = WideToUtf8(text);
    const std::string plain = DecodeProtectedValue(given);
    // Only the empty text clears a password: a text that does not decode is
    // not a protected form and must not wipe the stored one.
    if (plain.empty() && !given.empty()) return E_FAIL;
    // The option receives the decoded text, not the form the caller passed in.
    return WriteOption(devmode, size, FeatureOf(id), plain.c_str());
}

CDdmAdpt_PasswordWithEncrypting::CDdmAdpt_PasswordWithEncrypting(CDeviceModelMgr* owner)
    : CDdmAdpt_PasswordBase(owner, kPlainPasswordIds, kDdmTypePerId) {}

DWORD CDdmAdpt_PasswordWithEncrypting::ElementsFor(DWORD maxLength) const {
    return maxLength + 1;
}

// Succeeds without touching the settings, so unlike CDdmAdpt_Password it does not reveal an
// unreadable feature.
HRESULT CDdmAdpt_PasswordWithEncrypting::GetString(DEVMODEW*, DWORD, WORD, std::u16string& text) {
    text.clear();
    return S_OK;
}

HRESULT CDdmAdpt_PasswordWithEncrypting::SetString(DEVMODEW* devmode, DWORD size, WORD id,
                                                   const std::u16string& text) {
    // Reads always give empty text, so writing that back must keep the stored password. Clearing
    // one goes through the protected IDs.
    if (text.empty()) return S_OK;
    return WriteOption(devmode, size, FeatureOf(id), WideToUtf8(text).c_str());
}

}  // namespace Qzpf
