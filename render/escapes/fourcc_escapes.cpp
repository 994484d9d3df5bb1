/*
 * Answers the escapes whose numbers are four-character codes and carries a print job's settings
 * packet into the job object. Dispatch finds the COemPDEV behind the surface and hands the input
 * to one handler per code. A packet takes one of two routes: on an ordinary PDEV it is applied to
 * the current job at once, while on a data-carrier PDEV it is written to a file that a preceding
 * escape must have named. LoadJobInformationFile later finds such a file by job ID, runs it
 * through the same ApplyJobInfoRecords and deletes it. The handlers share the PDEV's state, its
 * open file with path, and the job's record.
 */
#include "render/escapes/fourcc_escapes.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/devmode/job_info_file.h"
#include "framework/jobheader/render_escape_codes.h"
#include "framework/jobheader/render_send_data.h"
#include "framework/util/qz_file.h"
#include "framework/util/spooler_info.h"
#include "platform/kernel/fileapi.h"
#include "render/escapes/escape_fields.h"
#include "render/job/page_store.h"
#include "render/settings/oem_pdev.h"
#include "render/settings/settings_bridge.h"

namespace {

constexpr ULONG kQueryEscSupport = 8;
constexpr ULONG kStatusEscape = 0x5029;
// The closing 0 is the terminator IsInList looks for, so new codes go before it, and each needs a
// case in Dispatch.
constexpr DWORD kSupported[] = {
    static_cast<DWORD>(Qzpf::kEscapeQZPV), static_cast<DWORD>(Qzpf::kEscapeQZDj),
    static_cast<DWORD>(Qzpf::kEscapeQZDm), static_cast<DWORD>(Qzpf::kEscapeQZDl),
    static_cast<DWORD>(Qzpf::kEscapeQZDn), 0};

using escfield::U16;
using escfield::U32;
void Write32(void* at, DWORD v) {
    escfield::Put(at, v);
}

// The part of the core inside the driver-extra area that QZDm 3 (Unidrv
// core: the 16-bit size at byte 8) or 4 (PostScript core: at byte 114)
// copies with the public DEVMODE.
DWORD CorePart(const DEVMODEW& dm, DWORD subCode) {
    const BYTE* extra = reinterpret_cast<const BYTE*>(&dm) + dm.dmSize;
    // Too small an extra area gives 0 instead of an error, so the answer then holds the public
    // DEVMODE without a core part.
    if (subCode == Qzpf::kQzdmUnidrvDevmode) return dm.dmDriverExtra >= 11 ? U16(extra + 8) : 0;
    return dm.dmDriverExtra >= 117 ? U16(extra + 114) : 0;
}

// QZDm 3 and 4: the public DEVMODE with the core's part, then the private
// block. Every size the DEVMODE names is held against the bytes it has:
// -1 when one runs past them.
LONG AnswerDevmode(PDEVOBJ pdevobj, COemPDEV* pdev, DWORD subCode, ULONG outSize, void* out) {
    const DEVMODEW* dm = pdevobj->pPublicDM;
    if (!dm || dm->dmSize < Qzpf::kPublicDevmodeSize) return -1;
    const DWORD core = CorePart(*dm, subCode);
    if (core > dm->dmDriverExtra) return -1;
    const BYTE* privateBlock = nullptr;
    size_t available = 0;
    // The PDEV's own copy wins; the block inside the caller's DEVMODE is used only when that copy
    // is empty.
    const std::vector<BYTE>& copy = pdev->GetPrivateDevmode();
    if (!copy.empty()) {
        privateBlock = copy.data();
        available = copy.size();
    } else if (pdevobj->pOEMDM) {
        // The core's private block lies inside the public DEVMODE's extent.
        const BYTE* begin = reinterpret_cast<const BYTE*>(dm);
        const BYTE* end = begin + dm->dmSize + dm->dmDriverExtra;
        privateBlock = static_cast<const BYTE*>(pdevobj->pOEMDM);
        // A pointer equal to the end passes here but leaves 0 bytes available, which the 4-byte
        // check below refuses.
        if (privateBlock < begin + dm->dmSize || privateBlock > end) return -1;
        available = static_cast<size_t>(end - privateBlock);
    }
    DWORD privateLength = 0;
    if (privateBlock) {
        if (available < 4) return -1;
        // The block's first word is its length counted from the block's start, so the word itself
        // is part of what is copied.
        privateLength = U32(privateBlock);
        if (privateLength > available) return -1;
    }
    const DWORD publicPart = dm->dmSize + core;
    const DWORD total = publicPart + privateLength;
    // The total is returned even when nothing is copied, so a caller can ask for the size first.
    // With dmSize 220, a core part of 100 and a private block of 500, the answer is 820; an
    // 819-byte buffer stays untouched.
    if (out && outSize >= total) {
        std::memcpy(out, dm, publicPart);
        if (privateLength)
            std::memcpy(static_cast<BYTE*>(out) + publicPart, privateBlock, privateLength);
    }
    return static_cast<LONG>(total);
}

// The name CJobInfoFileName gives a job's file: the key's bytes as
// upper-case hexadecimal digits, then ".fif".
bool IsJobInfoFileName(std::u16string_view name) {
    constexpr size_t kDigits = 2 * Qzpf::kJobInfoKeySize;
    // The length is tested first because substr throws when its start lies past the end. Exact
    // length, upper-case digits and a fixed extension leave no room for a path separator, so the
    // name cannot lead out of the folder.
    if (name.size() != kDigits + 4 || name.substr(kDigits) != u".fif") return false;
    return std::all_of(name.begin(), name.begin() + kDigits, [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
    });
}

// Closes the file before deleting it, since an open handle can block deletion on Windows. Both
// members are cleared, so a second call does nothing.
void CloseJobInfoFile(COemPDEV* pdev, bool remove) {
    if (pdev->jobInfoFile) pdev->jobInfoFile->Close();
    pdev->jobInfoFile.reset();
    if (remove && !pdev->jobInfoFilePath.empty()) DeleteFileW(pdev->jobInfoFilePath.c_str());
    pdev->jobInfoFilePath.clear();
}

}  // namespace

// ---- the job's side of the packet ----

LONG COemJob::ApplyJobInfoRecords(Qzpf::IDeviceModelMgr* manager, DWORD size, const BYTE* packet,
                                  SURFOBJ* surface) {
    // The upper limit exists because success is reported as the size in a LONG; a larger size
    // would come out negative.
    if (!packet || size < Qzpf::kPacketLeastSize || size > static_cast<DWORD>(LONG_MAX)) return -1;
    Qzpf::CRenderPacketReader reader(std::span<const BYTE>(packet, size));
    if (!reader.HeaderValid()) return -1;
    // Success is the packet size. A bad item turns the result into -1 but the loop goes on, so
    // later items still take effect; only a broken packet structure stops it, and items already
    // applied stay applied.
    LONG result = static_cast<LONG>(size);
    Qzpf::RenderPacketItem item;
    for (;;) {
        const int next = reader.Next(item);
        if (next == 0) break;
        if (next < 0) return -1;
        const std::span<const BYTE> d = item.data;
        const DWORD n = static_cast<DWORD>(d.size());
        switch (item.id) {
            case Qzpf::kItemJobInfo:
                if (record.info.Deserialize(d))
                    record.receivedFromConfig = true;
                else
                    result = -1;
                break;
            case Qzpf::kItemExternalPrinterData:
                ApplySettingsBlob(manager, n, d.data());
                break;
            case Qzpf::kItemFaxCoverSheet:
                record.info.AuxiliaryBuffers()[0].assign(d.begin(), d.end());
                break;
            case Qzpf::kItemHeaderFooter:
                ForwardEscape(surface, n, d.data());
                break;
            case Qzpf::kItemMarkingData:
                record.marking[0].assign(d.begin(), d.end());
                break;
            case Qzpf::kItemMarkingRenderData:
                record.marking[1].assign(d.begin(), d.end());
                break;
            case Qzpf::kItemMarkingResult:
                if (n < 8) {
                    result = -1;
                    // This leaves only the switch; the loop continues with the next item.
                    break;
                }
                record.markingValues[0] = static_cast<int32_t>(U32(d.data()));
                record.markingValues[1] = static_cast<int32_t>(U32(d.data() + 4));
                break;
            case Qzpf::kItemRenderBlock:
                // Only stored here. OnJobData forwards it once the whole packet has been read, so
                // it follows the other items whatever its place in the packet.
                statusBlock.assign(d.begin(), d.end());
                statusEscape = kStatusEscape;
                break;
            case Qzpf::kItemRenderData:
                if (surface)
                    ForwardRenderEscape(surface, Qzpf::kEscapeSetRenderData, n,
                                        const_cast<BYTE*>(d.data()), 0, nullptr);
                break;
            default:  // 4097, 8194 and unknown items are passed over
                break;
        }
    }
    return result;
}

// ---- the escape handler ----

bool COemEscapeHandler::IsInList(DWORD value, const DWORD* list) const {
    // The loop stops at 0 before comparing, so a value of 0 is never found.
    for (; list && *list; ++list)
        if (*list == value) return true;
    return false;
}

LONG COemEscapeHandler::QuerySupport(ULONG inSize, const void* in) {
    // A four-character code needs all 4 bytes, so a query with a 16-bit number gets 0 here.
    if (!in || inSize < 4) return 0;
    return IsInList(U32(in), kSupported) ? 1 : 0;
}

LONG COemEscapeHandler::Dispatch(SURFOBJ* surface, ULONG escape, ULONG inSize, const void* in,
                                 ULONG outSize, void* out) {
    // 0 means not handled here; the fuzz target passes the escape on to HandleDrvEscape on that
    // answer.
    if (!surface || !surface->dhpdev) return 0;
    PDEVOBJ pdevobj = static_cast<PDEVOBJ>(surface->dhpdev);
    COemPDEV* pdev = GetPdevObject(pdevobj);
    if (!pdev) return 0;
    switch (escape) {
        case kQueryEscSupport:
            return QuerySupport(inSize, in);
        case static_cast<ULONG>(Qzpf::kEscapeQZPV):
            return OnSetSettings(pdev, inSize, in);
        case static_cast<ULONG>(Qzpf::kEscapeQZDj):
            return OnJobData(pdev, surface, inSize, in, outSize, out);
        case static_cast<ULONG>(Qzpf::kEscapeQZDm):
            return OnQuery(pdevobj, pdev, inSize, in, outSize, out);
        case static_cast<ULONG>(Qzpf::kEscapeQZDl):
            return OnAnnounce(pdev, inSize, in);
        case static_cast<ULONG>(Qzpf::kEscapeQZDn):
            return OnOpenJobInfoFile(pdev, inSize, in);
        default:
            return OnUnsupported();
    }
}

LONG COemEscapeHandler::OnAnnounce(COemPDEV* pdev, ULONG inSize, const void* in) {
    // Eight bytes are required, though only the first word is examined and must be 1.
    if (inSize < 8 || !in || U32(in) != 1) return -1;
    pdev->state = kPdevStateAnnounced;
    return 1;
}

LONG COemEscapeHandler::OnQuery(PDEVOBJ pdevobj, COemPDEV* pdev, ULONG inSize, const void* in,
                                ULONG outSize, void* out) {
    // The size must be exactly 8, although only the sub-code in the first four bytes is read.
    if (inSize != 8 || !in) return -1;
    switch (const DWORD subCode = U32(in)) {
        case Qzpf::kQzdmAnnounced:
            if (outSize != 8 || !out) return -1;
            // Only the first four of the 8 output bytes are written; the caller's other four keep
            // their content.
            Write32(out, pdev->state == kPdevStateAnnounced ? Qzpf::kRenderAnnounced : 0);
            return 8;
        case Qzpf::kQzdmUnidrvDevmode:
        case Qzpf::kQzdmPostScriptDevmode:
            return AnswerDevmode(pdevobj, pdev, subCode, outSize, out);
        case Qzpf::kQzdmSettings: {
            COemJob* job = pdev->GetJob();
            if (!job) return -1;
            const std::vector<BYTE>& block = job->settingsBuffer;
            // A short or absent buffer is no error: the size comes back either way, and 0 means
            // the job holds no settings.
            if (out && outSize >= block.size() && !block.empty())
                std::memcpy(out, block.data(), block.size());
            return static_cast<LONG>(block.size());
        }
        case Qzpf::kQzdmJobStarted:
            if (outSize != 8 || !out) return -1;
            // Both started states count, whether or not the job was announced beforehand.
            Write32(out, pdev->state == kPdevStateStartedAnnounced ||
                                 pdev->state == kPdevStateStartedAlone
                             ? 1
                             : 0);
            return 8;
        default:
            return -1;
    }
}

LONG COemEscapeHandler::OnOpenJobInfoFile(COemPDEV* pdev, ULONG inSize, const void* in) {
    // Only a data carrier keeps packets in files; other PDEVs answer 1 without looking at the
    // name.
    if (!pdev->dataCarrier) return 1;
    // Whatever happens below, a file opened for an earlier name is done with.
    CloseJobInfoFile(pdev, false);
    if (inSize == 0 || !in) return 0;
    // The name ends at its terminator or at the end of the input.
    const size_t units = inSize / 2;
    // The copy gives aligned, bounded characters whatever the input looks like. An odd last byte
    // is dropped: 7 bytes make 3 characters.
    std::u16string name(units, u'\0');
    std::memcpy(name.data(), in, units * 2);
    name.resize(std::find(name.begin(), name.end(), u'\0') - name.begin());
    // Only a job-information file's own name: any other name could replace or
    // fill a file that belongs to someone else in the temporary folder.
    if (!IsJobInfoFileName(name)) return 0;
    std::u16string folder;
    if (!Qzpf::GetJobInfoFolder(folder)) return 0;
    auto file = std::make_unique<Qzpf::CQzFile>();
    const std::u16string path = folder + name;
    // Made anew: an existing file (another job's, or one planted there) is
    // neither used nor replaced, and the packet is not delivered.
    if (!file->Open(path.c_str(), Qzpf::CQzFile::kModeCreateNew)) return 0;
    // The members are set only after the open succeeded, so a non-null jobInfoFile tells OnJobData
    // that a file is ready for writing.
    pdev->jobInfoFile = std::move(file);
    pdev->jobInfoFilePath = path;
    return 1;
}

LONG COemEscapeHandler::OnJobData(COemPDEV* pdev, SURFOBJ* surface, ULONG inSize, const void* in,
                                  ULONG outSize, void* out) {
    if (pdev->dataCarrier) {
        // The packet is for the job the carrier serves, never the carrier's
        // own: with no file open for it, it is not delivered.
        if (!pdev->jobInfoFile) return 0;
        const DWORD written = in ? pdev->jobInfoFile->Write(in, inSize) : 0;
        // The test of the pointer matters when the size is 0: a null input would then match the 0
        // bytes written and pass as success.
        if (written != inSize || !in) {
            // A cut packet is no use to the process that prints the job.
            CloseJobInfoFile(pdev, true);
            return -1;
        }
        // The file is closed but stays on disk for ReadAndApply. Each packet therefore needs its
        // own file-name escape first.
        CloseJobInfoFile(pdev, false);
        return 1;
    }
    if (COemJob* job = pdev->GetJob()) {
        // Any result other than the full size means a refused packet or a failed item, and the
        // status block is then not forwarded.
        if (job->ApplyJobInfoRecords(pdev->GetDeviceModelMgr(), inSize,
                                     static_cast<const BYTE*>(in),
                                     surface) != static_cast<LONG>(inSize))
            return -1;
        if (!job->statusBlock.empty()) {
            // The answer to the stored status block goes into the caller's output buffer; only -1
            // counts as failure.
            const ULONG r = ForwardRenderEscape(surface, job->statusEscape,
                                                static_cast<ULONG>(job->statusBlock.size()),
                                                job->statusBlock.data(), outSize, out);
            if (static_cast<LONG>(r) == -1) return -1;
        }
    }
    return 1;
}

LONG COemEscapeHandler::OnSetSettings(COemPDEV* pdev, ULONG inSize, const void* in) {
    // The answer is 1 on every path, even for a wrong signature or a failed Deserialize, so it
    // tells the sender nothing about the outcome. The signature is cut off first: 104 input bytes
    // leave 100 to parse.
    if (!in || inSize < 4 || U32(in) != Qzpf::kQzpsSignature) return 1;
    if (COemJob* job = pdev->GetJob())
        job->record.info.Deserialize(
            std::span<const BYTE>(static_cast<const BYTE*>(in) + 4, inSize - 4));
    return 1;
}

// ---- the job-information file ----

bool COemJobInfoFile::GetPath(HANDLE printer, DWORD jobId, std::u16string& path) {
    CJobInfo job(printer, jobId, 1);
    // The job's level 1 information must be fetched first, because the file path is derived from
    // it.
    if (!job.Refresh() || !job.GetInfo1()) return false;
    return Qzpf::GetJobInfoFilePath(*job.GetInfo1(), path);
}

LONG COemJobInfoFile::ReadAndApply(Qzpf::IDeviceModelMgr* manager, COemJob* job,
                                   const std::u16string& path, SURFOBJ* surface) {
    // No file is a normal case and gives 0, distinct from the -1 of a file that could not be used.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    Qzpf::CQzFile file;
    if (!file.Open(path.c_str(), Qzpf::CQzFile::kModeRead)) return -1;
    const uint64_t size = file.GetSize();
    // Tested before the buffer is allocated, so the file's size cannot dictate the memory taken.
    // An oversized file is deleted unread.
    if (size > kMaxJobInfoFileSize) {
        file.Close();
        DeleteFileW(path.c_str());
        return -1;
    }
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    const DWORD read = size ? file.Read(bytes.data(), static_cast<DWORD>(size)) : 0;
    file.Close();
    // A file read short is kept: it is not ours to lose.
    if (read != size) return -1;
    // The result is not looked at: once read in full, the file is deleted even if its packet was
    // refused or there is no job, so it is consumed once.
    if (job) job->ApplyJobInfoRecords(manager, read, bytes.data(), surface);
    DeleteFileW(path.c_str());
    return static_cast<LONG>(read);
}

bool COemJobInfoFile::LoadForJob(PDEVOBJ pdevobj, DWORD jobId, SURFOBJ* surface) {
    COemPDEV* pdev = GetPdevObject(pdevobj);
    if (!pdev) return false;
    std::u16string path;
    if (!GetPath(pdev->printer ? pdev->printer : pdevobj->hPrinter, jobId, path)) return false;
    // A missing file counts as success here, since ReadAndApply returns 0 for it.
    return ReadAndApply(pdev->GetDeviceModelMgr(), pdev->GetJob(), path, surface) >= 0;
}

void LoadJobInformationFile(COemPDEV* pdev, DWORD jobId) {
    if (!pdev) return;
    // The file's items reach the DrvEscape body through a surface of this PDEV.
    DEVOBJ devobj{};
    // This device object and the surface live on the stack, so they are valid only during the call
    // below. Its result is dropped, and the caller is not told of a missing or unusable file.
    devobj.pdevOEM = pdev;
    devobj.hPrinter = pdev->printer;
    SURFOBJ surface{};
    surface.dhpdev = reinterpret_cast<DHPDEV>(&devobj);
    COemJobInfoFile file;
    file.LoadForJob(&devobj, jobId, &surface);
}
