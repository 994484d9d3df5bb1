#include "config/printtime/user_id_entry.h"

#include <algorithm>
#include <array>
#include <vector>

#include "config/printtime/multi_sz.h"
#include "config/printtime/printer_dll.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/number_parse.h"
#include "platform/base/text.h"
#include "platform/com/combase.h"
#include "platform/modules/resource.h"

namespace Qzpf {
namespace {

// The rules of the three fields, in the order they are given.
struct FieldRule {
    const char16_t* name;
    DWORD flags, minimum, maximum;
};
constexpr FieldRule kFieldRules[] = {
    {u"UserID", 49, 1, 32},
    {u"Password", 2, 4, 12},
    {u"AccountID", 18, 0, 32},
};

// The most bytes the password may take in the multibyte code page.
constexpr size_t kPasswordMultibyteLimit = 128;

std::u16string Decimal(DWORD value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The language identifier from the printer DLL's string (the host's main
// module when there is no printer DLL); 0, language neutral, when neither
// has a number there.
DWORD ReadLanguage() {
    std::array<WCHAR, 1024> text{};
    if (LoadStringW(Qzps::GetPrinterDllModule(), kUserIdLanguageString, text.data(),
                    static_cast<int>(text.size())) <= 0)
        return 0;
    const std::string narrow = qz::ToCodePage(qz::WView(text.data()), CP_UTF8);
    DWORD language = 0;
    return ParseUnsignedDecimal(narrow.c_str(), &language) ? language : 0;
}

// Writes `text` with its NUL at `field` when it fits in `bytes`; false (and
// the field unchanged) when it does not.
bool PutField(WCHAR* field, size_t bytes, std::u16string_view text) {
    if (2 * text.size() + 2 > bytes) return false;
    std::copy(text.begin(), text.end(), field);
    field[text.size()] = 0;
    return true;
}

}  // namespace

std::u16string BuildInputRules(DWORD flags, DWORD minimum, DWORD maximum) {
    std::u16string rules;
    if (flags & 0x1)
        rules += u"CodeRange=0x20-0x7e,0xa1-0xdf,0x8140-0xfcfc";
    else if (flags & 0x4)
        rules += u"CodeRange=0xa0-0xff";
    else if (flags & 0x2)
        rules += u"CodeRange=0x20-0x7e";
    else if (flags & 0x8)
        rules += u"CodeRange=0x30-0x39";
    if (!rules.empty()) rules += u'\0';
    rules += u"ValidLength=" + Decimal(minimum) + u"-" + Decimal(maximum);
    rules += u'\0';
    rules += (flags & 0x20) ? u"NullValid=False" : u"NullValid=True";
    rules += u'\0';
    rules += u'\0';
    return rules;
}

int ProtectPassword(std::u16string_view text, WCHAR* output, size_t outputBytes) {
    if (!output || outputBytes < 2) return 0;
    if (text.empty()) {
        output[0] = 0;
        return 1;
    }
    bool converted = false;
    const std::string bytes = qz::ToCodePage(text, CP_ACP, &converted);
    if (!converted || bytes.empty() || bytes.size() > kPasswordMultibyteLimit) return 0;
    const std::string encoded = EncodeProtectedValue(bytes);
    if (encoded.empty()) return 0;
    // A protected text longer than the field is refused, never cut: a cut
    // one would not decode to the password.
    return PutField(output, outputBytes, std::u16string(encoded.begin(), encoded.end())) ? 1 : 0;
}

bool CUserIdEntry::Run(HWND owner, bool& cancelled) {
    cancelled = false;
    if (FAILED(CoInitialize(nullptr))) return false;
    void* object = nullptr;
    if (FAILED(CoCreateInstance(kUserIdServerClass, nullptr, CLSCTX_INPROC_SERVER,
                                kUserIdServerInterface, &object)) ||
        !object) {
        CoUninitialize();
        return false;
    }
    auto* server = static_cast<IUserIdServer*>(object);
    const bool taken = Converse(*server, owner, cancelled);
    server->Release();
    CoUninitialize();
    return taken;
}

bool CUserIdEntry::Converse(IUserIdServer& server, HWND owner, bool& cancelled) {
    server.SetLanguage(ReadLanguage());
    for (const FieldRule& field : kFieldRules) {
        const std::u16string rules = BuildInputRules(field.flags, field.minimum, field.maximum);
        if (server.SetInputRules(field.name, rules.c_str()) != 0) return false;
    }
    // Two NULs beyond the buffer the component is given: whatever it writes
    // there, the answer ends as a multi-string.
    std::vector<char> answer(kUserIdAnswerSize + 2, '\0');
    const LONG result = server.ShowEntryDialog(owner, u"UserID", answer.data(), kUserIdAnswerSize);
    if (result == 1) {
        cancelled = true;
        return false;
    }
    if (result != 0) return false;
    answer[kUserIdAnswerSize] = answer[kUserIdAnswerSize + 1] = '\0';
    return TakeAnswer(answer.data());
}

bool CUserIdEntry::TakeAnswer(const char* answer) {
    const Qzps::CMultiSzPairA pairs(answer, '=');
    std::string value;
    if (pairs.GetValue("UserID", value))
        PutField(record_ + kUserIdUserOffset, kUserIdNameBytes, qz::FromCodePage(value, CP_ACP));
    if (pairs.GetValue("AccountID", value))
        PutField(record_ + kUserIdAccountOffset, kUserIdNameBytes, qz::FromCodePage(value, CP_ACP));
    if (!pairs.GetValue("Password", value)) return true;
    const std::u16string password = qz::FromCodePage(value, CP_ACP);
    if (!scramble_) {
        PutField(record_ + kUserIdPasswordOffset, kUserIdPasswordBytes, password);
        return true;
    }
    // The protected form must fit the field (a typed password of more than
    // 12 bytes never does).
    return ProtectPassword(password, record_ + kUserIdPasswordOffset, kUserIdPasswordBytes) == 1;
}

}  // namespace Qzpf
