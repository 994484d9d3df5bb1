#include "framework/features/form_db_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/base/lasterror.h"

namespace Qzpf {
namespace {

// A spooler answer built by the test: records, then names.
class ScriptedForms : public CFormDBAccess {
  public:
    ScriptedForms() : CFormDBAccess(nullptr) {}
    std::function<void(std::vector<BYTE>&, DWORD&)> answer;
    int calls = 0;

    BOOL Enum(LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) override {
        ++calls;
        std::vector<BYTE> bytes;
        DWORD count = 0;
        answer(bytes, count);
        *needed = static_cast<DWORD>(bytes.size());
        if (size < bytes.size()) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
        // Names are pointers: rebase those that point into the test's bytes.
        for (DWORD i = 0; i < count && (i + 1) * sizeof(FORM_INFO_1W) <= bytes.size(); ++i) {
            FORM_INFO_1W f;
            std::memcpy(&f, buffer + i * sizeof f, sizeof f);
            const auto at = reinterpret_cast<uintptr_t>(f.pName);
            const auto base = reinterpret_cast<uintptr_t>(bytes.data());
            if (at >= base && at < base + bytes.size())
                f.pName = reinterpret_cast<LPWSTR>(buffer + (at - base));
            std::memcpy(buffer + i * sizeof f, &f, sizeof f);
        }
        *returned = count;
        return TRUE;
    }
};

// One record named `name`, its name right after it (no NUL when `terminate` is false).
void OneForm(std::vector<BYTE>& bytes, std::u16string_view name, bool terminate) {
    bytes.assign(sizeof(FORM_INFO_1W) + (name.size() + (terminate ? 1 : 0)) * 2, 0);
    std::memcpy(bytes.data() + sizeof(FORM_INFO_1W), name.data(), name.size() * 2);
    FORM_INFO_1W f{
        FORM_USER, reinterpret_cast<LPWSTR>(bytes.data() + sizeof f), {1, 2}, {0, 0, 1, 2}};
    std::memcpy(bytes.data(), &f, sizeof f);
}

TEST(FormDBAccessTest, ReadsRecordsAndRefusesAnswersThatPointOutside) {
    ScriptedForms forms;
    std::vector<SpoolerForm> out;

    forms.answer = [](std::vector<BYTE>& b, DWORD& n) { OneForm(b, u"Mine", true), n = 1; };
    ASSERT_TRUE(forms.ReadAll(out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, u"Mine");
    EXPECT_EQ(out[0].size.cy, 2);

    // A name without its NUL inside the answer.
    forms.answer = [](std::vector<BYTE>& b, DWORD& n) { OneForm(b, u"Mine", false), n = 1; };
    EXPECT_FALSE(forms.ReadAll(out));
    EXPECT_TRUE(out.empty());
    // More records than the answer holds.
    forms.answer = [](std::vector<BYTE>& b, DWORD& n) { OneForm(b, u"Mine", true), n = 2; };
    EXPECT_FALSE(forms.ReadAll(out));
    // A name pointer outside the answer.
    static const char16_t outside[] = u"Elsewhere";
    forms.answer = [](std::vector<BYTE>& b, DWORD& n) {
        OneForm(b, u"Mine", true);
        FORM_INFO_1W f;
        std::memcpy(&f, b.data(), sizeof f);
        f.pName = const_cast<LPWSTR>(outside);
        std::memcpy(b.data(), &f, sizeof f);
        n = 1;
    };
    EXPECT_FALSE(forms.ReadAll(out));
    // No forms at all.
    forms.answer = [](std::vector<BYTE>& b, DWORD& n) { b.clear(), n = 0; };
    EXPECT_FALSE(forms.ReadAll(out));
}

TEST(FormDBAccessTest, AsksAgainWhenTheDatabaseGrows) {
    ScriptedForms forms;
    std::vector<SpoolerForm> out;
    forms.answer = [&](std::vector<BYTE>& b, DWORD& n) {
        // Longer each time it is asked: the first sized buffer is too small.
        OneForm(b, forms.calls < 2 ? std::u16string_view(u"A") : u"Longer name", true);
        n = 1;
    };
    ASSERT_TRUE(forms.ReadAll(out));
    EXPECT_EQ(out.at(0).name, u"Longer name");
    EXPECT_EQ(forms.calls, 3);
}

}  // namespace
}  // namespace Qzpf
