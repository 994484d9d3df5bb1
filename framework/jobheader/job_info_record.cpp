/*
 * Keeps the values of one print job in a single byte block, cut into numbered, typed slots by a
 * static table. The typed setters look a slot up through Find and write through SetRaw, which
 * checks the length first and marks the slot present. Serialize writes the present slots as
 * little-endian entries in number order; Deserialize applies such entries to a copy and swaps it
 * in once all have passed. The fill methods draw on the spooler, the machine and the device model
 * manager; a later source overwrites an earlier one, so their order matters.
 */
#include "framework/jobheader/job_info_record.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/jobheader/check_string_code.h"
#include "framework/jobheader/job_owner_helper.h"
#include "framework/model/device_model_mgr.h"
#include "framework/storage/value_scrambling.h"
#include "framework/util/host_address.h"
#include "framework/util/host_identity.h"
#include "framework/util/settings_queries.h"
#include "platform/base/sysinfo.h"
#include "platform/base/text.h"
#include "platform/spooler/winspool.h"

namespace Qzpf {

namespace {

struct CatalogueRow {
    BYTE number;
    BYTE type;
    DWORD size;
};

// Row order decides where a slot sits in the block: entry 3 starts at 4 + 261 = 265. Offsets are
// not part of the blob, so rows may move, but a smaller size makes Deserialize refuse entries
// filled to the old one.
constexpr CatalogueRow kCatalogue[] = {
    {1, kJobInfoInt, 4},       {2, kJobInfoString, 261},
    {3, kJobInfoString, 257},  {4, kJobInfoString, 257},
    {5, kJobInfoString, 16},   {6, kJobInfoString, 41},
    {7, kJobInfoString, 261},  {8, kJobInfoShort, 2},
    {9, kJobInfoShort, 2},     {10, kJobInfoString, 129},
    {11, kJobInfoString, 81},  {12, kJobInfoString, 64},
    {13, kJobInfoString, 64},  {14, kJobInfoString, 64},
    {15, kJobInfoString, 64},  {16, kJobInfoBytes, JobAccountRecord::kSize},
    {17, kJobInfoString, 64},  {18, kJobInfoString, 64},
    {19, kJobInfoString, 64},  {20, kJobInfoString, 64},
    {21, kJobInfoString, 129}, {22, kJobInfoString, 25712},
    {23, kJobInfoString, 32},  {24, kJobInfoString, 32},
    {25, kJobInfoString, 81},  {26, kJobInfoShort, 2},
    {27, kJobInfoString, 65},  {28, kJobInfoString, 65},
    {29, kJobInfoString, 65},  {30, kJobInfoString, 65},
    {31, kJobInfoString, 65},  {32, kJobInfoString, 261},
    {33, kJobInfoString, 261},
};
// Catches a row added or dropped without a matching kLastEntry. It counts rows and does not check
// that their numbers are distinct.
static_assert(std::size(kCatalogue) == CJobInfoRecord::kLastEntry);

constexpr DWORD DataAreaSize() {
    DWORD total = 0;
    for (const auto& row : kCatalogue) total += row.size;
    return total;
}

// Written byte by byte, so p needs no alignment: a text of odd length puts the next blob entry at
// an odd offset.
void PutLe32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

// The top byte is widened before the shift, because as a plain int a value of 0x80 or more would
// reach the sign bit.
DWORD GetLe32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// Writes `text` with its terminator into a UTF-16 field of `fieldBytes`;
// a text that does not fit leaves the field empty.
void PutField(BYTE* record, DWORD offset, DWORD fieldBytes, std::u16string_view text) {
    BYTE* field = record + offset;
    std::memset(field, 0, fieldBytes);
    // The terminator counts too: a 66-byte field takes 32 units, as (32 + 1) * 2 = 66, while 33
    // units need 68 and are dropped. The field was cleared above, so it is then empty.
    if ((text.size() + 1) * 2 > fieldBytes) return;
    for (size_t i = 0; i < text.size(); ++i) {
        field[2 * i] = static_cast<BYTE>(text[i]);
        field[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
}

}  // namespace

// Both passes compare the whole keyword, case included. "2Up" matches in the first and "2" in the
// second, while "4up" and "02" match in neither and give 1.
WORD NupNameToCount(const std::string& keyword) {
    static const struct {
        const char* name;
        WORD count;
    } kCounts[] = {{"None", 1}, {"2Up", 2}, {"4Up", 4},   {"6Up", 6},
                   {"8Up", 8},  {"9Up", 9}, {"16Up", 16}, {"32Up", 32}};
    for (const auto& c : kCounts)
        if (keyword == c.name) return c.count;
    // Packages that name the options by their page counts ("1", "2", "4"...).
    for (const auto& c : kCounts)
        if (keyword == std::to_string(c.count)) return c.count;
    return 1;
}

// The manager is not owned and must outlive the fills that read through it. Null is allowed and
// makes each option read fail.
CJobInfoRecord::CJobInfoRecord(IDeviceModelMgr* manager) : manager_(manager) {
    LayoutEntries();
}

CJobInfoRecord::~CJobInfoRecord() = default;

// Drops whatever was set before, so a job ID has to be stored after this call. Entries 3, 5 and 16
// are present when it returns.
void CJobInfoRecord::LayoutEntries() {
    data_.assign(DataAreaSize(), 0);
    // Slot 0 has no row; it keeps type 0 and is not present, so loops over entries_ pass it by
    // with size 0.
    entries_ = {};
    DWORD offset = 0;
    for (const auto& row : kCatalogue) {
        Descriptor& d = entries_[row.number];
        d.number = row.number;
        d.type = row.type;
        d.size = row.size;
        d.offset = offset;
        offset += row.size;
    }
    // The account record must be present from the start, because FillAccountEntries begins by
    // reading it and gives up if that fails.
    const std::array<BYTE, JobAccountRecord::kSize> empty{};
    SetBytes(kJiAccountRecord, empty.data());
    // The fallbacks go in first, so a failed query, an empty name or a name that SetStringW
    // refuses leaves them standing.
    SetString(kJiUserName, "UnknownUser");
    SetString(kJiHostName, "UnknownHost");
    WCHAR user[257];
    DWORD userSize = 257;
    if (GetUserNameW(user, &userSize) && user[0]) SetStringW(kJiUserName, user);
    WCHAR host[16];
    DWORD hostSize = 16;
    if (GetComputerNameW(host, &hostSize) && host[0]) SetStringW(kJiHostName, host);
}

// Null for a number outside 1 to 33 and for a slot of another type. Presence is not checked, so
// callers that care test d->present themselves.
const CJobInfoRecord::Descriptor* CJobInfoRecord::Find(int index, BYTE type) const {
    if (index < 1 || index > kLastEntry) return nullptr;
    const Descriptor& d = entries_[static_cast<size_t>(index)];
    return d.type == type ? &d : nullptr;
}

CJobInfoRecord::Descriptor* CJobInfoRecord::Find(int index, BYTE type) {
    // as_const picks the const overload; without it this function would call itself without end.
    return const_cast<Descriptor*>(std::as_const(*this).Find(index, type));
}

// Bytes the entry takes in a blob, 0 when absent. A text counts its terminator, so a present empty
// text gives 1 and stays distinct from an absent one.
DWORD CJobInfoRecord::PresentSize(const Descriptor& d) const {
    if (!d.present) return 0;
    if (d.type != kJobInfoString) return d.size;
    const char* text = reinterpret_cast<const char*>(data_.data() + d.offset);
    return static_cast<DWORD>(strnlen(text, d.size - 1)) + 1;
}

// All checks come before the memset, so a refused value leaves the old bytes and the present mark
// alone.
bool CJobInfoRecord::SetRaw(int index, const void* data, DWORD length) {
    if (!data || index < 1 || index > kLastEntry) return false;
    Descriptor& d = entries_[static_cast<size_t>(index)];
    if (d.type == 0 || length > d.size) return false;
    BYTE* target = data_.data() + d.offset;
    // Clears the tail of a longer old value: "Fax" over "SecurePrint" would otherwise leave
    // "rePrint" behind its terminator.
    std::memset(target, 0, d.size);
    std::memcpy(target, data, length);
    d.present = true;
    return true;
}

bool CJobInfoRecord::SetShort(int index, WORD value) {
    if (!Find(index, kJobInfoShort)) return false;
    const BYTE bytes[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    return SetRaw(index, bytes, 2);
}

bool CJobInfoRecord::SetInt(int index, LONG value) {
    if (!Find(index, kJobInfoInt)) return false;
    BYTE bytes[4];
    // The cast keeps the bit pattern: -5 is stored as FB FF FF FF, and QueryInt casts it back.
    PutLe32(bytes, static_cast<DWORD>(value));
    return SetRaw(index, bytes, 4);
}

bool CJobInfoRecord::SetBytes(int index, const BYTE* data) {
    const Descriptor* d = Find(index, kJobInfoBytes);
    return d && SetRaw(index, data, d->size);
}

bool CJobInfoRecord::SetString(int index, const char* text) {
    if (!Find(index, kJobInfoString) || !text) return false;
    return SetRaw(index, text, static_cast<DWORD>(std::strlen(text)) + 1);
}

bool CJobInfoRecord::SetStringW(int index, const WCHAR* text) {
    if (!Find(index, kJobInfoString) || !text) return false;
    const std::u16string_view wide = qz::WView(text);
    bool converted = true;
    // The slot limit counts bytes in the ANSI page, not characters: 32 double-byte characters and
    // the terminator make 65, too many for a 64-byte slot.
    const std::string narrow = qz::ToCodePage(wide, GetACP(), &converted);
    // Only a page that cannot convert at all fails here; a character it
    // lacks becomes '?' as in every ANSI conversion.
    if (narrow.empty() && !wide.empty() && !converted) return false;
    // A text too long for its entry is refused and the entry keeps its value.
    return SetRaw(index, narrow.c_str(), static_cast<DWORD>(narrow.size()) + 1);
}

WORD CJobInfoRecord::GetShort(int index) const {
    WORD value = 0;
    QueryShort(index, &value);
    return value;
}

LONG CJobInfoRecord::GetInt(int index) const {
    LONG value = 0;
    QueryInt(index, &value);
    return value;
}

// An absent entry succeeds too and gives 0, because an unset slot holds zeros. On failure *value
// is untouched, so GetShort returns its initial 0.
bool CJobInfoRecord::QueryShort(int index, WORD* value) const {
    const Descriptor* d = Find(index, kJobInfoShort);
    if (!d || !value) return false;
    const BYTE* p = data_.data() + d->offset;
    *value = static_cast<WORD>(p[0] | (p[1] << 8));
    return true;
}

bool CJobInfoRecord::QueryInt(int index, LONG* value) const {
    const Descriptor* d = Find(index, kJobInfoInt);
    if (!d || !value) return false;
    *value = static_cast<LONG>(GetLe32(data_.data() + d->offset));
    return true;
}

// The pointer leads into data_; do not keep it across Deserialize, which replaces the block.
const BYTE* CJobInfoRecord::GetBytesPtr(int index) const {
    const Descriptor* d = Find(index, kJobInfoBytes);
    return d && d->present ? data_.data() + d->offset : nullptr;
}

bool CJobInfoRecord::GetBytes(int index, BYTE* buffer, DWORD bufferSize) const {
    const Descriptor* d = Find(index, kJobInfoBytes);
    if (!d || !d->present || !buffer || bufferSize < d->size) return false;
    std::memcpy(buffer, data_.data() + d->offset, d->size);
    return true;
}

const char* CJobInfoRecord::GetString(int index) const {
    const Descriptor* d = Find(index, kJobInfoString);
    if (!d || !d->present) return "";
    return reinterpret_cast<const char*>(data_.data() + d->offset);
}

// The ANSI length may ask for more room than the result uses: 31 double-byte characters have
// PresentSize 63 and want 126 bytes, though the wide text takes 64. An absent entry needs 2 bytes
// and yields an empty text.
bool CJobInfoRecord::GetStringW(int index, WCHAR* buffer, DWORD bufferBytes) const {
    const Descriptor* d = Find(index, kJobInfoString);
    if (!d || !buffer) return false;
    // Every byte of an ANSI text gives at most one UTF-16 unit.
    const DWORD needed = std::max<DWORD>(PresentSize(*d), 1) * 2;
    if (bufferBytes < needed) return false;
    const std::u16string wide = qz::FromCodePage(GetString(index), GetACP());
    if ((wide.size() + 1) * 2 > bufferBytes) return false;
    std::copy(wide.begin(), wide.end(), buffer);
    buffer[wide.size()] = 0;
    return true;
}

DWORD CJobInfoRecord::GetSize(int index) const {
    if (index < 1 || index > kLastEntry) return 0;
    return PresentSize(entries_[static_cast<size_t>(index)]);
}

bool CJobInfoRecord::IsPresent(int index) const {
    return index >= 1 && index <= kLastEntry && entries_[static_cast<size_t>(index)].present;
}

// Bits 0 to 4 of entry 26 release entries 27 to 31, 0x20 releases 32 and 0x40 releases 33. Entry
// 29, for example, needs bit 29 - 27 = 2, that is 0x04. The first five are also held back when the
// account record is marked as entered at print time; the last two are not.
bool CJobInfoRecord::GetGuardedStringW(int index, WCHAR* buffer, DWORD bufferBytes) const {
    if (GetSize(index) > bufferBytes) return false;
    const BYTE* account = GetBytesPtr(kJiAccountRecord);
    const bool atPrintTime =
        account && (GetLe32(account) & JobAccountRecord::kEnteredAtPrintTime) != 0;
    // An unset flags entry reads as 0, so nothing is released until entry 26 is set.
    const WORD flags = GetShort(kJiAccountReleaseFlags);
    if (flags == 0) return false;
    bool released = false;
    if (index >= kJiAccountJoau && index <= kJiAccountDaid)
        released = !atPrintTime && (flags & (1u << (index - kJiAccountJoau))) != 0;
    else if (index == kJiAccountLuna)
        released = (flags & 0x20) != 0;
    else if (index == kJiAccountAcna)
        released = (flags & 0x40) != 0;
    // A text the buffer cannot take is not released either.
    return released && GetStringW(index, buffer, bufferBytes);
}

// Must count exactly as Serialize writes: 12 bytes of number, type and length before each entry's
// own bytes, so "ann" costs 12 + 4 = 16.
DWORD CJobInfoRecord::GetBlobSize() const {
    DWORD size = kBlobHeaderSize;
    for (const Descriptor& d : entries_) {
        const DWORD present = PresentSize(d);
        if (present != 0) size += present + 12;
    }
    return size;
}

DWORD CJobInfoRecord::Serialize(BYTE* buffer, DWORD bufferSize) const {
    const DWORD total = GetBlobSize();
    if (!buffer || bufferSize < total) return 0;
    DWORD count = 0;
    BYTE* p = buffer + kBlobHeaderSize;
    for (const Descriptor& d : entries_) {
        const DWORD present = PresentSize(d);
        if (present == 0) continue;
        PutLe32(p, d.number);
        PutLe32(p + 4, d.type);
        PutLe32(p + 8, present);
        std::memcpy(p + 12, data_.data() + d.offset, present);
        p += 12 + present;
        ++count;
    }
    // The header is written last because the count is known after the loop. Its fourth field is
    // the body length without the header.
    PutLe32(buffer, kBlobMagic);
    PutLe32(buffer + 4, kBlobVersion);
    PutLe32(buffer + 8, count);
    PutLe32(buffer + 12, total - kBlobHeaderSize);
    return total;
}

// Entries go on top of what the record holds: one missing from the blob keeps its value, such as
// the user name from construction, and a number that occurs twice takes the later bytes.
bool CJobInfoRecord::Deserialize(std::span<const BYTE> blob) {
    if (blob.size() < kBlobHeaderSize || GetLe32(blob.data()) != kBlobMagic ||
        GetLe32(blob.data() + 4) != kBlobVersion)
        return false;
    const DWORD count = GetLe32(blob.data() + 8);
    // Working on copies lets a bad entry found late return at once, with no need to undo the good
    // ones before it.
    std::vector<BYTE> data = data_;
    std::array<Descriptor, kLastEntry + 1> entries = entries_;
    size_t pos = kBlobHeaderSize;
    for (DWORD i = 0; i < count; ++i) {
        // pos never passes blob.size(), so the subtraction cannot wrap. A count larger than the
        // blob can back ends here, at the first head that is not there.
        if (blob.size() - pos < 12) return false;
        const DWORD number = GetLe32(blob.data() + pos);
        const DWORD length = GetLe32(blob.data() + pos + 8);
        pos += 12;
        if (length > blob.size() - pos) return false;
        const BYTE* bytes = blob.data() + pos;
        // Stepping over the bytes before looking at the number lets an unknown entry be skipped
        // together with its content.
        pos += length;
        if (number < 1 || number > static_cast<DWORD>(kLastEntry)) continue;
        Descriptor& d = entries[number];
        if (length > d.size) return false;
        // Text lengths include the terminator, so 0 is no valid length, and testing it first keeps
        // bytes[length - 1] in range.
        if (d.type == kJobInfoString && (length == 0 || bytes[length - 1] != 0)) return false;
        std::memset(data.data() + d.offset, 0, d.size);
        std::memcpy(data.data() + d.offset, bytes, length);
        d.present = true;
    }
    data_ = std::move(data);
    entries_ = entries;
    return true;
}

bool CJobInfoRecord::ReadOptionW(const std::string& feature, std::u16string& value) const {
    return manager_ && manager_->GetOptionW(feature, value) == S_OK;
}

bool CJobInfoRecord::ReadOption(const std::string& feature, std::string& value) const {
    return manager_ && manager_->GetOption(feature, value) == S_OK;
}

// Entry 1 must already hold the job ID. Spooler data goes in first; the current user and computer
// name then replace the job's own, while its document name stays. The result is true even when the
// printer or job could not be read.
bool CJobInfoRecord::FillFromSettings(HANDLE printer) {
    FillFromPrinter(printer, static_cast<DWORD>(GetInt(kJiJobId)));
    std::u16string user;
    if (!GetCurrentUserName(user) || user.empty()) user = u"UnknownUser";
    SetStringW(kJiUserName, user.c_str());
    std::u16string host;
    GetComputerNameOrUnknown(host);
    SetStringW(kJiHostName, host.c_str());
    std::string marking;
    if (ReadOption("Veritaging", marking) && marking == "On") {
        std::string address;
        int status = 0;
        if (GetHostIPv4Address(address, status) || GetHostIPv6Address(address, status)) {
            if (address.size() < 41) SetString(kJiHostAddress, address.c_str());
        }
    }
    std::string nup;
    // An unread feature counts as an empty keyword and so as one page per sheet.
    if (!ReadOption("MultipleUp", nup)) nup.clear();
    SetShort(kJiNupCount, NupNameToCount(nup));
    FillJobEntries(2);
    LoadResourceTexts();
    return true;
}

// The job is read even when the printer query failed, and the ID is stored even when both did.
bool CJobInfoRecord::FillFromPrinter(HANDLE printer, DWORD jobId) {
    bool printerRead = false;
    DWORD needed = 0;
    // Without a buffer the call just reports the bytes needed, which cover the structure and the
    // texts its pointers lead to.
    GetPrinterW(printer, 5, nullptr, 0, &needed);
    if (needed >= sizeof(PRINTER_INFO_5W)) {
        std::vector<BYTE> buffer(needed);
        if (GetPrinterW(printer, 5, buffer.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
            if (info->pPortName) SetStringW(kJiPortName, info->pPortName);
            if (info->pPrinterName) SetStringW(kJiPrinterName, info->pPrinterName);
            printerRead = true;
        }
    }
    const bool jobRead = FillFromSpoolerJob(printer, jobId);
    SetInt(kJiJobId, static_cast<LONG>(jobId));
    return printerRead && jobRead;
}

bool CJobInfoRecord::FillFromSpoolerJob(HANDLE printer, DWORD jobId) {
    DWORD needed = 0;
    GetJobW(printer, jobId, 2, nullptr, 0, &needed);
    if (needed < sizeof(JOB_INFO_2W)) return false;
    std::vector<BYTE> buffer(needed);
    if (!GetJobW(printer, jobId, 2, buffer.data(), needed, &needed)) return false;
    const auto* job = reinterpret_cast<const JOB_INFO_2W*>(buffer.data());
    if (job->pDocument) {
        std::u16string document(qz::WView(job->pDocument));
        if (manager_) StripAppNameFromDocName(manager_, document);
        // Converted here to learn the byte length: SetStringW would refuse a long name and keep
        // the previous one, whereas this one is to be cut. Entry 2 has 261 bytes, 260 and the
        // terminator.
        std::string narrow = qz::ToCodePage(document, GetACP());
        if (narrow.size() + 1 < 262) {
            SetStringW(kJiDocumentName, document.c_str());
        } else {
            TruncateMbcsString(260, narrow.data());
            SetString(kJiDocumentName, narrow.c_str());
        }
    }
    if (job->pUserName) SetStringW(kJiUserName, job->pUserName);
    if (job->pMachineName) {
        std::u16string_view machine = qz::WView(job->pMachineName);
        // A leading pair of backslashes is dropped, a single one stays. Entry 5 takes 15 bytes of
        // text; a longer name is refused and the earlier host remains.
        if (machine.starts_with(u"\\\\")) machine.remove_prefix(2);
        const std::u16string name(machine);
        SetStringW(kJiHostName, name.c_str());
    }
    return true;
}

// Mode 2 uses the user's settings if AccountMode reads "User"; otherwise, and in any other mode,
// the administrator's set applies.
bool CJobInfoRecord::FillJobEntries(int mode) {
    std::string accountMode;
    const bool adminSet =
        !(mode == 2 && ReadOption("AccountMode", accountMode) && accountMode == "User");
    FillAccountEntries(adminSet);
    FillOwnerEntries(adminSet);
    // A job type set earlier wins over the option, but a present, empty one counts as not set.
    if (GetSize(kJiJobType) == 0 || GetString(kJiJobType)[0] == '\0') {
        std::string jobType;
        if (!ReadOption("JobType", jobType)) jobType = "NormalPrint";
        SetString(kJiJobType, jobType.c_str());
    }
    std::u16string value;
    if (ReadOptionW("SecurePrintUserID", value)) SetStringW(kJiSecureUserId, value.c_str());
    // The passcode travels in its protected form, never as typed.
    std::string passcode;
    if (ReadOption("SecurePrintPasscode", passcode)) {
        const std::u16string stored = qz::ToUtf16(EncodeProtectedValue(passcode));
        SetStringW(kJiSecurePasscode, stored.c_str());
    }
    std::string notify;
    // Turning MailNotify off does not remove an address stored before.
    if (ReadOption("MailNotify", notify) && notify == "On" && ReadOptionW("EMailAddress", value))
        SetStringW(kJiMailAddress, value.c_str());
    return true;
}

bool CJobInfoRecord::FillOwnerEntries(bool adminSet) {
    const std::string suffix = adminSet ? "_Admin" : "_User";
    std::u16string name;
    if (ReadOptionW("JobOwnerName" + suffix, name)) SetStringW(kJiOwnerName, name.c_str());
    std::string password;
    if (ReadOption("JobOwnerNamePassword" + suffix, password)) {
        const std::u16string stored = qz::ToUtf16(EncodeProtectedValue(password));
        SetStringW(kJiOwnerPassword, stored.c_str());
    }
    return true;
}

// Edits a copy of the record and stores it at the end. A field whose feature cannot be read keeps
// its bytes, while a text too long for its field empties it.
bool CJobInfoRecord::FillAccountEntries(bool adminSet) {
    std::array<BYTE, JobAccountRecord::kSize> record{};
    if (!GetBytes(kJiAccountRecord, record.data(), JobAccountRecord::kSize)) return false;
    const std::string suffix = adminSet ? "_Admin" : "_User";
    using R = JobAccountRecord;
    auto text = [&](const std::string& feature, DWORD offset) {
        std::u16string value;
        if (ReadOptionW(feature, value)) PutField(record.data(), offset, R::kNameField, value);
    };
    // The limit of 16 units applies to the protected form, not to the password as typed.
    auto secret = [&](const std::string& feature, DWORD offset) {
        std::string value;
        if (ReadOption(feature, value))
            PutField(record.data(), offset, R::kPasswordField,
                     qz::ToUtf16(EncodeProtectedValue(value)));
    };
    text("JobOwnerName" + suffix, R::kOwnerName);
    text("AccountID" + suffix, R::kAccountId);
    text("BillingID" + suffix, R::kBillingId);
    secret("JobOwnerNamePassword" + suffix, R::kOwnerPassword);
    secret("BillingIDPassword" + suffix, R::kBillingPassword);
    // Flags are added to the stored ones, so "Off" after "On" leaves kPopupOn set, and the
    // print-time bit passes through.
    DWORD flags = GetLe32(record.data());
    std::string choice;
    if (ReadOption("AccountPopup" + suffix, choice) && choice == "On") flags |= R::kPopupOn;
    if (ReadOption("SpecifyJobOwnerName" + suffix, choice) && choice == "EnterName")
        flags |= R::kOwnerEntered;
    PutLe32(record.data(), flags);
    std::string specify;
    // The popup fields of the kind not chosen keep what an earlier fill put there.
    if (ReadOption("AccountSpecify", specify)) {
        if (specify == "JobOwner") {
            text("AccountID_Popup", R::kPopupAccountId);
            secret("JobOwnerNamePassword_Popup", R::kPopupOwnerPassword);
            text("JobOwnerName_Popup", R::kPopupOwnerName);
        } else if (specify == "BillingID") {
            text("BillingID_Popup", R::kPopupBillingId);
            secret("BillingIDPassword_Popup", R::kPopupBillingPassword);
        }
    }
    return SetBytes(kJiAccountRecord, record.data());
}

// The buffer matches the 64-byte slots of entries 14 and 15. A text the helper does not supply
// leaves its entry alone, and the result is still true.
bool CJobInfoRecord::LoadResourceTexts() {
    CJobOwnerHelper helper(manager_);
    char text[64];
    std::memset(text, 0, sizeof text);
    if (helper.GetJobOwnerString(text, sizeof text)) {
        text[sizeof text - 1] = '\0';
        SetString(kJiOwnerString, text);
    }
    std::memset(text, 0, sizeof text);
    if (helper.GetHostAddress(text, sizeof text)) {
        text[sizeof text - 1] = '\0';
        SetString(kJiHostAddressString, text);
    }
    return true;
}

}  // namespace Qzpf
