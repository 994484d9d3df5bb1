// The helper interfaces that the Unidrv and PostScript cores hand to their
// plug-ins: features and options of the core's GPD or PPD, kept in the core
// part of a DEVMODE, font substitution, and (PostScript only) attributes.
// Answers are owned by the helper and stay valid while it lives.
#pragma once

#include "platform/com/unknwn.h"
#include "platform/gdi/devmode.h"

struct PRINT_FEATURE_OPTION {
    PCSTR pszFeature;
    PCSTR pszOption;
};
using PPRINT_FEATURE_OPTION = PRINT_FEATURE_OPTION*;

// Data types of attribute answers.
enum EATTRIBUTE_DATATYPE : DWORD {
    kADT_UNKNOWN = 0,
    kADT_BOOL = 1,
    kADT_INT = 2,
    kADT_LONG = 3,
    kADT_DWORD = 4,
    kADT_ASCII = 5,
    kADT_UNICODE = 6,
    kADT_BINARY = 7,
    kADT_SIZE = 8,
    kADT_RECT = 9,
    kADT_CUSTOMSIZEPARAMS = 10,
};

// SetOptions result words.
constexpr DWORD SETOPTIONS_RESULT_NO_CONFLICT = 0;
constexpr DWORD SETOPTIONS_RESULT_CONFLICT_RESOLVED = 1;
constexpr DWORD SETOPTIONS_RESULT_CONFLICT_REMAINED = 2;

struct IPrintCoreHelper : IUnknown {
    // `devmode` null: the helper's current settings; otherwise the core part of
    // that DEVMODE (`size` = dmSize + dmDriverExtra).
    virtual HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolveConflicts,
                               const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* pairsWritten,
                               DWORD* result) = 0;
    virtual HRESULT GetOption(const DEVMODEW* devmode, DWORD size, PCSTR feature,
                              PCSTR* option) = 0;
    virtual HRESULT EnumConstrainedOptions(const DEVMODEW* devmode, DWORD size, PCSTR feature,
                                           const PCSTR** options, DWORD* count) = 0;
    virtual HRESULT WhyConstrained(const DEVMODEW* devmode, DWORD size, PCSTR feature, PCSTR option,
                                   const PRINT_FEATURE_OPTION** constraints, DWORD* count) = 0;
    virtual HRESULT EnumFeatures(const PCSTR** features, DWORD* count) = 0;
    virtual HRESULT EnumOptions(PCSTR feature, const PCSTR** options, DWORD* count) = 0;
    virtual HRESULT GetFontSubstitution(PCWSTR trueTypeFont, PCWSTR* deviceFont) = 0;
    // `deviceFont` null removes the substitution.
    virtual HRESULT SetFontSubstitution(PCWSTR trueTypeFont, PCWSTR deviceFont) = 0;
    virtual HRESULT CreateInstanceOfMSXMLObject(REFCLSID clsid, IUnknown* outer, DWORD context,
                                                REFIID iid, void** object) = 0;

  protected:
    ~IPrintCoreHelper() = default;
};

struct IPrintCoreHelperUni : IPrintCoreHelper {
  protected:
    ~IPrintCoreHelperUni() = default;
};

struct IPrintCoreHelperPS : IPrintCoreHelper {
    virtual HRESULT GetBaseAttributeNames(const PCSTR** names, DWORD* count) = 0;
    virtual HRESULT GetGlobalAttribute(PCSTR attribute, DWORD* type, const BYTE** data,
                                       DWORD* size) = 0;
    virtual HRESULT GetFeatureAttribute(PCSTR feature, PCSTR attribute, DWORD* type,
                                        const BYTE** data, DWORD* size) = 0;
    virtual HRESULT GetOptionAttribute(PCSTR feature, PCSTR option, PCSTR attribute, DWORD* type,
                                       const BYTE** data, DWORD* size) = 0;

  protected:
    ~IPrintCoreHelperPS() = default;
};

inline constexpr IID IID_IPrintCoreHelper = {
    0xA89EC53E, 0x3905, 0x49C6, {0x9C, 0x1A, 0xC0, 0xA8, 0x81, 0x17, 0xFD, 0xB6}};
inline constexpr IID IID_IPrintCoreHelperUni = {
    0x7E8E51D6, 0xE5EE, 0x4426, {0x81, 0x7B, 0x95, 0x8B, 0x94, 0x44, 0xEB, 0x79}};
inline constexpr IID IID_IPrintCoreHelperPS = {
    0xC2C14F6F, 0x95D3, 0x4D63, {0x96, 0xCF, 0x6B, 0xD9, 0xE6, 0xC9, 0x07, 0xC2}};
