/*
 * Shows the bitmap of a feature or of its current option in a subclassed window, with magenta
 * letting the page through, and turns clicks into option steps or dialogs. A refresh reads the
 * value and has the parent redraw; the resulting WM_PAINT collects the images, lays them masked
 * over a captured background off screen and copies the result out. Mixed features stack several
 * pictures at their own offsets unscaled, while a single picture is stretched to the screen's
 * resolution. Painting records the scaled size as the minimum that placement then uses, so
 * placement has to follow painting.
 */
#include "config/ui/controls/ctrl_picture.h"

#include <algorithm>
#include <cstdlib>

#include "config/ui/controls/subclass.h"
#include "framework/constraints/cst_message_creator.h"
#include "framework/model/data_mgr.h"
#include "platform/base/text.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi.h"
#include "platform/modules/resource.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace Qzpf {
namespace {

// The colour that shows the background through a picture.
constexpr COLORREF kTransparent = 0xFF00FF;

// Reads leading digits and ignores what follows, so "12px" gives 12. Text without a number gives
// 0, which LoadBitmapImage takes as no picture.
int DecimalValue(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

CBitmapCtrl::CBitmapCtrl(CSystemUIInfo* owner, IDataMgr* data, HWND dialog, std::string name)
    : CCtrlBase(owner, data, dialog, std::move(name), 3) {
    // The scales are relative to 96 dots per inch: a screen of 120 gives 1.25. If no screen
    // context can be had, they keep their initial values.
    if (HDC screen = GetDC(nullptr)) {
        scaleX_ = GetDeviceCaps(screen, LOGPIXELSX) / 96.0;
        scaleY_ = GetDeviceCaps(screen, LOGPIXELSY) / 96.0;
        ReleaseDC(nullptr, screen);
    }
}

CBitmapCtrl::~CBitmapCtrl() {
    // The window procedure goes back first, so that no later message reaches an object that is
    // being destroyed.
    RestoreWindowProc(window_, &WindowProc, previous_);
    if (cacheDc_) {
        // The old bitmap is selected back before the context goes, so that the cached one is free
        // to be deleted below.
        SelectObject(cacheDc_, cacheOld_);
        DeleteDC(cacheDc_);
    }
    if (cacheBitmap_) DeleteObject(cacheBitmap_);
}

void CBitmapCtrl::OnShowDisplay(int) {
    BeforeShow();
    UpdateDisplay();
}

int CBitmapCtrl::UpdateDisplay() {
    const int flags = GetUpdateFlags();
    // Without info_ there is no value to compare, and the update flags alone decide about the
    // redraw.
    const bool changed = info_ && info_->ReadValue();
    Subclass();
    UpdateState();
    if (NeedsRedraw(flags, changed)) Redraw();
    return 0;
}

bool CBitmapCtrl::NeedsRedraw(int flags, bool valueChanged) {
    return flags != 0 || valueChanged;
}

void CBitmapCtrl::Subclass() {
    // UpdateDisplay comes here on each refresh, so a saved previous_ marks the window as done.
    // Hooking in twice could store this class's own procedure as the one to fall back on, and
    // messages would then go round in a circle.
    if (previous_ || !window_) return;
    previous_ = SubclassWindow(window_, &WindowProc, this);
}

LRESULT CALLBACK CBitmapCtrl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages can arrive while no object is tied to the window; they then get the system's
    // default handling.
    auto* control = SubclassObject<CBitmapCtrl>(window);
    if (!control) return DefWindowProcW(window, message, wParam, lParam);
    CMsgInfo info(message, wParam, lParam, control->dialog_);
    return control->OnMessage(info);
}

LRESULT CBitmapCtrl::OnMessage(CMsgInfo& message) {
    // The saved procedure does not see WM_PAINT, or the plain control would draw itself over the
    // picture.
    if (message.Message() == WM_PAINT) {
        OnPaint();
        return 0;
    }
    return CallDefaultProc(message);
}

LRESULT CBitmapCtrl::CallDefaultProc(CMsgInfo& message) {
    return CallSavedProc(previous_, window_, message.Message(), message.WParam(), message.LParam());
}

// Builds the image list anew for each paint, so a changed option or attribute shows without any
// list to keep up to date.
bool CBitmapCtrl::OnPaint() {
    ClearImages();
    bool result = true;
    if (IsImageMixed()) {
        result = CollectMixedImages();
        // Runs even if nothing could be collected, because PaintImages also marks the window as
        // painted; otherwise Windows would keep sending WM_PAINT.
        PaintImages();
    } else {
        AddImage(GetBitmapId(), 0, 0);
        // Comes after the painting on purpose: DrawImages has just stored the scaled picture size,
        // and GetRectInParent widens the window to it. A picture of 32 by 24 at scale 1.25 needs
        // 40 by 30, so a window 20 wide grows to 40.
        MoveTo(GetRectInParent());
    }
    UpdateState();
    return result;
}

void CBitmapCtrl::ClearImages() {
    images_.clear();
}

// Adds and paints at once, drawing the whole list so far. CollectMixedImages fills the list
// directly instead, so that several pictures are painted together.
void CBitmapCtrl::AddImage(int id, int x, int y) {
    images_.push_back({id, x, y, 1});
    PaintImages();
}

void CBitmapCtrl::PaintImages() {
    PAINTSTRUCT paint{};
    // BeginPaint clears the update region, so a second call within the same WM_PAINT would find
    // nothing left to draw on. EndPaint has to follow it in any case.
    HDC dc = BeginPaint(window_, &paint);
    if (dc) DrawImages(dc, images_);
    EndPaint(window_, &paint);
}

// An option kind is described by the current option's attribute, any other feature by its own. The
// list is emptied first, so old values do not survive a failed call.
bool CBitmapCtrl::BitmapValues(std::vector<std::string>& values) {
    values.clear();
    if (info_ && info_->IsOptionKind())
        return SUCCEEDED(data_->GetOptionAttributeValues(
            GetFeatureName(), info_->GetOptionName(info_->GetCurrentIndex()), "*Bitmap:", values));
    return SUCCEEDED(data_->GetFeatureAttributeValues(GetFeatureName(), "*Bitmap:", values));
}

int CBitmapCtrl::GetBitmapId() {
    std::vector<std::string> values;
    // Expects exactly two values, the module name and the number within it; any other count gives
    // 0 and so no picture.
    if (!BitmapValues(values) || values.size() != 2) return 0;
    return DecimalValue(values[1]);
}

// The module named in the attribute is tried first. If it is not given or does not yield one, the
// default "Layout" module is used.
HMODULE CBitmapCtrl::GetBitmapModule(int id) {
    std::vector<std::string> values;
    if (BitmapValues(values) && !values.empty())
        if (HMODULE module = data_->GetResourceModule(qz::ToUtf16(values[0]), static_cast<UINT>(id),
                                                      RT_BITMAP, 0))
            return module;
    std::u16string dlls;
    data_->GetDefaultDll("Layout", dlls);
    return data_->GetResourceModule(dlls, static_cast<UINT>(id), RT_BITMAP, 0);
}

// The bitmap belongs to the caller, who must delete it. An id of 0 or below stands for no picture
// and gives null.
HBITMAP CBitmapCtrl::LoadBitmapImage(HMODULE module, int id) {
    if (!module || id <= 0) return nullptr;
    return static_cast<HBITMAP>(
        LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
}

// Asks the data afresh on each call and accepts exactly "True"; any other text, or no attribute,
// means a single picture.
bool CBitmapCtrl::IsImageMixed() {
    std::vector<std::string> values;
    return SUCCEEDED(data_->GetFeatureAttributeValues(GetFeatureName(), "*ImageMixed:", values)) &&
           !values.empty() && values.front() == "True";
}

// Adds one image for each option whose state is kStateHidden and passes over the others. List
// order is drawing order, so the picture of a later option covers that of an earlier one.
bool CBitmapCtrl::CollectMixedImages() {
    if (!info_) return false;
    for (int i = 0; i < info_->GetOptionCount(); ++i) {
        if (info_->GetOptionState(i) != kStateHidden) continue;
        const std::string& option = info_->GetOptionName(i);
        auto attribute = [&](const char* keyword, std::vector<std::string>& values) {
            values.clear();
            return SUCCEEDED(
                data_->GetOptionAttributeValues(GetFeatureName(), option, keyword, values));
        };
        std::vector<std::string> values;
        // Each image starts from its default values, so an option without an offset attribute
        // keeps the default place.
        Image image;
        if (attribute("*Bitmap:", values) && values.size() == 2) image.id = DecimalValue(values[1]);
        if (attribute("*XOffset:", values) && !values.empty()) image.x = DecimalValue(values[0]);
        if (attribute("*YOffset:", values) && !values.empty()) image.y = DecimalValue(values[0]);
        // Stored even when the option names no bitmap; DrawImages skips an image that it cannot
        // load.
        images_.push_back(image);
    }
    return true;
}

int CBitmapCtrl::ScaleX(int value) {
    // Adding 0.5 before the cut rounds to the nearest pixel for values from 0 up: at scale 1.25,
    // 30 gives 37.5 and becomes 38, while 25 gives 31.25 and becomes 31.
    return static_cast<int>(value * scaleX_ + 0.5);
}

int CBitmapCtrl::ScaleWidth(int width) {
    return ScaleX(width);
}

int CBitmapCtrl::ScaleY(int value) {
    return static_cast<int>(value * scaleY_ + 0.5);
}

// Loads the bitmap just to measure it and deletes it again. The size is in the picture's own
// pixels, before scaling, and 0 by 0 if it cannot be loaded.
SIZE CBitmapCtrl::GetImageSize(int id) {
    HBITMAP bitmap = LoadBitmapImage(GetBitmapModule(id), id);
    if (!bitmap) return {0, 0};
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
    return {info.bmWidth, info.bmHeight};
}

// Mixed pictures are placed within the window, so the canvas is the client area; a single picture
// sets the canvas size itself.
SIZE CBitmapCtrl::GetDrawSize() {
    if (IsImageMixed()) {
        RECT client{};
        GetClientRect(window_, &client);
        return {client.right, client.bottom};
    }
    return GetImageSize(GetBitmapId());
}

RECT CBitmapCtrl::GetRectInParent() {
    RECT rect{};
    GetWindowRect(window_, &rect);
    // A null source means screen coordinates, and the rectangle is passed as its two corner
    // points.
    MapWindowPoints(nullptr, GetParent(window_), reinterpret_cast<POINT*>(&rect), 2);
    if (!IsImageMixed()) {
        // Right and bottom grow to the size stored by the last paint and do not shrink; before the
        // first paint the minimum has its initial value.
        rect.right = std::max(rect.right, rect.left + minWidth_);
        rect.bottom = std::max(rect.bottom, rect.top + minHeight_);
    }
    return rect;
}

void CBitmapCtrl::MoveTo(const RECT& rect) {
    // FALSE asks for no repaint. OnPaint calls this, and a repaint from here would bring on the
    // next WM_PAINT.
    MoveWindow(window_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
}

void CBitmapCtrl::Redraw() {
    if (!window_) return;
    // The parent redraws this area, not the window alone, because the page behind the picture must
    // be erased and drawn before the picture can be laid over it.
    const RECT rect = GetRectInParent();
    RedrawWindow(GetParent(window_), &rect, nullptr,
                 RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
}

// Copies what the window shows on the screen into a cache and from there to the target. A mixed
// picture refreshes the cache on each call; a single one keeps it until a larger area is asked
// for.
bool CBitmapCtrl::CaptureBackground(HDC target, int width, int height) {
    if (width == 0 || height == 0) return true;
    HDC screen = GetDC(window_);
    if (!screen) return false;
    // The old context and bitmap are released before their members are overwritten, in the order
    // GDI needs: deselect, delete the context, delete the bitmap.
    auto replaceCache = [&](int w, int h) {
        if (cacheDc_) {
            SelectObject(cacheDc_, cacheOld_);
            DeleteDC(cacheDc_);
        }
        if (cacheBitmap_) DeleteObject(cacheBitmap_);
        cacheDc_ = CreateCompatibleDC(screen);
        cacheBitmap_ = CreateCompatibleBitmap(screen, w, h);
        cacheOld_ = cacheDc_ && cacheBitmap_ ? SelectObject(cacheDc_, cacheBitmap_) : nullptr;
        cacheSize_ = {w, h};
    };
    if (IsImageMixed()) {
        if (!cacheDc_) {
            RECT client{};
            GetClientRect(window_, &client);
            replaceCache(client.right, client.bottom);
        }
        if (cacheDc_) BitBlt(cacheDc_, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    } else {
        const RECT rect = GetRectInParent();
        const int w = rect.right - rect.left, h = rect.bottom - rect.top;
        // While the cache is large enough it is used again, so the picture drawn since does not
        // become part of its own background. With a window 40 wide and a request for 50, a new
        // cache 50 wide is made.
        if (!cacheDc_ || width > w || height > h) {
            replaceCache(std::max(w, width), std::max(h, height));
            if (cacheDc_)
                BitBlt(cacheDc_, 0, 0, cacheSize_.cx, cacheSize_.cy, screen, 0, 0, SRCCOPY);
        }
    }
    const bool ok = cacheDc_ != nullptr;
    if (ok) BitBlt(target, 0, 0, width, height, cacheDc_, 0, 0, SRCCOPY);
    ReleaseDC(window_, screen);
    return ok;
}

// Takes over the picture: it is deleted here on failure and by FreeMaskedPicture after success, so
// the caller must not delete it.
bool MaskPicture(HBITMAP picture, HDC dc, CBitmapCtrl::MaskedImage& image) {
    using MaskedImage = CBitmapCtrl::MaskedImage;
    image = MaskedImage();
    image.image = picture;
    if (!image.image) return false;
    BITMAP info{};
    GetObjectW(image.image, sizeof info, &info);
    image.width = info.bmWidth;
    image.height = info.bmHeight;
    image.imageDc = CreateCompatibleDC(dc);
    // The comma releases what has been gathered so far and then returns false; the later exits do
    // the same.
    if (!image.imageDc) return FreeMaskedPicture(image), false;
    SelectObject(image.imageDc, image.image);
    // Magenta pixels become the white of a monochrome mask...
    HBITMAP mono = CreateBitmap(image.width, image.height, 1, 1, nullptr);
    HDC monoDc = CreateCompatibleDC(dc);
    if (!mono || !monoDc) {
        if (mono) DeleteObject(mono);
        if (monoDc) DeleteDC(monoDc);
        return FreeMaskedPicture(image), false;
    }
    HGDIOBJ monoOld = SelectObject(monoDc, mono);
    // When a colour bitmap is copied to a monochrome one, pixels of the source's background colour
    // turn white and all others black. That is why the colour is set on the picture's context and
    // not on the mask's.
    const COLORREF background = SetBkColor(image.imageDc, kTransparent);
    BitBlt(monoDc, 0, 0, image.width, image.height, image.imageDc, 0, 0, SRCCOPY);
    SetBkColor(image.imageDc, background);
    // ...kept inverted in colour: black where the picture is transparent.
    image.mask = CreateCompatibleBitmap(dc, image.width, image.height);
    image.maskDc = CreateCompatibleDC(dc);
    const bool ok = image.mask && image.maskDc;
    if (ok) {
        SelectObject(image.maskDc, image.mask);
        BitBlt(image.maskDc, 0, 0, image.width, image.height, monoDc, 0, 0, NOTSRCCOPY);
    }
    // The monochrome helpers are released before the result is looked at, so neither outcome leaks
    // them.
    SelectObject(monoDc, monoOld);
    DeleteDC(monoDc);
    DeleteObject(mono);
    if (!ok) return FreeMaskedPicture(image), false;
    // The transparent pixels of the picture itself turn white.
    BitBlt(image.imageDc, 0, 0, image.width, image.height, image.maskDc, 0, 0, MERGEPAINT);
    return true;
}

// The contexts go first, because a bitmap still selected into one cannot be deleted. The reset at
// the end makes a second call do nothing.
void FreeMaskedPicture(CBitmapCtrl::MaskedImage& image) {
    if (image.imageDc) DeleteDC(image.imageDc);
    if (image.maskDc) DeleteDC(image.maskDc);
    if (image.image) DeleteObject(image.image);
    if (image.mask) DeleteObject(image.mask);
    image = CBitmapCtrl::MaskedImage();
}

// The order matters. The first step turns the picture's area white and leaves the rest of the
// target; the second ANDs the picture in, so white takes on the picture's colour, and the white of
// transparent pixels keeps the target. Swapped, the picture's area would end up white.
void DrawMaskedPicture(HDC target, int x, int y, const CBitmapCtrl::MaskedImage& image) {
    BitBlt(target, x, y, image.width, image.height, image.maskDc, 0, 0, SRCPAINT);
    BitBlt(target, x, y, image.width, image.height, image.imageDc, 0, 0, SRCAND);
}

bool CBitmapCtrl::PrepareMaskedImage(HMODULE module, int id, HDC dc, MaskedImage& image) {
    return MaskPicture(LoadBitmapImage(module, id), dc, image);
}

void CBitmapCtrl::FreeMaskedImage(MaskedImage& image) {
    FreeMaskedPicture(image);
}

// Everything is put together on a canvas in memory and reaches the screen in one copy, so
// half-drawn states are not seen. If the background cannot be captured, nothing is copied out.
void CBitmapCtrl::DrawImages(HDC dc, const std::vector<Image>& images) {
    const SIZE size = GetDrawSize();
    const bool mixed = IsImageMixed();
    HDC memory = CreateCompatibleDC(dc);
    // The canvas is made from dc and not from memory: a new memory context holds a monochrome
    // bitmap, and a canvas made to match it would lose its colours.
    HBITMAP canvas = memory ? CreateCompatibleBitmap(dc, size.cx, size.cy) : nullptr;
    if (!memory || !canvas) {
        if (memory) DeleteDC(memory);
        return;
    }
    HGDIOBJ old = SelectObject(memory, canvas);
    // A single picture asks for the background at its scaled size, the area it will cover on the
    // screen.
    const bool captured = mixed ? CaptureBackground(memory, size.cx, size.cy)
                                : CaptureBackground(memory, ScaleWidth(size.cx), ScaleY(size.cy));
    if (captured) {
        for (const Image& record : images) {
            MaskedImage image;
            // A picture that cannot be loaded or masked is left out, and the others are still
            // drawn.
            if (!PrepareMaskedImage(GetBitmapModule(record.id), record.id, dc, image)) continue;
            DrawMaskedPicture(memory, record.x, record.y, image);
            if (!mixed) {
                // Stored for GetRectInParent, which OnPaint uses right after this. A mixed picture
                // leaves it alone and keeps the window's own size.
                minWidth_ = ScaleWidth(image.width);
                minHeight_ = ScaleY(image.height);
            }
            FreeMaskedImage(image);
        }
        BlitToScreen(dc, memory, size.cx, size.cy);
    }
    // The canvas has to be deselected before it can be deleted.
    SelectObject(memory, old);
    DeleteObject(canvas);
    DeleteDC(memory);
}

// A mixed canvas already has the window's size and is copied one to one; a single picture is
// stretched, at scale 1.25 from 32 by 24 to 40 by 30.
void CBitmapCtrl::BlitToScreen(HDC target, HDC source, int width, int height) {
    if (IsImageMixed())
        BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY);
    else
        StretchBlt(target, 0, 0, ScaleWidth(width), ScaleY(height), source, 0, 0, width, height,
                   SRCCOPY);
}

// ---- Clickable pictures -----------------------------------------------------------------------

void CClickBitmap::OnShowDisplay(int argument) {
    // A fast second click arrives as a click.
    if (window_)
        SetClassLongW(window_, GCL_STYLE,
                      static_cast<LONG>(GetClassLongW(window_, GCL_STYLE) & ~CS_DBLCLKS));
    CBitmapCtrl::OnShowDisplay(argument);
}

// Looks at cursor and click messages first and hands the rest, painting included, to the base
// class. Answering WM_SETCURSOR with 1 ends its handling, so the default does not put the arrow
// back.
LRESULT CClickBitmap::OnMessage(CMsgInfo& message) {
    if (message.Message() == WM_SETCURSOR) {
        OnSetCursor();
        return 1;
    }
    // A click that OnPictureClick answers with 0 goes on to the normal handling.
    if (message.Message() == WM_LBUTTONDOWN && OnPictureClick(message)) return 1;
    return CBitmapCtrl::OnMessage(message);
}

void CClickBitmap::OnSetCursor() {
    // A disabled or hidden picture leaves the cursor as it is.
    if (IsWindowEnabled(window_) && IsWindowVisible(window_))
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
}

INT_PTR CClickBitmap::OnPictureClick(CMsgInfo&) {
    // Does nothing but report the click as handled; derived classes put their action here.
    return 1;
}

INT_PTR CActionBitmap::OnPictureClick(CMsgInfo& message) {
    std::vector<std::string> action;
    if (SUCCEEDED(data_->GetFeatureAttributeValues(GetFeatureName(), "*Action:", action))) {
        // Needs the word OpenDialog and the dialog's name after it. Any other action opens
        // nothing, but the page is still told of a change.
        if (action.size() > 1 && action[0] == "OpenDialog") OpenDialog(action[1]);
        message.PostSettingsChanged();
    }
    return 1;
}

// Moves to the next option that can be chosen. The index is turned into one of the shown list
// first, which is the form ChangeSelection is given.
INT_PTR CSelectOptionBitmap::OnPictureClick(CMsgInfo& message) {
    if (!info_) return 1;
    std::u16string dlls;
    data_->GetDefaultDll("String", dlls);
    // Handed to ChangeSelection with this window, so that a message about a conflict can be built
    // from the default "String" modules.
    CCstMessageCreator creator(data_, dlls, window_);
    if (info_->ChangeSelection(&creator, info_->IndexToShown(info_->NextSelectableIndex()))) {
        // Set just when the change went through. ChangeSelection has already put the new value
        // into info_, so the next ReadValue may find no difference, and this flag makes
        // NeedsRedraw ask for the redraw all the same.
        clicked_ = true;
        message.PostSettingsChanged();
    }
    return 1;
}

bool CSelectOptionBitmap::NeedsRedraw(int flags, bool valueChanged) {
    return CClickBitmap::NeedsRedraw(flags, valueChanged) || clicked_;
}

void CSelectOptionBitmap::Redraw() {
    // Cleared before drawing, so one click forces one redraw and later refreshes go by flags and
    // value again.
    clicked_ = false;
    CClickBitmap::Redraw();
}

}  // namespace Qzpf
