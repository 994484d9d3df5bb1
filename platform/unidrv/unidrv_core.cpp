/*
 * Plays the core's side of a printer driver for one rendering plug-in: it finds the driver's
 * files, loads the plug-in, builds its DEVMODE and sends it a document through the drawing hooks
 * it exports. The calls build on each other: Open, LoadPlugin, EnableDriver and EnablePDEV, then
 * StartDoc, StartPage, Draw, SendPage and EndDoc, which PrintDocument runs for a whole document.
 * The plug-in can spool bytes through the CoreObject published to it in LoadPlugin. Meanwhile
 * pclxl_ is told of pages and escapes, and EndDoc has it rewrite the spooled data before the job
 * closes. ReleasePlugin comes after the devices are disabled.
 */
#include "platform/unidrv/unidrv_core.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/lasterror.h"
#include "platform/base/text.h"
#include "platform/com/core_helper_base.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/ddi_paths.h"
#include "platform/gdi/ddi_text.h"
#include "platform/kernel/profile.h"
#include "platform/spooler/winspool.h"
#include "platform/unidrv/in_place_rewrite.h"
#include "platform/unidrv/unidrv_helper.h"

namespace qz::unidrv {

namespace {

// Folds only the ASCII letters A to Z, so other characters stay as they are and the length never
// changes.
std::u16string Lower(std::u16string_view text) {
    std::u16string out(text);
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

// Asks the spooler twice, first for the size and then for the data. The names come as one block of
// zero-terminated strings closed by an empty one, as in "a.gpd", "b.ini", "". They are copied out
// because the block dies with the buffer. A failed query gives an empty list, which Open then
// reports as a missing GPD file.
std::vector<std::u16string> DependentFiles(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    std::vector<std::u16string> files;
    for (const WCHAR* p = info->pDependentFiles; p && *p;) {
        std::u16string_view name = WView(p);
        files.emplace_back(name);
        p += name.size() + 1;
    }
    return files;
}

// Compares the lowered end of each name, so the extension must be given in lower case with its
// dot: "UNI.GPD" matches ".gpd" and is returned in its own spelling. A name that is nothing but
// the extension does not match, and no match gives an empty string.
std::u16string FirstWithExtension(const std::vector<std::u16string>& files,
                                  std::u16string_view extension) {
    for (const auto& f : files) {
        const std::u16string lower = Lower(f);
        if (lower.size() > extension.size() &&
            lower.compare(lower.size() - extension.size(), extension.size(), extension) == 0)
            return f;
    }
    return {};
}

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// A closed rectangle path in device pixels.
PATHOBJ* RectanglePath(const RECTL& r) {
    PATHOBJ* path = EngCreatePath();
    // Path points are 28.4 fixed point, sixteenths of a pixel, hence the factor 16: pixel 100
    // becomes 1600. Three corners are enough because the move sets the fourth and closing the
    // figure draws the last side. The caller owns the path and frees it with EngDeletePath.
    POINTFIX corners[3] = {
        {r.right * 16, r.top * 16}, {r.right * 16, r.bottom * 16}, {r.left * 16, r.bottom * 16}};
    PATHOBJ_bMoveTo(path, POINTFIX{r.left * 16, r.top * 16});
    PATHOBJ_bPolyLineTo(path, corners, 3);
    PATHOBJ_bCloseFigure(path);
    return path;
}

// An engine bitmap holding a document bitmap's rows; null when the bitmap
// has no rows or the engine refuses its size or format.
struct EngineBitmap {
    HSURF handle = nullptr;
    SURFOBJ* surface = nullptr;
    explicit EngineBitmap(const DocumentBitmap& b) {
        const ULONG bits = BitsPerPixelOfFormat(b.format);
        if (b.rows.empty() || bits == 0 || b.size.cx <= 0 || b.size.cy <= 0) return;
        // Rows are padded to 32 bits. At 24 bits a pixel, 10 pixels take 240 bits, and (240 + 31)
        // / 32 * 4 gives 32 bytes for 30 bytes of colour. The rows given must already have this
        // padding, since they are copied a whole stride at a time.
        const size_t stride = (static_cast<size_t>(b.size.cx) * bits + 31) / 32 * 4;
        // Fewer bytes than the size calls for would make the copy below read past the end of the
        // rows; surplus bytes are ignored.
        if (b.rows.size() < stride * static_cast<size_t>(b.size.cy)) return;
        handle = EngCreateBitmap(b.size, static_cast<LONG>(stride), b.format,
                                 b.bottomUp ? 0 : BMF_TOPDOWN, nullptr);
        surface = handle ? EngLockSurface(handle) : nullptr;
        if (!surface) return;
        // Each row is placed by the surface's own lDelta, counted from pvScan0, because the engine
        // decides how its rows lie in memory and lDelta is negative for a bottom-up bitmap.
        for (LONG y = 0; y < b.size.cy; ++y)
            std::memcpy(static_cast<BYTE*>(surface->pvScan0) + y * surface->lDelta,
                        b.rows.data() + static_cast<size_t>(y) * stride, stride);
    }
    // The surface is unlocked before its handle is deleted. Either may be null when the
    // constructor stopped early, so each is tested by itself.
    ~EngineBitmap() {
        if (surface) EngUnlockSurface(surface);
        if (handle) EngDeleteSurface(handle);
    }
    EngineBitmap(const EngineBitmap&) = delete;
    EngineBitmap& operator=(const EngineBitmap&) = delete;
};

// The colour translation of a bitmap's pixels to the device's colours: its
// palette for the indexed formats, 5-6-5 fields for 16 bits, the pixels'
// own blue-green-red bytes otherwise.
struct Translation {
    // A copy of the palette that xlate.pulXlate points into for the indexed formats, so the object
    // has to stay in place for as long as the plug-in uses xlate.
    std::vector<ULONG> table;
    XLATEOBJ xlate{};
    explicit Translation(const DocumentBitmap& b) : table(b.palette) {
        xlate.iDstType = PAL_BGR;
        if (b.format == BMF_16BPP) {
            xlate.iSrcType = PAL_BITFIELDS;
            xlate.flRed = 0xF800;
            xlate.flGreen = 0x07E0;
            xlate.flBlue = 0x001F;
        } else if (b.format >= BMF_1BPP && b.format <= BMF_8BPP) {
            xlate.flXlate = XO_TABLE;
            xlate.iSrcType = PAL_INDEXED;
            xlate.cEntries = static_cast<ULONG>(table.size());
            xlate.pulXlate = table.data();
        } else {
            xlate.iSrcType = PAL_BGR;
        }
    }
};

// The 8 x 8 one-bit bitmap of a hatch style: 1 where the hatch's lines are,
// 0 elsewhere; its translation's entry 0 is the background (white), entry 1
// the brush colour.
DocumentBitmap HatchBitmap(LONG style) {
    DocumentBitmap b;
    b.format = BMF_1BPP;
    b.size = SIZEL{8, 8};
    // One bit a pixel makes a row of 8 pixels a single byte, padded to 4, so 8 rows take 32 bytes
    // and row y starts at byte y * 4.
    b.rows.assign(32, 0);
    for (int y = 0; y < 8; ++y) {
        BYTE row = 0;
        for (int x = 0; x < 8; ++x) {
            const bool horizontal = y == 4, vertical = x == 4, forward = x == y,
                       backward = x == 7 - y;
            const bool line = style == 0   ? horizontal
                              : style == 1 ? vertical
                              : style == 2 ? forward
                              : style == 3 ? backward
                              : style == 4 ? horizontal || vertical
                                           : forward || backward;
            // The leftmost pixel is the highest bit. For style 5, row 0 sets x = 0 and x = 7,
            // giving 0x81, and row 3 sets x = 3 and x = 4, giving 0x18. For style 0 only row 4 is
            // filled, as 0xFF.
            if (line) row = static_cast<BYTE>(row | (0x80 >> x));
        }
        b.rows[static_cast<size_t>(y) * 4] = row;
    }
    return b;
}

// A document call's brush; a hatch or pattern brush is realized through the
// plug-in's DrvRealizeBrush when the plug-in first asks for its realized
// form, and its realization is freed with the brush.
class DocumentBrush {
  public:
    DocumentBrush(const DocumentOp& op, PFN realize, SURFOBJ* target)
        : op_(op), realize_(reinterpret_cast<PFN_DrvRealizeBrush>(realize)), target_(target) {
        // 0xFFFFFFFF marks a brush that is not a solid colour, which tells the plug-in to ask for
        // a realization; a hatch of 0 or more, or a pattern with rows, makes it so. The brush
        // address is also given out as the realize context, so the object can be neither copied
        // nor moved.
        brush_.iSolidColor = op.hatch >= 0 || !op.pattern.rows.empty() ? 0xFFFFFFFF : op.colour;
        brush_.pfnRealize = &DocumentBrush::Realize;
        brush_.realizeContext = this;
    }
    ~DocumentBrush() { ReleaseBrushRealization(&brush_); }
    DocumentBrush(const DocumentBrush&) = delete;
    DocumentBrush& operator=(const DocumentBrush&) = delete;
    BRUSHOBJ* Get() { return &brush_; }

  private:
    // Runs when the plug-in first asks for the brush's realized form. It builds the pattern as an
    // engine bitmap with its colour translation and passes both to DrvRealizeBrush. They are
    // locals that end with this call, so the realization cannot lean on them later. FALSE means
    // the plug-in has no such hook or the pattern could not be made into a surface.
    static BOOL Realize(BRUSHOBJ* brush, void* context) {
        auto* self = static_cast<DocumentBrush*>(context);
        if (!self->realize_) return FALSE;
        const bool hatched = self->op_.hatch >= 0;
        DocumentBitmap bitmap = hatched ? HatchBitmap(self->op_.hatch) : self->op_.pattern;
        // Entry 0 is the white background and entry 1 the brush colour, in the order of the bits
        // HatchBitmap sets.
        if (hatched) bitmap.palette = {0xFFFFFF, self->op_.colour};
        EngineBitmap pattern(bitmap);
        Translation translation(bitmap);
        if (!pattern.surface) return FALSE;
        // Hatch styles pass their own number, 0 to 5; 6 lies past them and so marks a pattern
        // brush.
        const ULONG index = hatched ? static_cast<ULONG>(self->op_.hatch) : 6;
        return self->realize_(brush, self->target_, pattern.surface, nullptr, &translation.xlate,
                              index);
    }

    // Held by reference, so the operation must outlive the brush. Draw declares its substitute
    // operation before the brush for this reason.
    const DocumentOp& op_;
    PFN_DrvRealizeBrush realize_;
    SURFOBJ* target_;
    BRUSHOBJ brush_{};
};

}  // namespace

// What the core hands the plug-in at PublishDriverInterface: its helper
// interfaces behind one IUnknown.
class CoreObject : public IPrintOemDriverUni {
  public:
    explicit CoreObject(IPrintCoreHelperUni* helper) : helper_(helper) {
        if (helper_) helper_->AddRef();
    }
    virtual ~CoreObject() {
        if (helper_) helper_->Release();
    }
    // The helper's interfaces are answered by the helper itself, so a pointer got that way is
    // counted on the helper and not on this object. Without a helper those identifiers end in
    // E_NOINTERFACE.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPrintOemDriverUni)) {
            *object = static_cast<IPrintOemDriverUni*>(this);
            AddRef();
            return S_OK;
        }
        if (helper_ &&
            (IsEqualIID(iid, IID_IPrintCoreHelper) || IsEqualIID(iid, IID_IPrintCoreHelperUni)))
            return helper_->QueryInterface(iid, object);
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT DrvGetDriverSetting(LPVOID, PCSTR, LPVOID, DWORD, PDWORD, PDWORD) override {
        return E_NOTIMPL;
    }
    // Writes to the printer handle in the plug-in's DEVOBJ, which EnablePDEV chose. Zero bytes
    // succeed without a spooler call, even with a null buffer. The written count is cleared first,
    // so it reads 0 after any failure.
    HRESULT DrvWriteSpoolBuf(PDEVOBJ pdevobj, LPVOID buffer, DWORD size, DWORD* written) override {
        if (written) *written = 0;
        if (!pdevobj || (!buffer && size)) return E_INVALIDARG;
        DWORD took = 0;
        if (size && !WritePrinter(pdevobj->hPrinter, buffer, size, &took)) return E_FAIL;
        spooled_ += took;
        if (written) *written = took;
        return S_OK;
    }
    size_t Spooled() const { return spooled_; }

  private:
    // Starts at 1 for the creator: LoadPlugin keeps that reference in core_ and ReleasePlugin
    // gives it up. A plug-in that holds its own reference keeps the object alive beyond that.
    std::atomic<ULONG> refs_{1};
    IPrintCoreHelperUni* helper_;
    size_t spooled_ = 0;
};

UnidrvCore::UnidrvCore() = default;

// The plug-in goes first, while the helper and the printer handle it was given still exist.
UnidrvCore::~UnidrvCore() {
    ReleasePlugin();
    if (helper_) helper_->Release();
    if (printer_) ClosePrinter(printer_);
}

// Opens the printer and picks two files from the driver's dependent files: the GPD, from which the
// helper is made, and the INI, which names the plug-in module. A missing INI and a missing key
// both leave the module name empty and end in the same error. A later failure keeps the printer
// handle and helper already obtained, which the destructor frees.
HRESULT UnidrvCore::Open(std::u16string_view printerName, std::string* error) {
    printerName_ = std::u16string(printerName);
    if (!OpenPrinterW(printerName_.data(), &printer_, nullptr)) {
        // Keeps the destructor from closing a handle that was never opened.
        printer_ = nullptr;
        SetError(error, "printer not found: " + ToUtf8(printerName));
        return HRESULT_FROM_WIN32(GetLastError());
    }
    const std::vector<std::u16string> files = DependentFiles(printer_);
    const std::u16string gpd = FirstWithExtension(files, u".gpd");
    if (gpd.empty()) {
        SetError(error, "the driver has no GPD file");
        return E_FAIL;
    }
    std::string why;
    const HRESULT hr = CreateUnidrvCoreHelperFromFile(gpd, &helper_, &why);
    if (hr != S_OK) {
        SetError(error, ToUtf8(gpd) + ": " + why);
        return hr;
    }
    const std::u16string ini = FirstWithExtension(files, u".ini");
    WCHAR module[261] = {};
    if (!ini.empty())
        GetPrivateProfileStringW(u"OEMFiles", u"OEMDriverFile1", u"", module, 261, ini.c_str());
    pluginModule_ = WView(module);
    if (pluginModule_.empty()) {
        SetError(error, "the driver names no rendering plug-in ([OEMFiles] OEMDriverFile1)");
        return E_FAIL;
    }
    return S_OK;
}

// Loads the module Open found, creates its rendering object and publishes the CoreObject to it. It
// needs a successful Open first, for the module name and the helper. After a failure, whatever was
// loaded stays until ReleasePlugin.
HRESULT UnidrvCore::LoadPlugin(std::string* error) {
    HRESULT hr = server_.Load(pluginModule_);
    if (hr != S_OK) {
        SetError(error, "cannot load " + ToUtf8(pluginModule_));
        return hr;
    }
    void* object = nullptr;
    hr = server_.CreateInstance(CLSID_OEMRENDER, IID_IPrintOemUni3, &object);
    if (hr != S_OK || !object) {
        SetError(error, ToUtf8(pluginModule_) + " has no rendering plug-in object");
        return hr != S_OK ? hr : E_FAIL;
    }
    plugin_ = static_cast<IPrintOemUni3*>(object);
    core_ = new CoreObject(helper_);
    return plugin_->PublishDriverInterface(core_);
}

HRESULT UnidrvCore::GetInfo(DWORD mode, DWORD* value, DWORD* needed) {
    if (!plugin_) return E_UNEXPECTED;
    DWORD size = 0;
    const HRESULT hr = plugin_->GetInfo(mode, value, sizeof(DWORD), &size);
    if (needed) *needed = size;
    return hr;
}

HRESULT UnidrvCore::DevMode(DWORD mode, OEMDMPARAM* param) {
    if (!plugin_) return E_UNEXPECTED;
    return plugin_->DevMode(mode, param);
}

void UnidrvCore::MergeCoreOptions(const DEVMODEW& in, DWORD inBytes, std::vector<BYTE>& devmode) {
    // The core keeps its own part of a DEVMODE it made: each feature's option
    // that the helper reads from the application's core part (a part of this
    // GPD's layout, an option the feature has) replaces the default; a
    // foreign or damaged part, or an option out of range, leaves the default.
    const PCSTR* features = nullptr;
    DWORD count = 0;
    if (helper_->EnumFeatures(&features, &count) != S_OK) return;
    auto* out = reinterpret_cast<DEVMODEW*>(devmode.data());
    for (DWORD i = 0; i < count; ++i) {
        PCSTR option = nullptr;
        if (helper_->GetOption(&in, inBytes, features[i], &option) != S_OK || option == nullptr)
            continue;
        // One pair goes in each call and its result is not looked at, so an option the helper
        // turns down does not hold back the others.
        const PRINT_FEATURE_OPTION pair{features[i], option};
        DWORD written = 0, result = 0;
        helper_->SetOptions(out, static_cast<DWORD>(devmode.size()), FALSE, &pair, 1, &written,
                            &result);
    }
}

void UnidrvCore::TakePublicFields(const DEVMODEW& in, std::vector<BYTE>& devmode) {
    // An application's public fields for paper size, duplex, orientation and
    // collation (those its dmFields names) choose the core's option they stand
    // for, over what its core part holds: the core prints what the public part
    // says.
    qz::core::TakePublicFields(helper_, in, reinterpret_cast<DEVMODEW*>(devmode.data()),
                               static_cast<DWORD>(devmode.size()));
}

void UnidrvCore::NameOwnResolution(std::vector<BYTE>& devmode) {
    // The pages are drawn at the print quality of the public part, the job
    // tells the device the resolution of the settings, which keep the core's
    // "Resolution" with them: an application's print quality, which chooses
    // no setting, does not stand for the core's resolution.
    const GpdFile* gpd = GetGpdFile(helper_);
    const GpdFeature* feature = gpd ? gpd->FindFeature("Resolution") : nullptr;
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    PCSTR option = nullptr;
    if (!feature ||
        helper_->GetOption(dm, static_cast<DWORD>(devmode.size()), "Resolution", &option) != S_OK ||
        option == nullptr)
        return;
    // Finds the option now chosen for "Resolution" and writes its dots per inch into the public
    // part, for example 600 and 600. Values outside 1 to 0x7FFF are passed over because the fields
    // are signed 16-bit, where a negative print quality stands for a named quality level. With no
    // usable option the public fields stay as they were.
    for (const GpdOption& o : feature->options) {
        if (o.name != option || !o.dpi || o.dpi->first <= 0 || o.dpi->first > 0x7FFF ||
            o.dpi->second <= 0 || o.dpi->second > 0x7FFF)
            continue;
        dm->dmPrintQuality = static_cast<SHORT>(o.dpi->first);
        dm->dmYResolution = static_cast<SHORT>(o.dpi->second);
        dm->dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
        return;
    }
}

// Builds a DEVMODE of three blocks in a row: the public DEVMODEW, the core's part and the
// plug-in's private part. The plug-in first states the size of its part, then fills in its
// defaults, and last merges the input into them. The input is the application's DEVMODE or,
// without one, the defaults just made.
HRESULT UnidrvCore::BuildDevmode(std::vector<BYTE>& devmode, const std::vector<BYTE>* application) {
    if (!plugin_ || !helper_) return E_UNEXPECTED;
    std::vector<BYTE> base = BuildDefaultDevMode(helper_, printerName_);
    if (base.size() < sizeof(DEVMODEW)) return E_FAIL;
    // The core's own default names its default options in its public part
    // too (paper size and form, duplex, orientation), not the spooler's.
    qz::core::SyncPublicFieldsFromCorePart(helper_, reinterpret_cast<DEVMODEW*>(base.data()),
                                           static_cast<DWORD>(base.size()));
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = printer_;
    HRESULT hr = plugin_->DevMode(OEMDM_SIZE, &param);
    if (hr != S_OK) return hr;
    // Kept for EnablePDEV, which uses it to find where the private part of a device's DEVMODE
    // begins. A device that arrives with a ready DEVMODE therefore depends on an earlier call of
    // this method.
    privateSize_ = param.cbBufSize;
    auto make = [&](std::vector<BYTE>& dm) {
        dm = base;
        const size_t corePart = dm.size() - sizeof(DEVMODEW);
        dm.resize(dm.size() + privateSize_, 0);
        auto* d = reinterpret_cast<DEVMODEW*>(dm.data());
        // dmDriverExtra counts everything behind the public part. A core part of 300 bytes and a
        // private part of 100 give 400, and the returned pointer is sizeof(DEVMODEW) + 300 bytes
        // into the block.
        d->dmDriverExtra = static_cast<WORD>(corePart + privateSize_);
        return dm.data() + sizeof(DEVMODEW) + corePart;
    };
    BYTE* out = make(devmode);
    param = OEMDMPARAM{};
    param.cbSize = sizeof param;
    param.hPrinter = printer_;
    param.pPublicDMIn = reinterpret_cast<DEVMODEW*>(devmode.data());
    param.pPublicDMOut = param.pPublicDMIn;
    // These output pointers lead into the devmode buffer and are used again by the merge call at
    // the end, so devmode must not be resized between here and there.
    param.pOEMDMOut = out;
    param.cbBufSize = privateSize_;
    hr = plugin_->DevMode(OEMDM_DEFAULT, &param);
    if (hr != S_OK) return hr;
    // A copy even when the defaults serve as input, so that the plug-in reads from one buffer
    // while it writes to another.
    std::vector<BYTE> in = application ? *application : devmode;
    if (in.size() < sizeof(DEVMODEW)) return E_INVALIDARG;
    auto* inDm = reinterpret_cast<DEVMODEW*>(in.data());
    const size_t inBytes = static_cast<size_t>(inDm->dmSize) + inDm->dmDriverExtra;
    // The sizes come from the input itself, so they are checked against the bytes really there
    // before anything relies on them.
    if (inBytes > in.size()) return E_INVALIDARG;
    const size_t corePart = base.size() - sizeof(DEVMODEW);
    // The core merges the public part itself (the application's fields over
    // its own, keeping its sizes and versions), then asks the plug-in for its part.
    if (inDm->dmSize >= sizeof(DEVMODEW)) {
        DEVMODEW merged = *inDm;
        const auto* own = reinterpret_cast<const DEVMODEW*>(devmode.data());
        merged.dmSpecVersion = own->dmSpecVersion;
        merged.dmDriverVersion = own->dmDriverVersion;
        merged.dmSize = own->dmSize;
        merged.dmDriverExtra = own->dmDriverExtra;
        std::memcpy(devmode.data(), &merged, sizeof merged);
    }
    // The order decides who wins: the core part's options go over the defaults, then the
    // application's public fields over those, and only then is the resolution of the final choice
    // written back. The plug-in merges last and sees the settled result as its output DEVMODE.
    MergeCoreOptions(*inDm, static_cast<DWORD>(inBytes), devmode);
    if (application) TakePublicFields(*inDm, devmode);
    NameOwnResolution(devmode);
    param.pPublicDMIn = inDm;
    // The private part is looked for behind a core part of this driver's size. An input too short
    // to hold all three blocks, or a plug-in without private data, gives null in place of a
    // pointer past the data.
    param.pOEMDMIn = inBytes >= sizeof(DEVMODEW) + corePart + privateSize_ && privateSize_
                         ? in.data() + sizeof(DEVMODEW) + corePart
                         : nullptr;
    return plugin_->DevMode(OEMDM_MERGE, &param);
}

HRESULT UnidrvCore::EnableDriver() {
    if (!plugin_) return E_UNEXPECTED;
    enableData_ = DRVENABLEDATA{};
    const HRESULT hr =
        plugin_->EnableDriver(PRINTER_OEMINTF_VERSION, sizeof(DRVENABLEDATA), &enableData_);
    // Cleared before the result is examined, so a failed call leaves no entry from an earlier one.
    // On success the table maps each DDI index to the plug-in's function; if an index comes twice,
    // the later entry stands.
    hooks_.clear();
    hookCount_ = 0;
    if (hr != S_OK || !enableData_.pdrvfn) return hr != S_OK ? hr : E_FAIL;
    hookCount_ = enableData_.c;
    for (ULONG i = 0; i < enableData_.c; ++i)
        hooks_[enableData_.pdrvfn[i].iFunc] = enableData_.pdrvfn[i].pfn;
    return S_OK;
}

// Null means the plug-in does not hook that call; the drawing methods answer FALSE in that case.
PFN UnidrvCore::Hook(ULONG index) const {
    auto it = hooks_.find(index);
    return it == hooks_.end() ? nullptr : it->second;
}

HRESULT UnidrvCore::DriverDMS(CoreDevice* device, DWORD* hooks, DWORD bufferSize, DWORD* needed) {
    if (!plugin_) return E_UNEXPECTED;
    DWORD wanted = 0;
    const HRESULT hr = plugin_->DriverDMS(device ? &device->devobj : nullptr, hooks, bufferSize,
                                          needed ? needed : &wanted);
    return hr;
}

void UnidrvCore::TakeCoreOptions(std::vector<BYTE>& devmode) {
    // The helper answers a plug-in that asks without a DEVMODE with the
    // options of the DEVMODE the core works on: the device's.
    const PCSTR* features = nullptr;
    DWORD count = 0;
    if (!helper_ || devmode.size() < sizeof(DEVMODEW) ||
        helper_->EnumFeatures(&features, &count) != S_OK)
        return;
    auto* dm = reinterpret_cast<DEVMODEW*>(devmode.data());
    for (DWORD i = 0; i < count; ++i) {
        PCSTR option = nullptr;
        if (helper_->GetOption(dm, static_cast<DWORD>(devmode.size()), features[i], &option) !=
                S_OK ||
            option == nullptr)
            continue;
        const PRINT_FEATURE_OPTION pair{features[i], option};
        DWORD written = 0, result = 0;
        helper_->SetOptions(nullptr, 0, FALSE, &pair, 1, &written, &result);
    }
}

// Prepares a device and has the plug-in create its PDEV. The DEVOBJ points into device.devmode,
// and the surface points back at the DEVOBJ, so while the device is enabled its DEVMODE must not
// be resized and the device must not move. An empty DEVMODE is filled with the defaults first.
HRESULT UnidrvCore::EnablePDEV(CoreDevice& device) {
    if (!plugin_) return E_UNEXPECTED;
    if (device.devmode.empty()) {
        const HRESULT hr = BuildDevmode(device.devmode);
        if (hr != S_OK) return hr;
    }
    // Done before the plug-in's EnablePDEV, which may already ask the helper for options.
    TakeCoreOptions(device.devmode);
    // The test keeps the subtraction from wrapping below zero when the extra data is smaller than
    // the private part. With 400 extra bytes, 100 of them private, the core part is 300.
    const size_t corePart = device.Devmode()->dmDriverExtra >= privateSize_
                                ? device.Devmode()->dmDriverExtra - privateSize_
                                : 0;
    device.devobj = DEVOBJ{};
    device.devobj.dwSize = sizeof(DEVOBJ);
    // A made-up handle, different for each device through the counter; the surface's hdev repeats
    // it.
    device.devobj.hEngine =
        reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1000 + nextEngine_++));
    // A separate spool printer, when set, receives what the plug-in writes through
    // DrvWriteSpoolBuf; otherwise it goes to the printer Open opened.
    device.devobj.hPrinter = spoolPrinter_ ? spoolPrinter_ : printer_;
    device.devobj.pPublicDM = device.Devmode();
    device.devobj.pOEMDM =
        privateSize_ ? device.devmode.data() + sizeof(DEVMODEW) + corePart : nullptr;
    device.gdiInfo = GDIINFO{};
    device.devInfo = DEVINFO{};
    void* pdev = nullptr;
    device.enableResult =
        plugin_->EnablePDEV(&device.devobj, printerName_.data(), 0, nullptr, sizeof(GDIINFO),
                            &device.gdiInfo, sizeof(DEVINFO), &device.devInfo, &enableData_, &pdev);
    device.devobj.pdevOEM = pdev;
    device.enabled = device.enableResult == S_OK;
    device.surface = SURFOBJ{};
    device.surface.dhpdev = &device.devobj;
    device.surface.hdev = static_cast<HDEV>(device.devobj.hEngine);
    device.surface.iType = STYPE_DEVICE;
    // Read after the plug-in's call, since the plug-in may have changed the GDIINFO it was given.
    device.surface.sizlBitmap = device.gdiInfo.szlPhysSize;
    return device.enableResult;
}

HRESULT UnidrvCore::GetPDEVAdjustment(CoreDevice& device, DWORD type, void* buffer, DWORD size,
                                      BOOL* done) {
    if (!plugin_) return E_UNEXPECTED;
    return plugin_->GetPDEVAdjustment(&device.devobj, type, buffer, size, done);
}

// Lets the plug-in carry state from the old device to the new one, so both should be enabled;
// PrintDocument disables the old one only afterwards.
HRESULT UnidrvCore::ResetPDEV(CoreDevice& oldDevice, CoreDevice& newDevice) {
    if (!plugin_) return E_UNEXPECTED;
    return plugin_->ResetPDEV(&oldDevice.devobj, &newDevice.devobj);
}

HRESULT UnidrvCore::DisablePDEV(CoreDevice& device) {
    if (!plugin_) return E_UNEXPECTED;
    // A device that never came up, or is already disabled, counts as done, so a second call does
    // not reach the plug-in.
    if (!device.enabled) return S_OK;
    const HRESULT hr = plugin_->DisablePDEV(&device.devobj);
    device.devobj.pdevOEM = nullptr;
    device.enabled = false;
    return hr;
}

// Resets pclxl_ and gives it the layout for this device's DEVMODE before the plug-in can send
// anything. The job number is remembered because EndDoc uses it to find the spooled data.
BOOL UnidrvCore::StartDoc(CoreDevice& device, std::u16string_view document, DWORD jobId) {
    auto hook = reinterpret_cast<PFN_DrvStartDoc>(Hook(INDEX_DrvStartDoc));
    if (!plugin_ || !device.enabled || !hook) return FALSE;
    std::u16string name(document);
    pclxl_.StartDoc();
    pclxl_.SetLayout(layoutSource_ ? layoutSource_(device.devmode) : PclXlLayout{});
    jobId_ = jobId;
    return hook(&device.surface, name.data(), jobId);
}

BOOL UnidrvCore::StartPage(CoreDevice& device) {
    auto hook = reinterpret_cast<PFN_DrvStartPage>(Hook(INDEX_DrvStartPage));
    if (!plugin_ || !device.enabled || !hook) return FALSE;
    pclxl_.BeginPage(device.devmode.size() >= sizeof(DEVMODEW) ? device.Devmode() : nullptr,
                     device.gdiInfo.ulLogPixelsX, device.gdiInfo.szlPhysSize);
    return hook(&device.surface);
}

// Turns one document operation into the matching DDI call, with a surface, brush and path or
// bitmap made for that call alone. The result is FALSE when the device is not enabled or the
// plug-in lacks the needed hook. An escape succeeds only when its answer is above zero.
BOOL UnidrvCore::Draw(CoreDevice& device, const DocumentOp& op) {
    if (!plugin_ || !device.enabled) return FALSE;
    SURFOBJ* surface = &device.surface;
    if (op.kind == DocumentOp::Escape) {
        const ULONG answer = Escape(device, op.escape, op.input, {});
        return static_cast<LONG>(answer) > 0;
    }
    // A hatch fill without a brush of its own: a dark blue cross hatch
    // (HS_DIAGCROSS) on white.
    DocumentOp crossHatch;
    const bool defaultHatch =
        op.kind == DocumentOp::Hatch && op.hatch < 0 && op.pattern.rows.empty();
    // A copy is changed because the document's operation is const; the brush then refers to the
    // copy.
    if (defaultHatch) {
        crossHatch = op;
        crossHatch.hatch = 5;
        crossHatch.colour = 0x000080;
    }
    DocumentBrush brush(defaultHatch ? crossHatch : op, Hook(INDEX_DrvRealizeBrush), surface);
    BRUSHOBJ* paint = brush.Get();
    if (op.kind == DocumentOp::Blit) {
        // The brush goes with the raster operations that read the pattern.
        const bool pattern = (((op.rop4 >> 4) ^ op.rop4) & 0x0F0F) != 0;
        // The same test for the source, comparing neighbouring pairs of bits: 0xCCCC gives 0x3333
        // and reads it, 0xF0F0 gives 0 and does not. An operation that needs a source but brings
        // no image gets the test picture from DrawPicture.
        const bool readsSource = (((op.rop4 >> 2) ^ op.rop4) & 0x3333) != 0;
        if (op.image.rows.empty() && readsSource)
            return DrawPicture(surface, op.rect, op.rop4, pattern ? paint : nullptr);
        auto blit = reinterpret_cast<PFN_DrvBitBlt>(Hook(INDEX_DrvBitBlt));
        if (!blit) return FALSE;
        EngineBitmap source(op.image);
        if (!op.image.rows.empty() && !source.surface) return FALSE;
        Translation translation(op.image);
        RECTL target = op.rect;
        POINTL from{0, 0}, origin{0, 0};
        return CallBitBlt(blit, surface, source.surface,
                          source.surface ? &translation.xlate : nullptr, &target,
                          source.surface ? &from : nullptr, op.rop4, pattern ? paint : nullptr,
                          pattern ? &origin : nullptr);
    }
    if (op.kind == DocumentOp::Line) {
        auto stroke = reinterpret_cast<PFN_DrvStrokePath>(Hook(INDEX_DrvStrokePath));
        if (!stroke) return FALSE;
        PATHOBJ* path = EngCreatePath();
        POINTFIX end{op.rect.right * 16, op.rect.bottom * 16};
        PATHOBJ_bMoveTo(path, POINTFIX{op.rect.left * 16, op.rect.top * 16});
        PATHOBJ_bPolyLineTo(path, &end, 1);
        // A dash of 6 and a gap of 3. The pen only points at this array, so it has to last until
        // the stroke call returns.
        FLOAT_LONG dashes[2];
        dashes[0].l = 6;
        dashes[1].l = 3;
        LINEATTRS pen{};
        pen.elWidth.l = 1;
        pen.cstyle = 2;
        pen.pstyle = dashes;
        const BOOL drawn =
            CallStrokePath(stroke, surface, path, nullptr, paint, nullptr, &pen, op.mix);
        EngDeletePath(path);
        return drawn;
    }
    if (op.kind == DocumentOp::Fill || op.kind == DocumentOp::Ellipse ||
        op.kind == DocumentOp::Hatch || op.kind == DocumentOp::ClippedFill) {
        auto fill = reinterpret_cast<PFN_DrvFillPath>(Hook(INDEX_DrvFillPath));
        if (!fill) return FALSE;
        PATHOBJ* path = RectanglePath(op.rect);
        // The path keeps the four corners of the bounding box; the flag alone tells the plug-in to
        // treat it as an ellipse.
        if (op.kind == DocumentOp::Ellipse) path->fl |= PO_ELLIPSE;
        BOOL drawn = FALSE;
        if (op.kind != DocumentOp::ClippedFill) {
            drawn = CallFillPath(fill, surface, path, paint, nullptr, op.mix, 1);
        } else {
            // A triangle: the top edge and the bottom centre.
            PATHOBJ* region = EngCreatePath();
            // The bottom centre is (left + right) / 2 * 16, written as a product with 8 so that a
            // half pixel survives: left 10 and right 21 give 248, which is 15.5 pixels.
            POINTFIX corners[2] = {{op.rect.right * 16, op.rect.top * 16},
                                   {(op.rect.left + op.rect.right) * 8, op.rect.bottom * 16}};
            PATHOBJ_bMoveTo(region, POINTFIX{op.rect.left * 16, op.rect.top * 16});
            PATHOBJ_bPolyLineTo(region, corners, 2);
            PATHOBJ_bCloseFigure(region);
            CLIPOBJ clip{1, op.rect, DC_COMPLEX, 0, 0, 0};
            SetClipPath(&clip, region);
            EngDeletePath(region);
            // The hook is called directly here, twice with the same clip, and the operation counts
            // as drawn only when both calls succeed. The path is then given to pclxl_ by hand,
            // once and without its clip.
            drawn = fill(surface, path, &clip, paint, nullptr, op.mix, 1) &&
                    fill(surface, path, &clip, paint, nullptr, op.mix, 1);
            pclxl_.Path(path, paint, false, nullptr, 0);  // clips are not expressed
            SetClipPath(&clip, nullptr);
        }
        EngDeletePath(path);
        return drawn;
    }
    // A line of text on the rectangle's bottom edge, one cell a character.
    auto text = reinterpret_cast<PFN_DrvTextOut>(Hook(INDEX_DrvTextOut));
    if (!text) return FALSE;
    EngineFontSpec spec;
    // The rectangle's height sets the character size, with at least 1 pixel so that an empty or
    // inverted rectangle still yields a font.
    spec.emPixels = std::max<LONG>(1, op.rect.bottom - op.rect.top);
    FONTOBJ* font = CreateEngineFont(spec);
    STROBJ* string = CreateEngineString(font, op.text, POINTL{op.rect.left, op.rect.bottom},
                                        static_cast<LONG>(font->cxMax), SO_HORIZONTAL, true);
    const BOOL drawn =
        CallTextOut(text, surface, string, font, nullptr, paint, nullptr, nullptr, op.mix);
    // The string was made from the font, so it is freed first.
    DeleteEngineString(string);
    DeleteEngineFont(font);
    return drawn;
}

// Draws a made-up 16 x 16 colour gradient for a blit that brings no image. A target of exactly
// that size goes through DrvBitBlt with the raster operation and brush; another size goes through
// DrvStretchBlt, which has no parameter for either. A missing hook gives FALSE, and the bitmap is
// freed in both cases.
BOOL UnidrvCore::DrawPicture(SURFOBJ* surface, const RECTL& rect, ROP4 rop4, BRUSHOBJ* brush) {
    constexpr LONG kSide = 16;
    HSURF bitmap = EngCreateBitmap({kSide, kSide}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* picture = EngLockSurface(bitmap);
    for (LONG y = 0; y < kSide; ++y) {
        uint8_t* row = static_cast<uint8_t*>(picture->pvScan0) + y * picture->lDelta;
        for (LONG x = 0; x < kSide; ++x) {
            // All three values fit a byte: blue and green reach 15 * 16 = 240, and red falls from
            // 255 to 255 - 15 * 8 = 135.
            row[3 * x] = static_cast<uint8_t>(x * 16);           // blue
            row[3 * x + 1] = static_cast<uint8_t>(y * 16);       // green
            row[3 * x + 2] = static_cast<uint8_t>(255 - x * 8);  // red
        }
    }
    RECTL to = rect, from{0, 0, kSide, kSide};
    POINTL origin{0, 0};
    BOOL drawn = FALSE;
    if (rect.right - rect.left == kSide && rect.bottom - rect.top == kSide) {
        auto blit = reinterpret_cast<PFN_DrvBitBlt>(Hook(INDEX_DrvBitBlt));
        POINTL brushOrigin{0, 0};
        drawn = blit && CallBitBlt(blit, surface, picture, nullptr, &to, &origin, rop4, brush,
                                   brush ? &brushOrigin : nullptr);
    } else {
        auto stretch = reinterpret_cast<PFN_DrvStretchBlt>(Hook(INDEX_DrvStretchBlt));
        drawn = stretch && CallStretchBlt(stretch, surface, picture, nullptr, &to, &from);
    }
    EngUnlockSurface(picture);
    EngDeleteSurface(bitmap);
    return drawn;
}

BOOL UnidrvCore::SendPage(CoreDevice& device) {
    auto hook = reinterpret_cast<PFN_DrvSendPage>(Hook(INDEX_DrvSendPage));
    if (!plugin_ || !device.enabled || !hook) return FALSE;
    pclxl_.EndPage();
    return hook(&device.surface);
}

// The plug-in finishes first, so that whatever it spools at the end of the document is in the job
// before the data is rewritten. An aborted document skips the rewrite. A failed rewrite turns the
// result to FALSE, and PrintDocument then aborts the job.
BOOL UnidrvCore::EndDoc(CoreDevice& device, FLONG flags) {
    auto hook = reinterpret_cast<PFN_DrvEndDoc>(Hook(INDEX_DrvEndDoc));
    if (!plugin_ || !device.enabled || !hook) return FALSE;
    const BOOL ended = hook(&device.surface, flags);
    pclxl_.EndPage();
    if (ended && !(flags & ED_ABORTDOC) && !WritePclXlPages()) return FALSE;
    return ended;
}

// Returns 0 when the call cannot be made, which is also the usual answer for an escape that is not
// supported. Empty spans reach the plug-in as null pointers with length 0.
ULONG UnidrvCore::Escape(CoreDevice& device, ULONG escape, std::span<const BYTE> input,
                         std::span<BYTE> output) {
    auto hook = reinterpret_cast<PFN_DrvEscape>(Hook(INDEX_DrvEscape));
    if (!plugin_ || !device.enabled || !hook) return 0;
    pclxl_.Escape(escape, input.data(), input.size());
    return hook(&device.surface, escape, static_cast<ULONG>(input.size()),
                input.empty() ? nullptr : const_cast<BYTE*>(input.data()),
                static_cast<ULONG>(output.size()), output.empty() ? nullptr : output.data());
}

// Prints a whole document as one RAW job and records the outcome of each step in the run, carrying
// on after a failed page or drawing. The needed hooks are checked before the job is opened, so a
// plug-in lacking one leaves no job behind. S_FALSE means the job was aborted, by request or
// because EndDoc failed.
HRESULT UnidrvCore::PrintDocument(CoreDevice& device, const Document& document, PrintRun* run) {
    PrintRun local;
    PrintRun& r = run ? *run : local;
    r = PrintRun{};
    for (const ULONG index : {INDEX_DrvStartDoc, INDEX_DrvEndDoc, INDEX_DrvStartPage,
                              INDEX_DrvSendPage, INDEX_DrvFillPath, INDEX_DrvTextOut})
        if (!Hook(index)) return E_UNEXPECTED;
    if (!plugin_ || !device.enabled) return E_UNEXPECTED;
    std::u16string name = document.name, raw = u"RAW";
    DOC_INFO_1W info{name.data(), nullptr, raw.data()};
    r.jobId = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&info));
    if (r.jobId == 0) return HRESULT_FROM_WIN32(GetLastError());
    StartPagePrinter(printer_);
    r.startDoc = StartDoc(device, name, r.jobId);
    // The devices made by resets; the current one is the last (or the caller's).
    std::vector<std::unique_ptr<CoreDevice>> resets;
    CoreDevice* current = &device;
    std::vector<DocumentOp> made;
    for (size_t index = 0; index < document.PageCount(); ++index) {
        if (document.makePage) made = document.makePage(index);
        // With makePage the operations are made one page at a time and replace those of the page
        // before, so a long document need not be held in memory at once.
        const std::vector<DocumentOp>& page = document.makePage ? made : document.pages[index];
        if (std::find(document.resetBeforePage.begin(), document.resetBeforePage.end(), index) !=
            document.resetBeforePage.end()) {
            auto next = std::make_unique<CoreDevice>();
            // The new device starts from the settings now in use, so resets add up. With a reset
            // before page 2 of four, pages 0 and 1 print on the caller's device and pages 2 and 3
            // on the new one.
            next->devmode = current->devmode;
            bool merged = true;
            if (document.resetDevmode) {
                std::vector<BYTE> application = current->devmode;
                document.resetDevmode(index, application);
                merged = BuildDevmode(next->devmode, &application) == S_OK;
            }
            if (merged && EnablePDEV(*next) == S_OK) {
                // The new device is enabled before the old one is disabled, because the plug-in
                // needs both for the hand-over. If merging or enabling fails, printing goes on
                // with the current device and E_FAIL is recorded.
                r.resets.push_back(ResetPDEV(*current, *next));
                DisablePDEV(*current);
                current = next.get();
                resets.push_back(std::move(next));
            } else {
                r.resets.push_back(E_FAIL);
            }
        }
        r.startPages.push_back(StartPage(*current));
        for (const DocumentOp& op : page) r.drawing.push_back(Draw(*current, op));
        r.sendPages.push_back(SendPage(*current));
    }
    r.endDoc = EndDoc(*current, document.abort ? ED_ABORTDOC : 0);
    // A device made here is disabled before it is destroyed. The caller's device stays enabled if
    // no reset succeeded, and is already disabled otherwise.
    if (current != &device) DisablePDEV(*current);
    EndPagePrinter(printer_);
    if (document.abort || !r.endDoc) {
        AbortPrinter(printer_);
        return S_FALSE;
    }
    return EndDocPrinter(printer_) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

// Runs the job's spooled data through pclxl_ and writes the result back over it in the same file.
// It has to run before EndDocPrinter closes the job. Without a job number or a data file there is
// nothing to rewrite, and that counts as success.
bool UnidrvCore::WritePclXlPages() {
    if (jobId_ == 0) return true;
    const int fd = ::open(JobDataPath(jobId_).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;  // nothing spooled
    // The job is still open: its data is written again in place (a piece at
    // a time), and what the spooler appends later goes after it.
    const bool written = RewriteInPlace(
        fd, 1 << 20,
        [this](const BYTE* piece, size_t size, const KeepBytes& keep) {
            pclxl_.Filter(piece, size, keep);
        },
        [this](const KeepBytes& keep) { pclxl_.Finish(keep); });
    ::close(fd);
    // A failed rewrite matters only if pclxl_ reports that it entered the data; otherwise the job
    // goes on.
    return written || !pclxl_.Entered();
}

HRESULT UnidrvCore::DisableDriver() {
    if (!plugin_) return E_UNEXPECTED;
    return plugin_->DisableDriver();
}

// Releases the plug-in object, then the core object, and only then the module, since the objects'
// code must stay loaded until their last release. The hook table keeps its entries, so the drawing
// methods test plugin_ before they call one. A second call finds nothing left and returns S_OK.
HRESULT UnidrvCore::ReleasePlugin() {
    if (plugin_) {
        plugin_->Release();
        plugin_ = nullptr;
    }
    if (core_) {
        core_->Release();
        core_ = nullptr;
    }
    if (!server_.Loaded()) return S_OK;
    // Asked after the releases, so the answer shows whether the plug-in still counts live objects;
    // the module is released whatever it says.
    const HRESULT canUnload = server_.CanUnloadNow();
    server_.Release();
    return canUnload;
}

// Counts the bytes the spooler accepted through DrvWriteSpoolBuf, before any rewrite of the job
// data. The count goes with the core object, so it must be read before ReleasePlugin.
size_t UnidrvCore::SpoolBytesWritten() const {
    return core_ ? core_->Spooled() : 0;
}

}  // namespace qz::unidrv
