// Settings adapters for text options: the mailbox number, the network
// address (IPv4 and IPv6 forms under separate IDs) and the passwords, read
// in their protected form or written plain.
#pragma once

#include "framework/adapters/ddm_fixed_ids.h"

namespace Qzpf {

class CDdmAdpt_KnowledgeBoxNo : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_KnowledgeBoxNo(CDeviceModelMgr* owner);
    HRESULT GetString(DEVMODEW* devmode, DWORD size, WORD id, std::u16string& text) override;
    HRESULT SetString(DEVMODEW* devmode, DWORD size, WORD id, const std::u16string& text) override;
};

// ID 8209 the address without ':', ID 8213 the address with ':'.
class CDdmAdpt_NetworkAddress : public CDdmAdpt_FixedIds {
  public:
    explicit CDdmAdpt_NetworkAddress(CDeviceModelMgr* owner);
    HRESULT GetString(DEVMODEW* devmode, DWORD size, WORD id, std::u16string& text) override;
    HRESULT SetString(DEVMODEW* devmode, DWORD size, WORD id, const std::u16string& text) override;
};

// The password features of an ID; the text width comes from the feature's
// "*MaxLength:".
class CDdmAdpt_PasswordBase : public CDdmAdpt_FixedIds {
  public:
    using CDdmAdpt_FixedIds::CDdmAdpt_FixedIds;
    bool GetDataType(WORD id, std::string& feature, DWORD* valueType, DWORD* byteSize) override;
    DWORD GetSize(WORD id, DWORD* valueKind) override;

  protected:
    // The feature of the ID; empty for an ID outside the eight.
    const char* FeatureOf(WORD id) const;
    // The element count of a value of `maxLength` bytes, its zero included.
    virtual DWORD ElementsFor(DWORD maxLength) const = 0;

  private:
    DWORD Elements(WORD id);
};

// Passwords written in their protected form; a read answers the empty text.
class CDdmAdpt_Password : public CDdmAdpt_PasswordBase {
  public:
    explicit CDdmAdpt_Password(CDeviceModelMgr* owner);
    // The empty text (E_FAIL only when the feature cannot be read).
    HRESULT GetString(DEVMODEW* devmode, DWORD size, WORD id, std::u16string& text) override;
    // A text that is not a protected form is refused; the empty text clears.
    HRESULT SetString(DEVMODEW* devmode, DWORD size, WORD id, const std::u16string& text) override;

  protected:
    DWORD ElementsFor(DWORD maxLength) const override;
};

// Write-only plain passwords: reads answer the empty text.
class CDdmAdpt_PasswordWithEncrypting : public CDdmAdpt_PasswordBase {
  public:
    explicit CDdmAdpt_PasswordWithEncrypting(CDeviceModelMgr* owner);
    HRESULT GetString(DEVMODEW* devmode, DWORD size, WORD id, std::u16string& text) override;
    HRESULT SetString(DEVMODEW* devmode, DWORD size, WORD id, const std::u16string& text) override;

  protected:
    DWORD ElementsFor(DWORD maxLength) const override;
};

}  // namespace Qzpf
