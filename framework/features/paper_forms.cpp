/*
 * Keeps one process-wide list of the user's paper forms, gathered from the spooler's forms
 * database and from the current user's registry branch. CForm::GetInstance creates the store and
 * binds it to a manager; the first bind with a manager builds both kinds of store and reads them,
 * and later binds pass on new settings without reading again. Each CForm operation takes the
 * shared lock and hands the work to the store that handles the entry's kind. Changes are written
 * to the database or registry first, and the cached entries are then read back from there. The
 * write-access probe runs through these same operations on a temporary form.
 */
#include "framework/features/paper_forms.h"

#include <algorithm>
#include <exception>
#include <list>
#include <string>

#include "framework/description/resource_handler.h"
#include "framework/description/user_registry_path.h"
#include "framework/features/paper_forms_seams.h"
#include "framework/model/data_mgr.h"
#include "framework/model/device_model_mgr.h"
#include "framework/util/hex_text.h"
#include "framework/util/number_parse.h"
#include "framework/util/paper_size_text.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/registry/registry.h"

namespace Qzpf {

namespace {

// The forms lock: the same thread enters it again inside Bind, the store
// operations and the probe.
std::recursive_mutex& FormsLock() {
    // GetInstance and ResetFormsStore take this lock before they touch Instance, so the mutex is
    // constructed first and destroyed last. At process exit the store's destructor can therefore
    // still lock it.
    static std::recursive_mutex lock;
    return lock;
}

// Empty until the first GetInstance and again after ResetFormsStore. Both callers hold FormsLock
// while they use the reference.
std::unique_ptr<CForm>& Instance() {
    static std::unique_ptr<CForm> store;
    return store;
}

// Folds A to Z and no other letters, so accented letters differing in case stay different. The
// lengths must be compared first, because std::equal reads as many characters of b as a has.
bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// The record points into `name` rather than owning its text. The caller's string has to outlive
// the record and stay unchanged while the record is in use.
FORM_INFO_1W ToFormInfo(const FormEntry& entry, std::u16string& name) {
    name = entry.formName;
    FORM_INFO_1W info{};
    info.Flags = entry.flags;
    info.pName = name.data();
    info.Size = {static_cast<LONG>(entry.width), static_cast<LONG>(entry.length)};
    info.ImageableArea = {entry.left, entry.top, entry.right, entry.bottom};
    return info;
}

// Text that does not parse as a decimal number counts as 0, which the stores treat as room for no
// form: "12" gives 12, "x" gives 0.
DWORD GlobalCount(std::string text) {
    DWORD value = 0;
    return ParseUnsignedDecimal(text.c_str(), &value) ? value : 0;
}

// The first name the probe tries; digits are appended to it while the name is taken.
constexpr char16_t kProbeFormName[] = u"FormForTryDBAccess";
// Enough for any database: each try enumerates it once.
constexpr int kMaxProbeNames = 1000;

}  // namespace

namespace seams {
// The store is destroyed with the lock held, and its destructor enters the lock again. Pointers
// obtained from GetInstance are invalid afterwards.
void ResetFormsStore() {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    Instance().reset();
}
}  // namespace seams

// ---- CAbstractForm ----

CAbstractForm::CAbstractForm(HANDLE printer, DWORD kind, DWORD maxForms, std::u16string decimalText,
                             const FormTextSource* texts)
    : printer_(printer),
      decimalText_(std::move(decimalText)),
      kind_(kind),
      maxForms_(maxForms),
      texts_(texts) {}

CAbstractForm::~CAbstractForm() = default;

// Searches the offered entries with exact case and copies the first match. Without a match `entry`
// is left as it was.
bool CAbstractForm::FindByFormName(std::u16string_view name, FormEntry& entry) {
    for (const FormEntry& e : entries_)
        if (e.formName == name) {
            entry = e;
            return true;
        }
    return false;
}

bool CAbstractForm::FindByOptionName(std::string_view name, FormEntry& entry) {
    for (const FormEntry& e : entries_)
        if (e.optionName == name) {
            entry = e;
            return true;
        }
    return false;
}

// Adds to whatever the list already holds, which lets EnumForms put two stores into one list.
// GetEntries is virtual, so the derived class decides which entries `otherForms` selects.
bool CAbstractForm::AppendEntries(std::vector<FormEntry>& list, bool otherForms) {
    const std::vector<FormEntry>& entries = GetEntries(otherForms);
    list.insert(list.end(), entries.begin(), entries.end());
    return true;
}

bool CAbstractForm::HandlesKind(const FormEntry& entry) const {
    return entry.kind == kind_;
}

void CAbstractForm::SetPrinter(HANDLE printer) {
    printer_ = printer;
}

void CAbstractForm::SetDecimalText(std::u16string text) {
    decimalText_ = std::move(text);
}

// The flag is ignored here: a store without its own override has no second list.
const std::vector<FormEntry>& CAbstractForm::GetEntries(bool) const {
    return entries_;
}

void CAbstractForm::ReplaceEntries(std::vector<FormEntry> entries) {
    entries_ = std::move(entries);
}

DWORD CAbstractForm::GetMaxForms() const {
    return maxForms_;
}

const std::u16string& CAbstractForm::GetDecimalText() const {
    return decimalText_;
}

std::u16string CAbstractForm::DisplayName(std::u16string_view name, DWORD width,
                                          DWORD length) const {
    // Without a resource handler there are no templates, so the bare form name is shown. The
    // source is read through its pointer at each call, so a changed DLL list takes effect at the
    // next reload.
    if (texts_ == nullptr || texts_->handler == nullptr) return std::u16string(name);
    return FormatPaperSizeText(*texts_->handler, texts_->stringDll, name, decimalText_, width,
                               length);
}

// ---- CFormCommon ----

CFormCommon::CFormCommon(HANDLE printer, DWORD maxForms, std::u16string decimalText,
                         const FormTextSource* texts, CDeviceDescription_PlugIn* description)
    : CAbstractForm(printer, kFormCommon, maxForms, std::move(decimalText), texts),
      access_(std::make_unique<CFormDBAccess>(printer)) {
    // Leaving here keeps printerFormNames_ empty, and then no FORM_PRINTER form qualifies. A
    // single string that fails to load in the loop below is skipped without ending it.
    if (texts == nullptr || texts->handler == nullptr || description == nullptr) return;
    for (UINT i = 0; i < kPrinterFormNameCount; ++i) {
        std::u16string name;
        if (texts->handler->LoadDefaultString(description, kFirstPrinterFormNameId + i, name))
            printerFormNames_.push_back(std::move(name));
    }
}

CFormCommon::~CFormCommon() = default;

// The number is the form's position in the database as last read, so deleting an earlier form
// gives the later ones new option names.
std::string CFormCommon::MakeOptionName(DWORD number) const {
    return "QZC_" + std::to_string(number);
}

bool CFormCommon::IsPrinterFormName(std::u16string_view name) const {
    return std::find(printerFormNames_.begin(), printerFormNames_.end(), name) !=
           printerFormNames_.end();
}

// Decides whether a database form may be offered. The flags are compared as a whole value, so one
// that matches none of the three known constants, such as 4, is accepted.
bool CFormCommon::Qualifies(const FormEntry& entry) const {
    switch (entry.flags) {
        case FORM_BUILTIN:
            return false;
        case FORM_PRINTER:
            return IsPrinterFormName(entry.formName);
        case FORM_USER:
            // The empty test must come first, because front() may not be called on an empty
            // string. Names beginning with a backslash are kept out of the offered list.
            return entry.formName.empty() || entry.formName.front() != u'\\';
        default:
            return true;
    }
}

bool CFormCommon::Reload() {
    std::vector<SpoolerForm> forms;
    // The old lists are cleared after a successful read, so a failed read leaves the previous
    // entries in place.
    if (!access_->ReadAll(forms)) return false;
    entries_.clear();
    otherForms_.clear();
    DWORD number = 0;
    for (const SpoolerForm& form : forms) {
        // Counts every record, offered or not, so ids and option names do not depend on the
        // maximum. If the first user form is record 119, it becomes "QZC_119".
        ++number;
        FormEntry e;
        e.id = number;
        e.width = static_cast<DWORD>(form.size.cx);
        e.length = static_cast<DWORD>(form.size.cy);
        e.left = form.area.left;
        e.bottom = form.area.bottom;
        e.right = form.area.right;
        e.top = form.area.top;
        e.kind = kFormCommon;
        e.optionName = MakeOptionName(number);
        e.formName = form.name;
        e.flags = form.flags;
        e.displayName = DisplayName(e.formName, e.width, e.length);
        // A form that qualifies but finds the list full goes to the other forms. With a maximum of
        // 3, the fourth qualifying form lands there; with 0, all do.
        if (entries_.size() < maxForms_ && Qualifies(e))
            entries_.push_back(std::move(e));
        else
            otherForms_.push_back(std::move(e));
    }
    return true;
}

bool CFormCommon::Add(const FormEntry& entry) {
    std::u16string name;
    FORM_INFO_1W info = ToFormInfo(entry, name);
    if (!access_->Add(&info)) return false;
    // The result tells whether the spooler took the form; the outcome of the reload does not
    // change it.
    Reload();
    return true;
}

bool CFormCommon::Set(const FormEntry& entry) {
    std::u16string name;
    FORM_INFO_1W info = ToFormInfo(entry, name);
    // The entry's name is both the key and the name in the record, so a change alters size, area
    // and flags but does not rename the form.
    if (!access_->Set(entry.formName.c_str(), &info)) return false;
    Reload();
    return true;
}

bool CFormCommon::Delete(const FormEntry& entry) {
    if (!access_->Delete(entry.formName.c_str())) return false;
    Reload();
    return true;
}

bool CFormCommon::AppendEntries(std::vector<FormEntry>& list, bool otherForms) {
    return CAbstractForm::AppendEntries(list, otherForms);
}

const std::vector<FormEntry>& CFormCommon::GetEntries(bool otherForms) const {
    return otherForms ? otherForms_ : entries_;
}

// Reads the database anew instead of searching entries_, so it also finds built-in forms, forms
// that are not offered and names another process has just added. The probe depends on this. A
// failed read answers false, and `flags` is written on a match alone.
bool CFormCommon::FormNameExists(std::u16string_view name, DWORD kind, DWORD* flags) {
    if (kind != kFormCommon) return false;
    std::vector<SpoolerForm> forms;
    if (!access_->ReadAll(forms)) return false;
    for (const SpoolerForm& form : forms)
        if (EqualIgnoringAsciiCase(form.name, name)) {
            if (flags != nullptr) *flags = form.flags;
            return true;
        }
    return false;
}

// Differs from Qualifies in that a leading backslash in the name does not matter here. Printer
// forms still need a name from the description's list.
bool CFormCommon::AcceptsForm(const FormEntry& entry, int mode) {
    if (mode != kAcceptForChange) return false;
    if (entry.flags == FORM_BUILTIN) return false;
    if (entry.flags == FORM_PRINTER) return IsPrinterFormName(entry.formName);
    return true;
}

void CFormCommon::SetPrinter(HANDLE printer) {
    CAbstractForm::SetPrinter(printer);
    // The database access was constructed with the earlier handle, so it has to be given the new
    // one as well.
    access_->SetPrinter(printer);
}

// ---- CFormLocal ----

CFormLocal::CFormLocal(HANDLE printer, DWORD maxForms, std::u16string decimalText,
                       const FormTextSource* texts)
    : CAbstractForm(printer, kFormLocal, maxForms, std::move(decimalText), texts) {
    try {
        keyPath_ = GetUserRegistryPath(printer) + u"\\CustomForms";
    } catch (const std::exception&) {
        keyPath_.clear();  // no description: the store holds nothing
    }
    // registry_ exists exactly when keyPath_ is not empty. Without it Reload, Write and Delete
    // return false.
    if (!keyPath_.empty()) registry_ = std::make_unique<CCurrentUserRegAccess>(keyPath_);
}

CFormLocal::~CFormLocal() = default;

std::string CFormLocal::MakeOptionName(DWORD number) const {
    return "QZL_" + std::to_string(number);
}

// Fails without clearing when the key cannot be listed. A listed form whose sizes cannot be read
// ends the reload with false, and the entries read before it stay.
bool CFormLocal::Reload() {
    if (!registry_) return false;
    std::list<std::u16string> subKeys;
    if (!registry_->EnumSubKeys(subKeys)) return false;
    entries_.clear();
    DWORD number = 0;
    for (const std::u16string& subKey : subKeys) {
        // Once the list is full the remaining keys are neither read nor numbered, so a bad key
        // behind the limit does not make the reload fail.
        if (entries_.size() >= maxForms_) break;
        ++number;
        // A key name that is not a form name written in hexadecimal (outside
        // data) names no form; the numbers of the others stay as they are.
        const std::u16string name = HexStringToWide(subKey);
        // Encoding the decoded name again must reproduce the key name apart from case. The number
        // was already taken above, so a skipped first key leaves "QZL_2" for the next.
        if (name.empty() || !EqualIgnoringAsciiCase(WideToHexString(name), subKey)) continue;
        CCurrentUserRegAccess form(keyPath_ + u"\\" + subKey);
        DWORD length = 0;
        DWORD width = 0;
        if (!form.ReadDword(u"FormLength", length) || !form.ReadDword(u"FormWidth", width))
            return false;
        FormEntry e;
        // Local forms all share this id, so the option name is what tells them apart.
        e.id = kUserPaperId;
        e.width = width;
        e.length = length;
        // The registry holds the two sizes alone, so the imageable area is always the full sheet:
        // 100000 by 200000 gives right 100000 and bottom 200000.
        e.left = 0;
        e.bottom = static_cast<LONG>(length);
        e.right = static_cast<LONG>(width);
        e.top = 0;
        e.kind = kFormLocal;
        e.optionName = MakeOptionName(number);
        e.formName = name;
        e.flags = 0;
        e.displayName = DisplayName(e.formName, width, length);
        entries_.push_back(std::move(e));
    }
    return true;
}

// Serves both Add and Set: the key is opened if it exists and created if not. Adding a name that
// is already there therefore overwrites its sizes.
bool CFormLocal::Write(const FormEntry& entry) {
    if (!registry_) return false;
    // Both sizes in one change: a form left with one of them would end every later reading of
    // the list.
    const std::u16string path = keyPath_ + u"\\" + WideToHexString(entry.formName);
    HANDLE change = CreateTransaction(nullptr, nullptr, 0, 0, 0, 0, nullptr);
    if (change == nullptr || change == INVALID_HANDLE_VALUE) return false;
    HKEY key = nullptr;
    bool ok =
        RegCreateKeyTransactedW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr, change, nullptr) == ERROR_SUCCESS;
    for (const auto& [name, value] :
         {std::pair{u"FormLength", entry.length}, std::pair{u"FormWidth", entry.width}})
        ok = ok && RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                  sizeof value) == ERROR_SUCCESS;
    // Each step runs only if those before it succeeded. When the commit is skipped, closing the
    // transaction handle rolls back the created key and any value already set.
    ok = ok && CommitTransaction(change);
    if (key != nullptr) RegCloseKey(key);
    CloseHandle(change);
    if (!ok) return false;
    Reload();
    return true;
}

bool CFormLocal::Add(const FormEntry& entry) {
    return Write(entry);
}

bool CFormLocal::Set(const FormEntry& entry) {
    return Write(entry);
}

bool CFormLocal::Delete(const FormEntry& entry) {
    if (!registry_ || !registry_->DeleteSubKey(WideToHexString(entry.formName))) return false;
    Reload();
    return true;
}

bool CFormLocal::FormNameExists(std::u16string_view name, DWORD kind, DWORD* flags) {
    // Looks in the cached list, with exact case, so forms beyond the maximum are not found. Local
    // forms have no spooler flags and report 0.
    if (kind != kFormLocal || entries_.empty()) return false;
    for (const FormEntry& e : entries_)
        if (e.formName == name) {
            if (flags != nullptr) *flags = 0;
            return true;
        }
    return false;
}

bool CFormLocal::AcceptsForm(const FormEntry&, int) {
    return true;
}

// ---- CForm ----

CForm* CForm::GetInstance(IDeviceModelMgr* manager) {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    std::unique_ptr<CForm>& store = Instance();
    if (!store) store = std::make_unique<CForm>();
    // Runs on every call, so the caller's printer handle and settings are in force when it gets
    // the pointer. The static keeps ownership of the store.
    store->Bind(manager);
    return store.get();
}

CForm::CForm() = default;

CForm::~CForm() {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    // The stores hold a pointer to texts_, which would otherwise be destroyed before them, since
    // members go in reverse order of declaration.
    stores_.clear();
}

// Asks each store whether it handles the kind. The result is null for a kind that has no store,
// and for every kind before the first bind with a manager.
CAbstractForm* CForm::StoreFor(DWORD kind) {
    FormEntry probe;
    probe.kind = kind;
    for (auto& store : stores_)
        if (store->HandlesKind(probe)) return store.get();
    return nullptr;
}

bool CForm::AddForm(const FormEntry& entry) {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    CAbstractForm* store = StoreFor(entry.kind);
    return store != nullptr && store->Add(entry);
}

bool CForm::SetForm(const FormEntry& entry) {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    CAbstractForm* store = StoreFor(entry.kind);
    return store != nullptr && store->Set(entry);
}

bool CForm::DeleteForm(const FormEntry& entry) {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    CAbstractForm* store = StoreFor(entry.kind);
    return store != nullptr && store->Delete(entry);
}

bool CForm::ReloadAll() {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    bool all = true;
    // Reload stands on the left of && so that each store is reloaded even after an earlier one has
    // failed.
    for (auto& store : stores_) all = store->Reload() && all;
    return all;
}

bool CForm::FindFormByName(std::u16string_view name, DWORD kind, FormEntry& entry) {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    // Set before the search, so the caller's entry carries the kind even when nothing is found.
    entry.kind = kind;
    CAbstractForm* store = StoreFor(kind);
    return store != nullptr && store->FindByFormName(name, entry);
}

bool CForm::FindFormByOptionName(std::string_view option, FormEntry& entry) {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    for (auto& store : stores_)
        if (store->FindByOptionName(option, entry)) return true;
    return false;
}

// A selection of 3 lists common forms before local ones, and 0 lists nothing. The answer is true
// in each case, so an empty list is no sign of failure.
bool CForm::EnumForms(std::vector<FormEntry>& list, DWORD selection, bool otherForms) {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    bool commonDone = true;
    if ((selection & 2) != 0) {
        CAbstractForm* common = StoreFor(kFormCommon);
        commonDone = common != nullptr && common->AppendEntries(list, otherForms);
    }
    if (commonDone && (selection & 1) != 0) {
        if (CAbstractForm* local = StoreFor(kFormLocal)) local->AppendEntries(list, false);
    }
    return true;
}

bool CForm::FormNameExists(std::u16string_view name, DWORD kind, DWORD* flags) {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    for (auto& store : stores_)
        if (store->FormNameExists(name, kind, flags)) return true;
    return false;
}

bool CForm::AcceptsForm(const FormEntry& entry, int mode) {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    CAbstractForm* store = StoreFor(entry.kind);
    return store != nullptr && store->AcceptsForm(entry, mode);
}

DWORD CForm::GetDBAccessLevel() {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    // 0 means not probed yet; the levels start at 1, so a result cannot be mistaken for it. The
    // lock is held through the probe, so two threads cannot both run it.
    if (accessLevel_ == 0) accessLevel_ = Probe();
    return accessLevel_;
}

// Finds the user's rights by trying them: it adds a real form, changes its size and deletes it.
// Sizes are in thousandths of a millimetre, so the form starts as 210 by 297 mm.
DWORD CForm::Probe() {
    FormEntry entry;
    entry.width = 210000;
    entry.length = 297000;
    entry.left = 0;
    entry.bottom = 297000;
    entry.right = 210000;
    entry.top = 0;
    entry.kind = kFormCommon;
    entry.flags = FORM_USER;
    // Another process may probe at the same moment: a name it takes between the look and the
    // add is passed over as one taken before; an add refused for another reason answers.
    std::u16string name = kProbeFormName;
    for (int i = 0;; ++i) {
        if (!FormNameExists(name, kFormCommon, nullptr)) {
            entry.formName = name;
            if (AddForm(entry)) break;
            if (!FormNameExists(name, kFormCommon, nullptr)) return kFormsCannotAdd;
        }
        // Reached when the name was taken. The counter runs from 0 to 1000, so at most 1001 names
        // are tried.
        if (i >= kMaxProbeNames) return kFormsCannotAdd;
        // The digits pile up on the previous name: the base name is followed by the base with "0",
        // then "01", then "012".
        name += qz::ToUtf16(std::to_string(i));
    }
    entry.width = 212000;
    entry.length = 299000;
    const bool changed = SetForm(entry);
    // The probe form is removed whatever the change did.
    DeleteForm(entry);
    return changed ? kFormsAddAndChange : kFormsAddOnly;
}

DWORD CForm::CountLocalForms() {
    std::vector<FormEntry> list;
    EnumForms(list, 1, false);
    return static_cast<DWORD>(list.size());
}

DWORD CForm::CountCommonForms() {
    std::vector<FormEntry> list;
    EnumForms(list, 2, false);
    return static_cast<DWORD>(list.size());
}

DWORD CForm::GetMaxLocalForms(IDataMgr* dataMgr) {
    std::string text;
    // Asks the given data manager, not the limit the stores were built with. A null manager or a
    // missing attribute gives 0.
    if (dataMgr == nullptr || dataMgr->GetGlobalAttributeString("*MaxLocalForm:", text) != S_OK)
        return 0;
    return GlobalCount(text);
}

DWORD CForm::GetMaxCommonForms(IDataMgr* dataMgr) {
    std::string text;
    if (dataMgr == nullptr || dataMgr->GetGlobalAttributeString("*MaxCommonForm:", text) != S_OK)
        return 0;
    return GlobalCount(text);
}

void CForm::Bind(IDeviceModelMgr* manager) {
    std::lock_guard<std::recursive_mutex> guard(FormsLock());
    if (manager == nullptr) return;
    std::u16string decimal;
    if (manager->GetOptionW("DecimalComma", decimal) != S_OK) decimal.clear();
    std::u16string stringDll;
    if (manager->GetOptionW("String", stringDll) != S_OK) stringDll.clear();
    // Set on every bind with a manager, before the early return below. The stores see it through
    // their pointer to texts_.
    texts_.stringDll = stringDll;
    const HANDLE printer = manager->GetPrinterHandle();
    // On later binds the maxima, resource handler and cached entries stay as they were. Display
    // names already built keep the old decimal text until the next reload.
    if (!stores_.empty()) {
        for (auto& store : stores_) {
            store->SetPrinter(printer);
            store->SetDecimalText(decimal);
        }
        return;
    }
    CDeviceDescription_PlugIn* description = manager->GetPlugInDescription();
    if (description != nullptr) {
        resources_ = std::make_unique<CResourceHandler>(description->GetDirectory());
        // Must be set before the stores are built, because the constructor of CFormCommon loads
        // the printer form names through it.
        texts_.handler = resources_.get();
    }
    std::string text;
    const DWORD maxCommon =
        manager->GetGlobalAttributeString("*MaxCommonForm:", text) == S_OK ? GlobalCount(text) : 0;
    stores_.push_back(
        std::make_unique<CFormCommon>(printer, maxCommon, decimal, &texts_, description));
    text.clear();
    const DWORD maxLocal =
        manager->GetGlobalAttributeString("*MaxLocalForm:", text) == S_OK ? GlobalCount(text) : 0;
    stores_.push_back(std::make_unique<CFormLocal>(printer, maxLocal, decimal, &texts_));
    // The result is not used: a user who has no local forms key yet makes the local reload fail,
    // which is an ordinary state.
    ReloadAll();
}

}  // namespace Qzpf
