// Fuzz target: the user's watermarks over a registry state any program of the
// user could have left below the driver's "WaterMark" key. The input is a
// list of records, each starting with a kind byte:
//   0  a sub-key named by the next byte's count of UTF-16 units as given;
//   1  a sub-key named by the hexadecimal form of such a name (a watermark);
//   2  a value of the current sub-key: a name byte ("Order", a wm... setting,
//      or the next units as given), a type byte, a byte count and the bytes.
// The names are listed, each watermark loaded, compared and saved, one
// deleted and one added. Nothing may crash or read past a value; the list
// holds each watermark once, and its "Order" values are 0 to n-1 after.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "config/testing/fuzz_settings.h"
#include "config/ui/favorites/testing/favorite_registry.h"
#include "config/watermarks/watermark_lists.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/hex_text.h"

using namespace Qzpf;

namespace {

std::string Feature(const std::string& name, const std::string& body) {
    return "*Feature: " + name + "\n{\n" + body +
           "    *OEMDataType: OEMDM_MUST\n    *Featuretype: DOC_PROPERTY\n}\n";
}
std::string Integer(const std::string& name) {
    return Feature(name, "    *InputType: Integer\n    *DefaultOption: 0\n    *DataType: LONG\n");
}
std::string Text(const std::string& name) {
    return Feature(name,
                   "    *InputType: Text\n    *DefaultOption: \"\"\n    *DataType: STR(64)\n");
}
std::string PickOne(const std::string& name, const std::vector<std::string>& options) {
    std::string body = "    *InputType: PickOne\n    *DefaultOption: " + options.front() +
                       "\n    *DataType: BYTE\n";
    for (size_t i = 0; i < options.size(); ++i)
        body += "    *Option: " + options[i] + "\n    {\n        *Value: " + std::to_string(i) +
                "\n    }\n";
    return Feature(name, body);
}

std::string Description() {
    std::string d = "*RegSubKey: \"QZ Fuzz\\Watermarks\"\n";
    d += Text("wmName") + Text("wmText") + Text("wmBitmap");
    d += PickOne("wmType", {"Text", "Bitmap", "TimeStamp"});
    d += PickOne("wmTimeFormat", {"DateAndTime", "Date"});
    d += PickOne("wmPosition", {"Center", "LeftTop"});
    d += PickOne("wmRepeatOnWholePage", {"Off", "On"});
    d += PickOne("wmBorder", {"Off", "Square"});
    for (const char* n :
         {"wmColor", "wmAngle", "wmDensity", "wmScale", "wmHorizontal", "wmVertical"})
        d += Integer(n);
    d += Feature("wmLogfont",
                 "    *InputType: Logfont\n    *DefaultOption: 30\n"
                 "    *DataType: BYTE(92)\n");
    d += PickOne("Watermark", {"None", "U1", "U2", "U3", "U4"});
    return d;
}

CDataMgr* g_data = nullptr;
CWaterMarkUserDef* g_user = nullptr;

void CheckOrders(const std::vector<std::u16string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
        DWORD order = 0;
        if (!CCurrentUserRegAccess(g_user->SubKeyPath(names[i])).ReadDword(u"Order", order) ||
            order != i)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_data = qztest::MakeFuzzSettings("watermark-registry", Description());
    g_user = GetWaterMarkUserDef(g_data);
    if (g_user->GetLimit() != 4) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string base = g_user->KeyPath();
    qztest::MakeUserKey(base);
    SHDeleteKeyW(HKEY_CURRENT_USER, base.c_str());
    qztest::MakeUserKey(base);

    qztest::FuzzBytes in({data, size});
    std::u16string current = base;
    std::set<std::u16string> watermarks;
    for (int records = 0; records < 48 && !in.Empty(); ++records) {
        const uint8_t kind = in.Byte() % 3;
        if (kind < 2) {
            const std::u16string name = in.Units(in.Byte() % 40);
            const std::u16string key = kind == 1 ? WideToHexString(name) : name;
            if (key.empty() || key.size() > 255 || key.find(u'\\') != std::u16string::npos)
                continue;
            current = base + u"\\" + key;
            if (!qztest::MakeUserKey(current)) {
                current = base;
                continue;
            }
            if (kind == 1 && !name.empty()) watermarks.insert(name);
            continue;
        }
        const uint8_t which = in.Byte();
        std::u16string name;
        if (which < 200)
            name = which % 15 == 14 ? u"Order" : qz::ToUtf16(kWatermarkSettings[which % 15 % 14]);
        else
            name = in.Units(which % 8);
        const DWORD type = in.Byte() % 12;
        qztest::SetUserValue(current, name, type, in.Bytes(in.Byte()));
    }

    std::vector<std::u16string> names;
    g_user->GetNames(names);
    const std::set<std::u16string> unique(names.begin(), names.end());
    if (unique.size() != names.size()) std::abort();
    for (const std::u16string& name : watermarks)
        if (!unique.count(name)) std::abort();
    CheckOrders(names);
    for (const std::u16string& name : names) {
        if (FAILED(g_user->Load(g_data, name))) std::abort();
        g_user->IsModified(g_data);
        if (FAILED(g_user->Save(g_data, name)) || g_user->IsModified(g_data)) std::abort();
    }
    std::vector<std::u16string> again;
    g_user->GetNames(again);
    if (again != names) std::abort();
    if (!names.empty()) {
        if (FAILED(g_user->Delete(names.front()))) std::abort();
        names.erase(names.begin());
        g_user->GetNames(again);
        if (again != names) std::abort();
        CheckOrders(again);
    }
    const bool known = std::find(names.begin(), names.end(), u"\u65B0") != names.end();
    const HRESULT added = g_user->Save(g_data, u"\u65B0");
    if (!known && SUCCEEDED(added) != (names.size() < 4)) std::abort();
    g_user->GetNames(again);
    CheckOrders(again);
    return 0;
}
