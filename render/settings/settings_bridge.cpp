/*
 * Answers the render code's questions about settings, job data, resources and device fonts, mostly
 * from the device model manager that a COemPDEV carries. A getter checks its arguments, asks the
 * manager into a local variable and touches the caller's output only once there is an answer; most
 * return 1 for success and 0 for failure. The job header takes the longest path: the job's record
 * is filled, the output method applied to the manager, and a replaceable source then writes the
 * text. Header text and font tables are allocated here and pass to the caller. Resource names and
 * font tables are also stored with the printer, so later calls find them there.
 */
#include "render/settings/settings_bridge.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/constraints/cst_handler.h"
#include "framework/description/resource_handler.h"
#include "framework/description/user_registry_path.h"
#include "framework/jobheader/pjl_header_writer.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/display_text.h"
#include "framework/util/printer_data.h"
#include "framework/util/settings_queries.h"
#include "framework/util/text_convert.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/spooler/winspool.h"
#include "render/devicedb/ddd_handle.h"
#include "render/host/ddi_bodies.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/settings_hooks.h"
#include "render/ticket/ticket_writer.h"

namespace {

// Borrowed, not owned: whoever installs a source must keep it alive while it is set. Null selects
// the built-in source.
JobHeaderSource* g_headerSource = nullptr;

// The job header builder over the job's record.
class PjlJobHeaderSource : public JobHeaderSource {
  public:
    void FillFromSettings(Qzpf::CDeviceModelMgr* manager, HANDLE printer,
                          RENDER_JOB_RECORD* record) override {
        // The manager has to be set first, because the fill itself is given only the printer.
        record->info.SetDeviceModelMgr(manager);
        record->info.FillFromSettings(printer);
    }
    bool AppendSpecialPagesTicket(Qzpf::CDeviceModelMgr* manager, std::string& text,
                                  const BYTE* summary, DWORD size) override {
        // The leading :: picks the free function. Without it the call would find this method again
        // and recurse without end.
        return ::AppendSpecialPagesTicket(manager, text, summary, size);
    }
    bool Append(Qzpf::CDeviceModelMgr* manager, RENDER_JOB_RECORD* record, const PjlPageInfo* page,
                bool header, std::string& text) override {
        // Set again here because a record received from the configuration skips the fill step,
        // which otherwise sets it.
        record->info.SetDeviceModelMgr(manager);
        Qzpf::PjlPageInfo info;
        if (page) {
            info.foldValue = page->bookletFold;
            info.secondSideStartPage = page->secondSideStartPage;
        }
        // Without page data the writer gets null, not an info block of default values. The block
        // is declared before the writer so that it outlives it.
        Qzpf::CPjlHeaderWriter writer(manager, &record->info, page ? &info : nullptr);
        return header ? writer.WriteHeader(text) : writer.WriteTrailer(text);
    }
};

// Folds a missing PDEV and a missing manager into one null, so callers need a single test.
Qzpf::CDeviceModelMgrDdm* ManagerOf(COemPDEV* pdev) {
    return pdev ? pdev->GetDeviceModelMgr() : nullptr;
}

// A narrow text with its terminator into a buffer of `size` bytes; an
// empty text and false when it does not fit.
bool CopyNarrow(std::string_view text, DWORD size, char* buffer) {
    if (!buffer || size == 0) return false;
    // The terminator counts: "None" needs 5 bytes. A text with an embedded NUL is refused too,
    // since a reader would take only its first part for the whole value.
    if (text.size() + 1 > size || text.find('\0') != std::string_view::npos) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return true;
}

bool CopyWide(std::u16string_view text, DWORD size, WCHAR* buffer) {
    if (!buffer || size == 0) return false;
    return qz::CopyToBuffer(text, buffer, size);
}

// A second handle on the printer behind `printer`, with all access, for the
// printer-data values the bridge keeps; null when it cannot be opened.
HANDLE OpenPrinterForWriting(HANDLE printer) {
    BYTE* info = GetPrinterInfoAlloc(printer, 4);
    if (!info) return nullptr;
    // The name lies inside the allocated block, so it is copied before the block is freed.
    std::u16string name(qz::WView(reinterpret_cast<PRINTER_INFO_4W*>(info)->pPrinterName));
    GlobalFree(info);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE handle = nullptr;
    // The caller owns the returned handle and closes it with ClosePrinter.
    if (name.empty() || !OpenPrinterW(name.data(), &handle, &defaults)) return nullptr;
    return handle;
}

// A field with all 32 characters in use has no terminator, so the scan is bounded by the field as
// well as by the first zero.
std::u16string_view FieldView(const WCHAR (&field)[32]) {
    size_t n = 0;
    while (n < 32 && field[n] != 0) ++n;
    return {field, n};
}

// A text of at most 31 characters into a 32-character field; a longer one
// leaves the field empty.
void FillField(WCHAR (&field)[32], std::u16string_view text) {
    // Clearing the whole field gives the terminator and also leaves no stray bytes after a short
    // name, which matters because the records are stored as raw bytes.
    std::fill(std::begin(field), std::end(field), u'\0');
    if (text.size() < 32) std::copy(text.begin(), text.end(), field);
}

}  // namespace

void SetJobHeaderSource(JobHeaderSource* source) {
    g_headerSource = source;
}

JobHeaderSource* DefaultJobHeaderSource() {
    // Created on the first call and kept until the program ends, so the pointer stays valid and
    // must not be deleted.
    static PjlJobHeaderSource source;
    return &source;
}

// ---- by function ID ---------------------------------------------------------------

int GetItemIntById(COemPDEV* pdev, int32_t id, int32_t* value) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    // The range is checked before the cast to WORD, which would otherwise wrap: 65800 would become
    // 264 and read a different item.
    if (!manager || !value || id < 0 || id > 0xFFFF) return 0;
    LONG read = 0;
    if (manager->DdmGetValue(nullptr, 0, static_cast<WORD>(id), &read) != S_OK) return 0;
    *value = read;
    return 1;
}

// Passes on the pointer the manager gives, without a copy, so there is nothing for the caller to
// free. A successful call that yields a null pointer still counts as a failure.
int GetItemDataById(COemPDEV* pdev, int32_t id, const WCHAR** text) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !text || id < 0 || id > 0xFFFF) return 0;
    PCWSTR read = nullptr;
    if (manager->DdmGetStringPtr(nullptr, 0, static_cast<WORD>(id), &read) != S_OK || !read)
        return 0;
    *text = read;
    return 1;
}

int SetItemIntById(COemPDEV* pdev, int32_t id, const int32_t* value) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !value || id < 0 || id > 0xFFFF) return 0;
    // Runs before the write and whatever its outcome, so page header items are dropped even when
    // the manager then refuses the value.
    ForgetPageHeaderItems(pdev->renderPdev);
    return manager->DdmSetValue(nullptr, 0, static_cast<WORD>(id), *value) == S_OK ? 1 : 0;
}

// ---- by name ----------------------------------------------------------------------

int GetSettingValueA(COemPDEV* pdev, const char* feature, DWORD size, char* buffer) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !feature || !buffer) return 0;
    std::string option;
    if (manager->GetOption(feature, option) != S_OK) return 0;
    // A value that does not fit leaves an empty text, while a failure further up leaves the buffer
    // as it was. Only the return value tells the caller whether to read it.
    return CopyNarrow(option, size, buffer) ? 1 : 0;
}

int GetDescriptionValueA(COemPDEV* pdev, const char* keyword, DWORD size, char* buffer) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !keyword || !buffer) return 0;
    std::string text;
    if (manager->GetGlobalAttributeString(keyword, text) != S_OK) return 0;
    return CopyNarrow(text, size, buffer) ? 1 : 0;
}

int GetFeatureKeywordValueA(COemPDEV* pdev, const char* feature, const char* keyword, DWORD size,
                            char* buffer) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !feature || !keyword || !buffer) return 0;
    std::vector<std::string> values;
    if (manager->GetFeatureAttributeValues(feature, keyword, values) != S_OK || values.empty())
        return 0;
    // An attribute may have several values; only the first is delivered.
    return CopyNarrow(values.front(), size, buffer) ? 1 : 0;
}

int GetOptionMaxLength(COemPDEV* pdev, const char* feature, const char* option, int32_t* length) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !feature || !option || !length) return 0;
    std::vector<std::string> values;
    if (manager->GetOptionAttributeValues(feature, option, "*MaxLength:", values) != S_OK ||
        values.empty())
        return 0;
    // A value without a leading number reads as 0 and still succeeds. One too large for 32 bits is
    // clamped, so 3000000000 becomes 2147483647.
    const long long n = std::strtoll(values.front().c_str(), nullptr, 10);
    *length = static_cast<int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
    return 1;
}

int IsValueInKeywordList(COemPDEV* pdev, const char* macro, const char* feature, const char* text) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !macro || !feature || !text) return 0;
    Qzpf::CstOptionSet options;
    if (!Qzpf::EvaluateConstraintMacro(manager, macro, feature, options)) return 0;
    // The comparison is exact. A result of 0 means either that the option is not in the set or
    // that the macro could not be evaluated.
    return std::find(options.begin(), options.end(), text) != options.end() ? 1 : 0;
}

int GetFeatureDisplayNameW(COemPDEV* pdev, const char* feature, DWORD size, WCHAR* buffer) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !feature || !buffer) return 0;
    std::u16string name;
    if (!manager->GetFeatureDisplayName(feature, name)) return 0;
    // Mnemonic marks are removed before the copy, so it is the shortened name that has to fit.
    return CopyWide(Qzpf::RemoveMnemonics(name), size, buffer) ? 1 : 0;
}

int GetCurrentOptionDisplayNameW(COemPDEV* pdev, const char* feature, DWORD size, WCHAR* buffer) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !feature || !buffer) return 0;
    std::string option;
    std::u16string name;
    // Two lookups: the current option's keyword first, then the display name belonging to it.
    // Either failing leaves the buffer untouched.
    if (manager->GetOption(feature, option) != S_OK ||
        !manager->GetOptionDisplayName(feature, option, name))
        return 0;
    return CopyWide(name, size, buffer) ? 1 : 0;
}

// ---- job data ---------------------------------------------------------------------

int ApplyJobOutputMethod(Qzpf::CDeviceModelMgr* manager, RENDER_JOB_RECORD* record) {
    if (!manager || !record) return 0;
    std::string pdl;
    // A PS job, or one whose PDLKind cannot be read, is left entirely unchanged.
    if (manager->GetOption("PDLKind", pdl) != S_OK || pdl == "PS") return 0;
    int result = 0;
    if (Qzpf::ApplyMailBinOutputMethod(manager, record->info.GetString(kJobEntryOutputMethod))) {
        // The constraints run only after a method was actually applied, because other settings may
        // have to follow the change.
        manager->ApplyPrintStartConstraints();
        result = 1;
    }
    std::string output;
    // The method is read back from the manager, so this also covers a mail bin that was selected
    // before the call, in which case the result stays 0. Any option name containing "MailBin"
    // counts.
    if (manager->GetOption("OutputMethod", output) == S_OK &&
        output.find("MailBin") != std::string::npos)
        manager->SetOption("OffsetStacking", "None");
    return result;
}

// The text comes back without a terminator, so the caller must use the length, and it is released
// with FreeHeaderText. Both outputs are set only on success.
int GetJobHeaderText(COemPDEV* pdev, char** text, uint32_t* length, int header,
                     const PjlPageInfo* page) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    JobHeaderSource* source = g_headerSource ? g_headerSource : DefaultJobHeaderSource();
    if (!manager || !text || !length || !pdev->GetJob()) return 0;
    try {
        RENDER_JOB_RECORD* record = &pdev->GetJob()->record;
        // A record received from the configuration already has its values, and filling it from the
        // settings would replace them.
        if (!record->receivedFromConfig) source->FillFromSettings(manager, pdev->printer, record);
        // Has to follow the fill, since it takes the output method from the record, and precede
        // the writing, since it changes the settings the header is built from.
        ApplyJobOutputMethod(manager, record);
        ForgetPageHeaderItems(pdev->renderPdev);

        std::string out;
        std::string special;
        if (manager->GetOption("pfsst_QJTF_SpecialPages", special) == S_OK && special == "ON") {
            // The size query answers as a too-small buffer does: the size and
            // E_OUTOFMEMORY.
            DWORD size = 0;
            const HRESULT sized = manager->GetFeatureValue("SpecialPagesSummary", nullptr, &size);
            if ((sized == S_OK || sized == E_OUTOFMEMORY) && size != 0) {
                std::vector<BYTE> summary(size);
                // The second call may change the size, so it is compared with the buffer before
                // that many bytes are passed on. When anything fails here, the header is still
                // written, just without this ticket.
                if (manager->GetFeatureValue("SpecialPagesSummary", summary.data(), &size) ==
                        S_OK &&
                    size <= summary.size())
                    source->AppendSpecialPagesTicket(manager, out, summary.data(), size);
            }
        }
        // The source adds to the text that may already hold the special pages ticket. An empty
        // result counts as a failure, so the caller never gets a zero-length block.
        if (!source->Append(manager, record, page, header != 0, out) || out.empty()) return 0;
        char* block = new (std::nothrow) char[out.size()];
        if (!block) return 0;
        std::memcpy(block, out.data(), out.size());
        *text = block;
        *length = static_cast<uint32_t>(out.size());
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

int FreeHeaderText(char* text) {
    if (!text) return 0;
    // Matches the new[] in GetJobHeaderText; memory from another allocator must not be passed in.
    delete[] text;
    return 1;
}

int GetJobTypeTextA(COemPDEV* pdev, DWORD size, char* buffer) {
    if (!pdev || !pdev->GetJob() || !buffer) return 0;
    return CopyNarrow(pdev->GetJob()->record.info.GetString(kJobEntryJobType), size, buffer) ? 1
                                                                                             : 0;
}

// Returns 1 in every case, even without a job. A size is written only for a block that has data,
// so the caller must set both to 0 beforehand to recognise a missing one.
int GetJobMarkingDataSizes(COemPDEV* pdev, uint32_t* firstSize, uint32_t* secondSize) {
    if (!pdev || !pdev->GetJob()) return 1;
    const RENDER_JOB_RECORD& record = pdev->GetJob()->record;
    if (firstSize && !record.marking[0].empty())
        *firstSize = static_cast<uint32_t>(record.marking[0].size());
    if (secondSize && !record.marking[1].empty())
        *secondSize = static_cast<uint32_t>(record.marking[1].size());
    return 1;
}

// The sizes are in-out: the caller passes each buffer's capacity and gets the bytes copied. The
// result is 1 even when nothing was copied.
int GetJobMarkingData(COemPDEV* pdev, MARKING_DATA_RECORD* out, int32_t values[2]) {
    if (!pdev || !pdev->GetJob() || !out) return 1;
    const RENDER_JOB_RECORD& record = pdev->GetJob()->record;
    struct Slot {
        // Block and size are references, so although the loop copies each Slot, the new size still
        // lands in the caller's record.
        const std::vector<BYTE>& block;
        uint32_t& size;
        BYTE* buffer;
    };
    for (Slot slot : {Slot{record.marking[0], out->firstSize, out->first},
                      Slot{record.marking[1], out->secondSize, out->second}}) {
        // No partial copy: a 100-byte buffer for a 120-byte block stays untouched and its size
        // remains 100.
        if (slot.block.empty() || !slot.buffer || slot.size < slot.block.size()) continue;
        std::memcpy(slot.buffer, slot.block.data(), slot.block.size());
        slot.size = static_cast<uint32_t>(slot.block.size());
    }
    // The values depend only on a buffer having been passed, not on a block having been copied
    // into it.
    if (values && (out->first || out->second)) {
        values[0] = record.markingValues[0];
        values[1] = record.markingValues[1];
    }
    return 1;
}

// ---- resources, registry and fonts ------------------------------------------------

int GetResourceStringDllName(COemPDEV* pdev, WCHAR* buffer) {
    if (!pdev || !buffer) return 0;
    std::u16string stored;
    // A name stored with the printer wins over the description. If it is too long for the buffer
    // the call fails without trying the description.
    if (Qzpf::GetPrinterDataString(pdev->printer, u"", u"ResourseStringdll", stored) &&
        !stored.empty())
        return CopyWide(stored, kResourceDllNameChars, buffer) ? 1 : 0;
    if (!pdev->description) return 0;
    std::u16string list;
    if (!Qzpf::GetDefaultResourceDllName(pdev->description, "String", list)) return 0;
    // Takes the last entry of a comma-separated list: "a.dll,b.dll" gives "b.dll", and a list
    // without a comma is used whole.
    const size_t comma = list.rfind(u',');
    const std::u16string name = comma == std::u16string::npos ? list : list.substr(comma + 1);
    if (!CopyWide(name, kResourceDllNameChars, buffer)) return 0;
    if (HANDLE writer = OpenPrinterForWriting(pdev->printer)) {
        // The value name must stay identical to the one read above, or the stored name is never
        // found again. If the printer cannot be opened for writing, the caller still gets its
        // answer and the next call works it out anew.
        Qzpf::SetPrinterDataString(writer, u"", u"ResourseStringdll", name);
        ClosePrinter(writer);
    }
    return 1;
}

int GetDriverRegistryKeyPath(HANDLE printer, DWORD size, WCHAR* buffer) {
    if (!buffer || size == 0) return 0;
    std::u16string path;
    try {
        path = Qzpf::GetUserRegistryPath(printer) + u"\\";
    } catch (const std::exception&) {
        // A failed lookup yields a fixed path instead of an error. Both forms end in a backslash,
        // so a caller can append a subkey directly.
        path = u"Software\\Undefined\\Print Driver Data\\";
    }
    return CopyWide(path, size, buffer) ? 1 : 0;
}

int ParseDeviceFontTable(const BYTE* bytes, DWORD size, DEVICE_FONT_RECORD** table) {
    // Only whole records are accepted. One is three fields of 32 two-byte characters, 192 bytes,
    // so a table with one font takes 384 bytes including the closing empty record.
    if (!bytes || !table || size == 0 || size % sizeof(DEVICE_FONT_RECORD) != 0) return 0;
    const size_t count = size / sizeof(DEVICE_FONT_RECORD);
    auto* records = new (std::nothrow) DEVICE_FONT_RECORD[count];
    if (!records) return 0;
    std::memcpy(records, bytes, size);
    // The size is a non-zero multiple of the record size, so there is at least one record to look
    // at. The empty one matters because searches get no count and stop only there.
    const DEVICE_FONT_RECORD& last = records[count - 1];
    if (last.displayName[0] != 0 || last.familyName[0] != 0 || last.metricsName[0] != 0) {
        delete[] records;  // not a table: it must end with the empty record
        return 0;
    }
    *table = records;
    return 1;
}

int ReadDeviceFontTable(COemPDEV* pdev, DEVICE_FONT_RECORD** table) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !table) return 0;
    DWORD size = 0;
    std::unique_ptr<BYTE[]> stored(
        Qzpf::GetDriverDataAlloc(manager->GetPrinterHandle(), u"DeviceFontTable", &size));
    if (!stored) return 0;
    return ParseDeviceFontTable(stored.get(), size, table);
}

int GetDeviceFontTable(COemPDEV* pdev, DEVICE_FONT_RECORD** table) {
    Qzpf::CDeviceModelMgrDdm* manager = ManagerOf(pdev);
    if (!manager || !table) return 0;
    // A stored table that is missing or malformed is not an error: the list is then rebuilt from
    // the manager and stored again.
    if (ReadDeviceFontTable(pdev, table)) return 1;
    std::vector<std::string> fonts;
    if (manager->GetDeviceFontNames(fonts) != S_OK) return 0;
    // The extra record is the closing one, and the trailing () zeroes them all. With no fonts the
    // table is just that empty record.
    auto* records = new (std::nothrow) DEVICE_FONT_RECORD[fonts.size() + 1]();
    if (!records) return 0;
    for (size_t i = 0; i < fonts.size(); ++i) {
        DWORD type = 0, size = 0;
        const BYTE* data = nullptr;
        std::u16string names[3];
        const char* keywords[3] = {"DisplayName", "*FamilyName:", "*KFMName:"};
        for (int k = 0; k < 3; ++k) {
            // A failed attribute of a single font discards the whole table, so an incomplete one
            // is neither returned nor stored. An attribute of size 0 is no failure and gives an
            // empty name.
            if (manager->GetDeviceFontAttribute(fonts[i].c_str(), keywords[k], &type, &data,
                                                &size) != S_OK ||
                (!data && size != 0)) {
                delete[] records;
                return 0;
            }
            if (size == 0) {
                names[k].clear();
            } else if (k == 0) {
                // The display name comes as wide characters, so 20 bytes make 10; the other two
                // attributes are UTF-8 text.
                names[k] = std::u16string(reinterpret_cast<const WCHAR*>(data), size / 2);
            } else {
                names[k] =
                    Qzpf::Utf8ToWide(std::string_view(reinterpret_cast<const char*>(data), size));
            }
            // The data may include its terminator. Left in, it would count towards the length, and
            // a 31-character name would reach 32 and be dropped by FillField.
            const size_t end = names[k].find(u'\0');
            if (end != std::u16string::npos) names[k].resize(end);
        }
        FillField(records[i].displayName, names[0]);
        FillField(records[i].familyName, names[1]);
        FillField(records[i].metricsName, names[2]);
    }
    if (HANDLE writer = OpenPrinterForWriting(manager->GetPrinterHandle())) {
        // The byte count covers the closing empty record, without which ParseDeviceFontTable would
        // reject the stored data. Three fonts give 4 * 192 = 768 bytes.
        Qzpf::SetDriverDataBinary(writer, u"DeviceFontTable", reinterpret_cast<BYTE*>(records),
                                  static_cast<DWORD>((fonts.size() + 1) * 192));
        ClosePrinter(writer);
    }
    *table = records;
    return 1;
}

const DEVICE_FONT_RECORD* FindDeviceFontByMetricsName(const DEVICE_FONT_RECORD* table,
                                                      const char* name) {
    if (!table || !name) return nullptr;
    // The name is taken as code page 932 first and as UTF-8 only when that conversion yields
    // nothing.
    std::u16string wide = Qzpf::MultiByteToWideString(name, 932);
    if (wide.empty()) wide = Qzpf::Utf8ToWide(name);
    if (wide.empty()) return nullptr;
    // The walk ends at the first record without a metrics name, so the table must have its closing
    // record. The match is exact, and the result points into the table and lives only as long as
    // it does.
    for (const DEVICE_FONT_RECORD* record = table; record->metricsName[0] != 0; ++record)
        if (FieldView(record->metricsName) == wide) return record;
    return nullptr;
}

void ProtectSettingTextA(const char* text, char* buffer, DWORD size) {
    if (!text || !buffer || size == 0) return;
    // It is the encoded text that has to fit; if it does not, the buffer ends up empty and the
    // caller gets no other sign of it.
    CopyNarrow(Qzpf::EncodeProtectedValue(text), size, buffer);
}

ULONG ForwardRenderEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, void* in, ULONG outSize,
                          void* out) {
    return SettingsDriverEscape(surface, escape, inSize, in, outSize, out);
}
