// Fuzz target: the favourites store over a registry state that any program
// of the user could have left below the printer's "Favorite" key. The input
// is a list of records, each starting with a kind byte:
//   0  a sub-key, named by the next byte's count of UTF-16 units as given;
//   1  a sub-key named by the store's own form of a favourite name (the
//      next byte's count of units, each written as four hexadecimal digits);
//   2  a value of the current sub-key (or of the "Favorite" key before any):
//      a name byte ("Order", "Comment", "DriverVersion", a feature of the
//      description, or the next units as given), a type byte, then a byte
//      count and the bytes;
//   3  a text value "Order" of the current sub-key: a byte count and ASCII
//      text (digits, "0x" forms, anything).
// The store is opened, its names listed and every reader run on each
// favourite. Nothing may crash or read past a value; every sub-key whose name
// is a favourite name is listed once; a second opening finds the numbering
// the first one repaired, 0 to n-1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "config/testing/fuzz_settings.h"
#include "config/ui/favorites/testing/favorite_registry.h"
#include "config/ui/favorites/ui_cmd_favorite.h"
#include "framework/model/data_mgr.h"
#include "framework/storage/current_user_reg.h"
#include "framework/util/hex_text.h"

using namespace Qzpf;

namespace {

constexpr char kDescription[] =
    "*RegSubKey: \"QZ Fuzz\\Favorites\"\n"
    "*Feature: PaperSize\n{\n    *InputType: PickOne\n    *DefaultOption: A4\n"
    "    *DataType: WORD\n    *OEMDataType: OEMDM_MUST\n    *Featuretype: DOC_PROPERTY\n"
    "    *Option: A4\n    {\n        *Value: 0\n    }\n"
    "    *Option: A3\n    {\n        *Value: 1\n    }\n}\n"
    "*Feature: Stamp\n{\n    *InputType: Text\n    *DefaultOption: 0102\n"
    "    *DataType: BYTE(2)\n    *OEMDataType: OEMDM_MUST\n    *Featuretype: DOC_PROPERTY\n}\n"
    "*Feature: FavoriteDefaultList\n{\n    *InputType: PickOne\n    *DefaultOption: Standard\n"
    "    *DataType: BYTE\n    *OEMDataType: TEMPORARY\n    *Featuretype: DOC_PROPERTY\n"
    "    *Option: Standard\n    {\n        *Comment: \"Built in\"\n        *Value: 0\n    }\n"
    "    *Option: Previous\n    {\n        *Value: 1\n    }\n"
    "    *Option: Large\n    {\n        *PaperSize: A3\n        *Value: 2\n    }\n}\n";

CDataMgr* g_data = nullptr;
std::u16string g_key;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_data = qztest::MakeFuzzSettings("favorite-store", kDescription);
    if (!GetPrinterUserRegistryPath(g_data->GetPrinterHandle(), g_key)) std::abort();
    g_key += u"\\Favorite";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qztest::MakeUserKey(g_key);
    SHDeleteKeyW(HKEY_CURRENT_USER, g_key.c_str());
    qztest::MakeUserKey(g_key);

    qztest::FuzzBytes in({data, size});
    std::u16string current = g_key;
    std::set<std::u16string> favorites;  // sub-keys whose name is a favourite name
    const char16_t* const names[] = {u"Order", u"Comment", u"DriverVersion", u"PaperSize",
                                     u"Stamp"};
    for (int records = 0; records < 64 && !in.Empty(); ++records) {
        const uint8_t kind = in.Byte() % 4;
        switch (kind) {
            case 0:
            case 1: {
                const bool hex = kind == 1;
                std::u16string name = in.Units(in.Byte() % 80);
                std::u16string key = hex ? WideToHexString(name) : name;
                if (key.empty() || key.size() > 255 || key.find(u'\\') != std::u16string::npos)
                    break;
                current = g_key + u"\\" + key;
                if (!qztest::MakeUserKey(current)) {
                    current = g_key;
                    break;
                }
                if (hex && !name.empty()) favorites.insert(name);
                break;
            }
            case 2: {
                const uint8_t which = in.Byte();
                const std::u16string name =
                    which < 5 * 40 ? std::u16string(names[which % 5]) : in.Units(which % 8);
                const DWORD type = in.Byte() % 12;
                qztest::SetUserValue(current, name, type, in.Bytes(in.Byte()));
                break;
            }
            default: {
                const std::vector<BYTE> text = in.Bytes(in.Byte() % 16);
                qztest::SetUserText(current, u"Order", std::u16string(text.begin(), text.end()));
                break;
            }
        }
    }

    std::vector<std::u16string> listed;
    {
        CUICmd_Favorite store(g_data);
        store.GetFavoriteNamesInOrder(listed);
        const std::set<std::u16string> unique(listed.begin(), listed.end());
        if (unique.size() != listed.size()) std::abort();
        for (const std::u16string& name : favorites)
            if (!unique.count(name)) std::abort();
        for (const std::u16string& name : listed) {
            std::u16string value;
            bool usedDefault = false;
            for (const std::string& feature : store.GetStorableFeatures())
                store.ReadFavoriteValue(name, feature, value, usedDefault);
            store.ReadFavoriteValue(name, "Stamp", value, usedDefault);
            store.ReadFavoriteComment(name, value);
            store.HasComment(name);
            std::vector<std::string> features;
            store.GetFavoriteFeatureNames(name, features);
        }
    }
    CUICmd_Favorite again(g_data);
    std::vector<std::u16string> second;
    if (!again.GetFavoriteNamesInOrder(second) || second != listed) std::abort();
    for (size_t i = 0; i < second.size(); ++i) {
        std::u16string order;
        qztest::ReadUserText(g_key + u"\\" + WideToHexString(second[i]), u"Order", order);
        DWORD parsed = 0;
        const bool hex = order.size() > 2 && order[0] == u'0' && (order[1] | 0x20) == u'x';
        for (char16_t c : hex ? order.substr(2) : order)
            parsed = parsed * (hex ? 16 : 10) +
                     static_cast<DWORD>(c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10);
        if (parsed != i) std::abort();
    }
    return 0;
}
