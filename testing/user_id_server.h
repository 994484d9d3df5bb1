// The user-identification component as the tests install it: "qzuserid.dll"
// as a built-in module whose class object makes an object or refuses with
// the answer set, registered as the in-process server of the component's
// class. The object records what the driver tells it (language, the rules of
// each field, the dialog's owner and title) and answers the dialog with the
// script set: a result and the bytes of the answer buffer.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "framework/features/user_id_component.h"
#include "platform/com/combase.h"
#include "platform/modules/module.h"
#include "platform/registry/registry.h"

namespace qztest {

class FakeUserIdServer {
  public:
    static constexpr const char16_t* kServerKey =
        u"CLSID\\{F2A5AEC9-686E-4C95-BD6D-DD58DD40E3A7}\\InprocServer32";

    // What creating the component's object answers from now on.
    static HRESULT& CreateAnswer() {
        static HRESULT answer = S_OK;
        return answer;
    }
    // The module, loadable by its name.
    static void InstallModule() {
        qz::RegisterBuiltinModule(u"qzuserid.dll", {{"DllGetClassObject", &GetClassObject}});
    }
    // What the object was told and how it answers its dialog.
    struct Script {
        std::vector<DWORD> languages;
        std::vector<std::pair<std::u16string, std::u16string>> rules;  // field, multi-string
        std::vector<HWND> dialogOwners;
        std::vector<std::u16string> dialogTitles;
        std::vector<DWORD> answerSizes;
        LONG refuseRuleOf = -1;  // the index of the rule answered non-zero, -1 none
        LONG dialogResult = 0;
        std::string answer;  // written into the answer buffer, cut to its size
        int references = 0;  // AddRef less Release since the last reset
    };
    static Script& Calls() {
        static Script script;
        return script;
    }
    static void Reset() { Calls() = Script{}; }
    // A "name=value" multi-string of the pairs (each NUL-terminated, one more NUL).
    static std::string Answer(std::initializer_list<std::pair<std::string, std::string>> pairs) {
        std::string out;
        for (const auto& [name, value] : pairs) out += name + "=" + value + '\0';
        return out + '\0';
    }

    // The class's server key naming the module; false when it cannot be written.
    static bool Register() {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, kServerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return false;
        const std::u16string module = u"qzuserid.dll";
        const LONG set =
            RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                           static_cast<DWORD>((module.size() + 1) * 2));
        RegCloseKey(key);
        return set == ERROR_SUCCESS;
    }

  private:
    struct Object : Qzpf::IUserIdServer {
        HRESULT QueryInterface(REFIID, void** object) override {
            *object = this;
            ++Calls().references;
            return S_OK;
        }
        ULONG AddRef() override { return static_cast<ULONG>(++Calls().references + 1); }
        ULONG Release() override { return static_cast<ULONG>(--Calls().references + 1); }
        HRESULT SetLanguage(DWORD language) override {
            Calls().languages.push_back(language);
            return S_OK;
        }
        HRESULT Reserved() override { return E_NOTIMPL; }
        LONG SetInputRules(LPCWSTR field, LPCWSTR rules) override {
            std::u16string list;
            for (const WCHAR* p = rules; *p; p += std::char_traits<char16_t>::length(p) + 1)
                list.append(p, std::char_traits<char16_t>::length(p) + 1);
            list += u'\0';
            Calls().rules.emplace_back(field, list);
            return static_cast<LONG>(Calls().rules.size() - 1) == Calls().refuseRuleOf ? 1 : 0;
        }
        LONG ShowEntryDialog(HWND owner, LPCWSTR title, LPSTR answer, DWORD size) override {
            Script& s = Calls();
            s.dialogOwners.push_back(owner);
            s.dialogTitles.emplace_back(title);
            s.answerSizes.push_back(size);
            std::copy_n(s.answer.begin(), std::min<size_t>(s.answer.size(), size), answer);
            return s.dialogResult;
        }
    };
    struct Factory : IClassFactory {
        HRESULT QueryInterface(REFIID, void** object) override {
            *object = this;
            return S_OK;
        }
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT CreateInstance(IUnknown*, REFIID, void** object) override {
            static Object made;
            *object = SUCCEEDED(CreateAnswer()) ? &made : nullptr;
            if (*object) ++Calls().references;
            return CreateAnswer();
        }
        HRESULT LockServer(BOOL) override { return S_OK; }
    };
    static HRESULT GetClassObject(REFCLSID, REFIID, LPVOID* object) {
        static Factory factory;
        *object = &factory;
        return S_OK;
    }
};

}  // namespace qztest
