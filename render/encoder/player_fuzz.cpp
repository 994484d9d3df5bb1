// Plays arbitrary bytes as a stored page: the player and the stream reader
// must stop with a result, never read past the page or allocate what the page
// only claims. The first byte chooses where a control entry splits the page.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "platform/kernel/machine.h"
#include "render/encoder/encoder.h"
#include "render/encoder/player.h"
#include "render/encoder/rxlib.h"
#include "render/encoder/store.h"
#include "render/host/render_pdev.h"
#include "render/testing/null_render_core.h"

namespace {

// Every library entry answers 0.
template <typename Fn>
struct StubOf;
// The primary template is only declared, so Stub on anything but a plain function pointer type
// fails to compile. This specialization takes the return and argument types apart to build a
// function of exactly that signature.
template <typename R, typename... A>
struct StubOf<R (*)(A...)> {
    // R{} value-initializes the result, which is 0 for the integer returns used here, and the
    // arguments are never touched.
    static R Call(A...) { return R{}; }
};
// The table holds untyped pointers, so the signature is lost here. The caller must name the same
// function type that the entry is later called through, because a call through another type is
// undefined behaviour.
template <typename Fn>
void* Stub() {
    return reinterpret_cast<void*>(&StubOf<Fn>::Call);
}

RX_ENTRY_TABLE* Entries() {
    static RX_ENTRY_TABLE table = [] {
        RX_ENTRY_TABLE t;
        // Each slot first gets the stub that takes only a handle, so none stays null. This loop
        // has to run before the assignments below, which replace the slots whose signature has
        // further arguments.
        for (void*& p : t.entries) p = Stub<RX_HandleFn>();
        t.entries[kRxSetAxis] = Stub<RX_Float6Fn>();
        t.entries[kRxSetRectangleClip] = Stub<RX_SetRectangleClipFn>();
        t.entries[kRxClipPath] = Stub<RX_IntFn>();
        t.entries[kRxSetLineWidth] = t.entries[kRxSetMiterLimit] = Stub<RX_FloatFn>();
        for (RxEntry e :
             {kRxSetLineCap, kRxSetLineJoin, kRxAdjustStroke, kRxSetFillMode, kRxSetDrawMode})
            t.entries[e] = Stub<RX_ByteFn>();
        t.entries[kRxSetLineType] = Stub<RX_SetLineTypeFn>();
        t.entries[kRxSetRopMode] = Stub<RX_SetRopModeFn>();
        t.entries[kRxSetSolidColor] = Stub<RX_SetSolidColorFn>();
        t.entries[kRxSetHatchPattern] = Stub<RX_SetHatchPatternFn>();
        t.entries[kRxSetMaskPattern] = Stub<RX_SetMaskPatternFn>();
        t.entries[kRxSetRasterPattern] = Stub<RX_SetRasterPatternFn>();
        t.entries[kRxSetGraphicsMode] = Stub<RX_Int2Fn>();
        t.entries[kRxSetRasterSmoothingMode] = Stub<RX_Int2Fn>();
        t.entries[kRxMovePoint] = t.entries[kRxAddRectanglePath] = Stub<RX_Float2Fn>();
        t.entries[kRxAddLinePath] = t.entries[kRxAddBezierPath] = t.entries[kRxDrawLine] =
            Stub<RX_CountPointsFn>();
        for (RxEntry e : {kRxAddEllipseArcPath, kRxAddEllipseChordPath, kRxAddEllipsePiePath,
                          kRxAddRoundRectanglePath, kRxDrawEllipseArc, kRxDrawEllipseChord,
                          kRxDrawEllipsePie, kRxDrawRoundRectangle})
            t.entries[e] = Stub<RX_Float6Fn>();
        t.entries[kRxDrawCircleArc] = t.entries[kRxDrawCirclePie] = Stub<RX_Float5Fn>();
        t.entries[kRxDrawBezier] = Stub<RX_DrawBezierFn>();
        t.entries[kRxDrawRectangle] = Stub<RX_DrawRectangleFn>();
        t.entries[kRxDrawDataFont] = Stub<RX_DrawDataFontFn>();
        t.entries[kRxDrawImageMask] = Stub<RX_DrawImageMaskFn>();
        t.entries[kRxDrawImage] = Stub<RX_DrawImageFn>();
        // kRxEndPage takes an integer besides the handle, while kRxEndJob and kRxShowPage keep the
        // handle-only stub from the loop.
        t.entries[kRxStartJob] = t.entries[kRxEndPage] = t.entries[kRxSetPatternResolution] =
            Stub<RX_IntFn>();
        t.entries[kRxStartPage] = Stub<RX_StartPageFn>();
        t.entries[kRxSetColorParameter] = t.entries[kRxSendJobHeader] =
            t.entries[kRxSendJobTrailer] = Stub<RX_RecordFn>();
        return t;
    }();
    return &table;
}

// One encoder with its stubbed library. The encoder holds a pointer to the host member, so a
// Session must stay where it was built.
struct Session {
    qztest::NullRenderCore core{"qz_player_fuzz"};
    PDL_ENCODER* encoder = nullptr;
    RX_CONTEXT host;
    uint32_t pages = 0;

    Session() {
        encoder = CreateEncoder(&core, nullptr);
        host.entries = Entries();
        host.library = 1;
        host.colour.assign(kRxColourRecordSize, 0);
        encoder->host = &host;
        OpenEncoderOnHandle(encoder, reinterpret_cast<HANDLE>(1));
        BeginStoreSession(encoder, 1, 116, 16);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and reused by later ones, so encoder state carries over from one
    // input to the next.
    static Session s;
    // After 2000 pages the store session is started anew and numbering returns to 1, which bounds
    // what a long fuzzing run piles up.
    if (s.pages >= 2000) {
        ReleaseEncoderTables(s.encoder);
        BeginStoreSession(s.encoder, 1, 116, 16);
        s.pages = 0;
    }
    if (size == 0) return 0;
    // The first byte stays part of the page as well. With 10 bytes starting with 0x41, 65 % 10 = 5
    // puts the control entry after five bytes; a single byte gives split 1 and no entry.
    const size_t split = size > 1 ? data[0] % size : size;
    const uint32_t page = 1 + s.pages++;
    if (BeginPageStore(s.encoder, page) != 0) return 0;
    WriteEncoderBytes(s.encoder, static_cast<uint32_t>(split), data);
    if (split < size) {
        WriteStoreControl(s.encoder, 3, 4, "ctrl");
        WriteEncoderBytes(s.encoder, static_cast<uint32_t>(size - split), data + split);
    }
    EndPageStore(s.encoder);
    if (BeginPageReplay(s.encoder, page) != 0) return 0;
    // A small buffer makes longer operands exceed it.
    uint8_t buffer[64];
    // The bound ends the loop whatever the bytes make the reader return.
    for (int runs = 0; runs < 8; ++runs) {
        if (PlayStoredCommands(s.encoder, sizeof buffer, buffer) != 0) break;
        STORE_CONTROL_HEAD head;
        if (ReadControlEntry(s.encoder, &head) != 0) break;
        uint8_t control[65536];
        // The data behind a control head must be read off before the next run can begin.
        if (head.length && ReadStoreBytes(s.encoder, head.length, control) < 0) break;
    }
    CursorEndRead(&s.encoder->cursor);
    // A trap also fires in builds that compile assert out.
    if (s.encoder->liveBlocks != 0) __builtin_trap();  // every operand array was freed
    return 0;
}
