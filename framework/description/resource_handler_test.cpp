/*
 * Checks how display strings and resources are found, from the DLL list in a description down to
 * the module that holds them. The tests write resource scripts and description text into a driver
 * folder, then ask through handlers that resolve DLL names against their own folder. Handlers
 * share one process-wide module cache, and resolved default-DLL lists are kept for the process
 * too, so the fixture resets both around its tests. Within a test a module has to be written
 * before its name is first requested, because a failed load is kept until the next reset.
 */
#include "framework/description/resource_handler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/description_plugin_bin.h"
#include "framework/description/dqd_tree.h"
#include "platform/base/text.h"
#include "platform/modules/resource.h"
#include "testing/machine_fixture.h"
#include "testing/temp_dir.h"

namespace Qzpf {
namespace {

// Both folders end with '\' because the helpers below join folder and file name without adding a
// separator.
constexpr char16_t kFolder[] = u"C:\\Drivers\\QZ\\";
constexpr char16_t kOtherFolder[] = u"C:\\Drivers\\Other\\";

// The standard resource module of the driver: strings and one dialog.
constexpr char kBaseScript[] =
    "// base resources\n"
    "STRINGTABLE\n"
    "BEGIN\n"
    "    100, \"Paper Size\"\n"
    "    200, \"Only in base\"\n"
    "END\n"
    "300 DIALOGEX 0, 0, 100, 50\n"
    "BEGIN\n"
    "END\n";

// A customised module that overrides one string and has no dialog.
constexpr char kCustomScript[] =
    "STRINGTABLE\n"
    "BEGIN\n"
    "    100, \"Custom Paper Size\"\n"
    "END\n";

// Starts and ends every test with an empty module cache and no kept default-DLL lists, and
// supplies the helpers that write modules and build descriptions.
class ResourceHandlerTest : public qztest::MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Cached modules and texts belong to the previous test's machine.
        CResourceAccess::Instance().Reset();
    }
    void TearDown() override {
        // Frees the cached modules before the base class takes down the machine they were loaded
        // from. Reset requires that no handler is in use; the handlers are locals of the test
        // bodies and are gone by now.
        CResourceAccess::Instance().Reset();
        MachineTest::TearDown();
    }

    // Takes the name without its extension: "base" is written as base.rc, and the tests then ask
    // for it as base.dll.
    void writeModule(std::u16string_view folder, std::u16string_view stem,
                     std::string_view script) {
        writeFile(std::u16string(folder) + std::u16string(stem) + u".rc", script);
    }

    // A description query object over `text`, living in `folder`.
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description(std::u16string_view folder,
                                                               std::string_view text) {
        // The file name is fixed, so a second description in the same folder overwrites the first
        // file; tests that need two drivers use two folders.
        const std::u16string path = std::u16string(folder) + u"model.dqd";
        writeFile(path, text);
        CDqdTree tree(qz::ToUtf16(native(path).string()));
        auto image = std::make_unique<BinaryDescription>();
        // EXPECT, since this helper returns a value and ASSERT would not compile here.
        EXPECT_TRUE(image->BuildFromTree(tree)) << image->LastError();
        auto desc = std::make_unique<CDeviceDescription_PlugIn_bin>(std::move(image));
        // The directory is part of the key under which default-DLL lists are kept. Without it,
        // descriptions of different drivers would share one entry.
        desc->SetDirectoryFromPath(path.c_str());
        return desc;
    }

    static std::string Load(CResourceHandler& handler, std::u16string_view list, UINT id) {
        std::u16string text;
        if (!handler.LoadString(list, id, text)) return "<none>";
        return qz::ToUtf8(text);
    }
};

TEST(DllListTest, NamesAreCutAtCommasAndTrimmedOfBlanks) {
    struct Case {
        std::u16string_view list;
        std::vector<std::u16string> names;
    };
    // The list is cut first and trimmed afterwards: in "a.dll, " the comma is at index 5, and the
    // blank that remains is trimmed to an empty second name. An empty list still gives one name,
    // because the piece is visited before the end is checked.
    const Case cases[] = {
        {u"base.dll", {u"base.dll"}},
        {u"custom.dll, base.dll", {u"custom.dll", u"base.dll"}},
        {u"  custom.dll  ,  base.dll  ", {u"custom.dll", u"base.dll"}},
        // Empty pieces are names too (they fail to load).
        {u"", {u""}},
        {u"a.dll,,b.dll", {u"a.dll", u"", u"b.dll"}},
        {u"a.dll, ", {u"a.dll", u""}},
        // Only U+0020 is a blank.
        {u"\ta.dll", {u"\ta.dll"}},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> names;
        ForEachDllName(c.list, [&](std::u16string_view n) {
            names.emplace_back(n);
            // Answering false keeps the walk going; true would stop it at the first name.
            return false;
        });
        EXPECT_EQ(names, c.names) << qz::ToUtf8(c.list);
    }
}

TEST_F(ResourceHandlerTest, StringsComeFromTheFirstDllOfTheListThatHasThem) {
    writeModule(kFolder, u"base", kBaseScript);
    writeModule(kFolder, u"custom", kCustomScript);
    CResourceHandler handler(kFolder);
    struct Case {
        std::u16string_view list;
        UINT id;
        const char* text;
    };
    // String 200 shows the step to the next DLL when the first one loads but lacks the string. An
    // empty name resolves to the folder itself, which does not load as a module, so ",base.dll"
    // goes on to base.dll and "" finds nothing.
    const Case cases[] = {
        {u"custom.dll, base.dll", 100, "Custom Paper Size"},
        {u"custom.dll, base.dll", 200, "Only in base"},
        {u"custom.dll, base.dll", 999, "<none>"},
        {u"base.dll", 100, "Paper Size"},
        {u"missing.dll, base.dll", 100, "Paper Size"},
        {u"missing.dll", 100, "<none>"},
        {u",base.dll", 100, "Paper Size"},
        {u"", 100, "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Load(handler, c.list, c.id), c.text) << qz::ToUtf8(c.list) << " " << c.id;
}

TEST_F(ResourceHandlerTest, ADllThatFailedToLoadIsNotTriedAgain) {
    writeModule(kFolder, u"base", kBaseScript);
    CResourceHandler handler(kFolder);
    // This lookup stores a null module under the full path of custom.dll and then falls back to
    // base.dll.
    EXPECT_EQ(Load(handler, u"custom.dll, base.dll", 100), "Paper Size");
    // custom.dll appears later in the process: the failed load is kept.
    writeModule(kFolder, u"custom", kCustomScript);
    EXPECT_EQ(Load(handler, u"custom.dll, base.dll", 100), "Paper Size");
    // Asks the cache directly. Its current folder was set by the handler's constructor, so the
    // path is the same and the kept null is the answer.
    EXPECT_EQ(CResourceAccess::Instance().GetModule(u"custom.dll"), nullptr);
    // A new process (here: a reset cache) sees it.
    CResourceAccess::Instance().Reset();
    // The same handler works on after the reset because it keeps only its folder and DLL list,
    // never a module handle.
    EXPECT_EQ(Load(handler, u"custom.dll, base.dll", 100), "Custom Paper Size");
}

TEST_F(ResourceHandlerTest, EachDllIsLoadedOnceAsDataOnlyModule) {
    writeModule(kFolder, u"base", kBaseScript);
    CResourceHandler first(kFolder);
    CResourceHandler second(kFolder);
    // With id 0 no resource is looked up, so the first DLL that loads is the answer.
    HMODULE a = first.GetModule(u"base.dll", 0, nullptr, 0);
    HMODULE b = second.GetModule(u"base.dll", 0, nullptr, 0);
    ASSERT_TRUE(a);
    // Both handlers build the same full path, which is the cache key, so the second request gets
    // the handle already loaded.
    EXPECT_EQ(a, b);
    // Loaded from the handler's folder, without resolving references.
    WCHAR path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(a, path, MAX_PATH);
    EXPECT_EQ(std::u16string(path, n), u"C:\\Drivers\\QZ\\base.dll");
    EXPECT_EQ(GetProcAddress(a, "DllMain"), nullptr);
}

TEST_F(ResourceHandlerTest, GetModuleFindsTheFirstDllHoldingTheResource) {
    writeModule(kFolder, u"base", kBaseScript);
    writeModule(kFolder, u"custom", kCustomScript);
    // Loads but holds nothing, which separates "the DLL loads" from "the DLL holds the resource".
    writeModule(kFolder, u"empty", "// no resources at all\n");
    CResourceHandler handler(kFolder);
    HMODULE base = handler.GetModule(u"base.dll", 0, nullptr, 0);
    HMODULE custom = handler.GetModule(u"custom.dll", 0, nullptr, 0);
    HMODULE empty = handler.GetModule(u"empty.dll", 0, nullptr, 0);
    // The table below uses these handles as expected values. If one were null, a failed search
    // would compare equal to it and the case would pass for the wrong reason.
    ASSERT_TRUE(base && custom && empty);

    struct Case {
        std::u16string_view list;
        UINT id;
        LPCWSTR type;
        HMODULE expected;
    };
    // For dialog 300, custom.dll loads but FindResourceW does not find the dialog there, so the
    // search goes on to base.dll. In the last case the low 16 bits of 0x1012C are 0x012C, which is
    // 300; the handler refuses the id before any DLL is tried.
    const Case cases[] = {
        // id 0: the first DLL that loads, resources or not.
        {u"missing.dll, empty.dll, base.dll", 0, RT_DIALOG, empty},
        {u"custom.dll, base.dll", 300, RT_DIALOG, base},
        {u"custom.dll, base.dll", 301, RT_DIALOG, nullptr},
        // String 100 lives in block 100 / 16 + 1 = 7.
        {u"custom.dll, base.dll", 7, RT_STRING, custom},
        {u"missing.dll", 0, RT_DIALOG, nullptr},
        // Resource ids are 16-bit: 0x1012C must not name dialog 300.
        {u"base.dll", 0x1012C, RT_DIALOG, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handler.GetModule(c.list, c.id, c.type, 0), c.expected)
            << qz::ToUtf8(c.list) << " " << c.id;
}

// A folder given without its closing '\' gets one: names never run into the
// folder's last component.
TEST_F(ResourceHandlerTest, FolderWithoutClosingBackslash) {
    writeModule(kFolder, u"base", kBaseScript);
    std::u16string folder(kFolder);
    // Leaves "C:\Drivers\QZ"; joined without a separator, the name would become
    // "C:\Drivers\QZbase.dll".
    folder.pop_back();
    CResourceHandler handler(folder);
    EXPECT_EQ(Load(handler, u"base.dll", 100), "Paper Size");
    // The cache's current folder came from the same handler without its closing '\', so GetModule
    // has to add the separator as well.
    EXPECT_NE(CResourceAccess::Instance().GetModule(u"base.dll"), nullptr);
}

TEST_F(ResourceHandlerTest, LongStringsStopAtTheBuffer) {
    // Longer than the buffer of 8192 units, so LoadStringW has to cut the text.
    const std::string longText(9000, 'x');
    writeModule(kFolder, u"long", "STRINGTABLE\nBEGIN\n 1, \"" + longText + "\"\nEND\n");
    CResourceHandler handler(kFolder);
    std::u16string text;
    ASSERT_TRUE(handler.LoadString(u"long.dll", 1, text));
    // One unit of the buffer goes to the NUL, which leaves 8191 characters. A cut string still
    // counts as found.
    EXPECT_EQ(text.size(), static_cast<size_t>(CResourceHandler::kStringBufferUnits - 1));
}

// The two keywords name options of the feature "RESDLL", which each test appends itself. Used
// alone, this text is a description whose keywords lead nowhere.
constexpr char kDescriptionHead[] =
    "*DefaultStringDLL: StringRes\n"
    "*DefaultLayoutDLL: LayoutRes\n";

TEST_F(ResourceHandlerTest, DefaultDllListsComeFromTheResdllFeature) {
    writeModule(kFolder, u"base", kBaseScript);
    writeModule(kFolder, u"custom", kCustomScript);
    auto desc = description(kFolder, std::string(kDescriptionHead) +
                                         "*Feature: RESDLL\n{\n"
                                         "  *Option: StringRes\n  {\n"
                                         "    *Name: \"custom.dll, base.dll\"\n"
                                         "  }\n"
                                         "  *Option: LayoutRes\n  {\n"
                                         "    *Name: \"layout.dll\"\n  }\n"
                                         "}\n");
    struct Case {
        const char* kind;
        bool ok;
        std::u16string list;
    };
    // Kinds are compared exactly, so "string" is as unknown as "Icon". No layout.dll is written:
    // the list is only text from the description, and resolving it loads nothing.
    const Case cases[] = {
        {"String", true, u"custom.dll, base.dll"},
        {"Layout", true, u"layout.dll"},
        {"Icon", false, u"unchanged"},
        {"string", false, u"unchanged"},
    };
    for (const Case& c : cases) {
        // A marker that shows the output is left alone when the call answers false.
        std::u16string list = u"unchanged";
        EXPECT_EQ(GetDefaultResourceDllName(desc.get(), c.kind, list), c.ok) << c.kind;
        EXPECT_EQ(list, c.list) << c.kind;
    }

    CResourceHandler handler(kFolder);
    std::u16string text;
    // Goes the whole way: keyword, option, "*Name:" list, then custom.dll, which lacks string 200,
    // and finally base.dll.
    ASSERT_TRUE(handler.LoadDefaultString(desc.get(), 200, text));
    EXPECT_EQ(text, u"Only in base");
    ASSERT_TRUE(handler.LoadDefaultString(desc.get(), 100, text));
    EXPECT_EQ(text, u"Custom Paper Size");
    // The list resolves, but neither DLL holds 999; the failure comes from the string lookup, not
    // from the description.
    EXPECT_FALSE(handler.LoadDefaultString(desc.get(), 999, text));
}

TEST_F(ResourceHandlerTest, DefaultDllResolutionFailuresAreNotKept) {
    writeModule(kFolder, u"base", kBaseScript);
    struct Case {
        const char* name;
        std::string text;
    };
    // Each case breaks the chain one link later: the keyword, the feature, the option it names,
    // and the option's "*Name:".
    const Case broken[] = {
        {"no keyword", "*Feature: RESDLL\n{\n *Option: StringRes\n {\n *Name: base.dll\n }\n}\n"},
        {"no feature", std::string(kDescriptionHead)},
        {"no option", std::string(kDescriptionHead) + "*Feature: RESDLL\n{\n *Option: X\n}\n"},
        {"option without name",
         std::string(kDescriptionHead) + "*Feature: RESDLL\n{\n *Option: StringRes\n}\n"},
    };
    for (const Case& c : broken) {
        SCOPED_TRACE(c.name);
        auto desc = description(kFolder, c.text);
        CResourceHandler handler(kFolder);
        std::u16string text, list;
        EXPECT_FALSE(handler.LoadDefaultString(desc.get(), 100, text));
        // Asked twice, so that a failure stored by the first call as an empty list would be met by
        // the second.
        EXPECT_FALSE(handler.LoadDefaultString(desc.get(), 100, text));
        EXPECT_FALSE(GetDefaultResourceDllName(desc.get(), "String", list));
    }
    // The same driver, mended: nothing of the failures was kept.
    auto mended = description(kFolder, std::string(kDescriptionHead) +
                                           "*Feature: RESDLL\n{\n *Option: StringRes\n {\n"
                                           " *Name: base.dll\n }\n}\n");
    CResourceHandler handler(kFolder);
    std::u16string text;
    // Same folder and kind as the broken descriptions, hence the same key; anything kept from
    // their failures would be found here instead of the new list.
    ASSERT_TRUE(handler.LoadDefaultString(mended.get(), 100, text));
    EXPECT_EQ(text, u"Paper Size");
    // A new handler is needed: the one above already holds its list and would not ask the
    // description again. With no list and no description there is no folder to look up, so the
    // call fails although the list for this folder is already kept.
    CResourceHandler fresh(kFolder);
    EXPECT_FALSE(fresh.LoadDefaultString(nullptr, 100, text));
}

// The default-DLL texts are kept per driver folder: a second driver in the
// process resolves its own.
TEST_F(ResourceHandlerTest, DefaultDllTextsAreKeptPerDriverFolder) {
    auto first = description(kFolder, std::string(kDescriptionHead) +
                                          "*Feature: RESDLL\n{\n *Option: StringRes\n {\n"
                                          " *Name: first.dll\n }\n}\n");
    // Differs from the first description in its folder and its DLL name, but not in option name or
    // kind, so the folder alone keeps the two entries apart.
    auto second = description(kOtherFolder, std::string(kDescriptionHead) +
                                                "*Feature: RESDLL\n{\n *Option: StringRes\n {\n"
                                                " *Name: second.dll\n }\n}\n");
    std::u16string list;
    ASSERT_TRUE(GetDefaultResourceDllName(first.get(), "String", list));
    EXPECT_EQ(list, u"first.dll");
    // Asked after the first list was stored; a key without the folder would answer "first.dll"
    // here.
    ASSERT_TRUE(GetDefaultResourceDllName(second.get(), "String", list));
    EXPECT_EQ(list, u"second.dll");
}

// Two drivers in one process: each handler resolves DLL names against its
// own driver folder, whichever handler was made or set last, so neither gets
// the other's strings or resources (DLLs of the same name included).
TEST_F(ResourceHandlerTest, TwoDriverFoldersInOneProcessKeepTheirOwnStrings) {
    // Both DLLs have the same name and both hold string 100, with different texts; dialog 300 is
    // in one and dialog 400 in the other. Any mix-up of folders therefore shows as a wrong text or
    // a wrong dialog.
    writeModule(kFolder, u"base", kBaseScript);
    writeModule(kOtherFolder, u"base",
                "STRINGTABLE\nBEGIN\n 100, \"Other Paper\"\nEND\n"
                "400 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n");
    const std::string head = std::string(kDescriptionHead) +
                             "*Feature: RESDLL\n{\n *Option: StringRes\n {\n"
                             " *Name: base.dll\n }\n}\n";
    auto firstDescription = description(kFolder, head);
    auto otherDescription = description(kOtherFolder, head);

    CResourceHandler first(kFolder);
    EXPECT_EQ(Load(first, u"base.dll", 100), "Paper Size");
    CResourceHandler second(kOtherFolder);
    // Making the second handler moved the cache's current folder, so the first handler must use
    // its own folder to keep finding its strings.
    EXPECT_EQ(CResourceAccess::Instance().GetDirectory(), kOtherFolder);
    // In round 0 the second handler was set last. The SetDirectory call that ends the body makes
    // the first one last for round 1, so both orders are covered.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Load(first, u"base.dll", 100), "Paper Size");
        EXPECT_EQ(Load(second, u"base.dll", 100), "Other Paper");
        std::u16string text;
        // Both descriptions give the same list, "base.dll", so the right text depends on the
        // handler's folder and not on the list.
        ASSERT_TRUE(first.LoadDefaultString(firstDescription.get(), 100, text));
        EXPECT_EQ(text, u"Paper Size");
        ASSERT_TRUE(second.LoadDefaultString(otherDescription.get(), 100, text));
        EXPECT_EQ(text, u"Other Paper");
        EXPECT_FALSE(first.LoadString(u"base.dll", 999, text));
        EXPECT_NE(first.GetModule(u"base.dll", 300, RT_DIALOG, 0), nullptr);
        EXPECT_EQ(first.GetModule(u"base.dll", 400, RT_DIALOG, 0), nullptr);
        EXPECT_EQ(second.GetModule(u"base.dll", 300, RT_DIALOG, 0), nullptr);
        EXPECT_NE(second.GetModule(u"base.dll", 400, RT_DIALOG, 0), nullptr);
        // The other handler set last: nothing changes for either.
        first.SetDirectory(kFolder);
    }
    // A handler moved to another driver folder follows it.
    second.SetDirectory(kFolder);
    // Gets the first driver's text: the module is looked up by full path in the new folder, so the
    // handler is not tied to the DLL it used before.
    EXPECT_EQ(Load(second, u"base.dll", 100), "Paper Size");
}

TEST_F(ResourceHandlerTest, ThreadsLoadStringsTogether) {
    writeModule(kFolder, u"base", kBaseScript);
    writeModule(kFolder, u"custom", kCustomScript);
    auto desc = description(kFolder, std::string(kDescriptionHead) +
                                         "*Feature: RESDLL\n{\n *Option: StringRes\n {\n"
                                         " *Name: \"missing.dll, custom.dll, base.dll\"\n }\n}\n");
    // Used by all four threads, so they may race to fill its default-DLL list on first need. The
    // handlers made inside the threads race for the process-wide list and the module cache
    // instead.
    CResourceHandler shared(kFolder);
    std::vector<std::thread> threads;
    // One counter for each thread, sized before any thread starts, so the threads write to
    // separate elements and need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop goes on changing it; everything else is
        // captured by reference and outlives the join below.
        threads.emplace_back([&, t] {
            CResourceHandler own(kFolder);
            for (int i = 0; i < 200; ++i) {
                std::u16string a, b;
                // Odd rounds use the shared handler and even rounds the thread's own, 100 of each.
                CResourceHandler& h = (i % 2) ? shared : own;
                // String 200 is in base.dll only, so this lookup passes a DLL that does not load
                // and one that lacks the string before it succeeds.
                if (!h.LoadDefaultString(desc.get(), 200, a) || a != u"Only in base") ++failures[t];
                if (!h.LoadString(u"custom.dll, base.dll", 100, b) || b != u"Custom Paper Size")
                    ++failures[t];
            }
        });
    }
    // The counters are read only after every thread has ended, and the shared handler and the
    // description must live until then.
    for (std::thread& t : threads) t.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

// The sample driver package, installed in the machine's driver folder: its
// default strings come from its own resource module, also behind a
// customised module that is not installed.
TEST_F(ResourceHandlerTest, SamplePackageDefaultStrings) {
    const std::filesystem::path package = qztest::sourceDir() / "samples" / "qzsample";
    const std::u16string folder(qz::kDriverFolder);
    std::vector<std::string> names = qztest::sampleDescriptionFiles();
    names.push_back("qzsample_res.rc");
    for (const std::string& name : names) {
        // Opened as binary so that the sample's bytes, line ends included, are copied unchanged.
        std::ifstream in(package / name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::stringstream bytes;
        bytes << in.rdbuf();
        writeFile(folder + qz::ToUtf16(name), bytes.str());
    }
    // One tree takes the three description files in turn, and the image is built from the result;
    // the queries below then see them as one description.
    CDqdTree tree;
    for (const char16_t* name : {u"qzsample.dqd", u"qzsample.dqdt", u"qzsample.dqds"})
        tree.Load(qz::ToUtf16(native(folder + name).string()));
    auto image = std::make_unique<BinaryDescription>();
    ASSERT_TRUE(image->BuildFromTree(tree)) << image->LastError();
    CDeviceDescription_PlugIn_bin desc(std::move(image));
    // Has to come before GetDirectory is used for the handler; the folder also becomes part of the
    // key for the kept default lists.
    desc.SetDirectoryFromPath((folder + u"qzsample.dqd").c_str());

    CResourceHandler handler(desc.GetDirectory());
    std::u16string text;
    ASSERT_TRUE(handler.LoadDefaultString(&desc, 1100, text));
    EXPECT_EQ(text, u"Paper Size");
    std::u16string layout;
    ASSERT_TRUE(GetDefaultResourceDllName(&desc, "Layout", layout));
    // The customised DLL was not written and does not load, so the search moves on to the DLLs of
    // the layout list, where string 1151 is found.
    EXPECT_EQ(Load(handler, u"qzsample_res_custom.dll, " + layout, 1151), "Portrait");
}

}  // namespace
}  // namespace Qzpf
