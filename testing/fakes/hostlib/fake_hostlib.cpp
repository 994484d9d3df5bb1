// A recording stand-in for the outside host-based page-description library:
// every export the render plug-in binds, each logging its call with its
// arguments (byte arrays as their length and a hash) and answering 0. Calls
// can be made to fail through QzFakeRx_FailCall or the environment variable
// QZ_FAKE_RX_FAIL ("RX_Name" or "RX_Name:n" for the n-th call only). With a
// spool file path in the output record it writes the job header data and one
// line per shown page into that file, as a library that spools for a later
// resend does.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/machine.h"

// The library's handle, as the driver passes it back on every call.
using RxHandle = uint32_t;

namespace {

// One planned failure for a function name. Call counts the calls against it under the lock, and
// the entry stays in the map once it has fired, until it is replaced or QzFakeRx_Reset clears it.
struct Failure {
    int nth = 0;  // 0: every call
    // The environment variable has no field for a result, so a failure planned that way answers
    // this default. QzFakeRx_FailCall supplies its own.
    int32_t result = -1;
    // Calls matched since this entry was stored. Storing a new entry for the same name starts
    // again from 0.
    int seen = 0;
};

// What the recorder knows, shared by the library's entry points and the QzFakeRx_ control
// functions.
struct State {
    // Guards the fields below. It is not recursive, and Call, Keep, Spool and
    // ReadEnvironmentFailure each take it themselves, so a function must release it before calling
    // one of them.
    std::mutex lock;
    std::string log;
    std::map<std::string, Failure> failures;
    // Copies of the records passed in, by kind. They are copied because the caller's memory need
    // not outlive the call.
    std::map<std::string, std::vector<uint8_t>> records;
    // Taken from the output record in RX_Initialize. While it is empty, Spool writes nothing.
    std::string spoolPath;
    // Pages shown since the last QzFakeRx_Reset. A new job or a new RX_Initialize does not restart
    // the count.
    int pages = 0;
};

// The local static is built on first use, so the state exists however early the first call comes.
State& S() {
    static State s;
    return s;
}

// The 32-bit FNV-1a hash: xor in a byte, then multiply, wrapping in unsigned arithmetic. A null
// pointer gives 0, while zero bytes at a real address give the start value.
uint32_t Hash(const void* p, size_t n) {
    if (!p) return 0;
    uint32_t h = 2166136261u;
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
    return h;
}

// Shows null as "[0:00000000]" and an empty array at a real address as "[0:811c9dc5]", so a log
// can tell the two apart. For null the length is printed as 0 whatever n says.
std::string Bytes(const void* p, size_t n) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "[%zu:%08x]", p ? n : 0, Hash(p, n));
    return buf;
}

// Nine significant digits are enough to tell any two floats apart. The price is visible rounding:
// 0.1f is logged as 0.100000001.
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Logs one call and returns the answer (0, or the injected failure).
int32_t Call(const char* name, const std::string& args) {
    // Held to the end, so a log line and the count that goes with it cannot be split by another
    // thread. The line is added before the failure lookup, so failed calls show in the log too.
    std::lock_guard lock(S().lock);
    S().log += name;
    S().log += "(" + args + ")\n";
    auto it = S().failures.find(name);
    if (it == S().failures.end()) return 0;
    // A reference, so that the count below is kept in the map and not in a copy.
    Failure& f = it->second;
    ++f.seen;
    // With nth 2 the first call answers 0, the second answers the planned result, and the third
    // answers 0 again.
    if (f.nth == 0 || f.seen == f.nth) return f.result;
    return 0;
}

// Turns the variable into an entry of the failure map. RX_Initialize runs it each time, so the
// entry replaces one that QzFakeRx_FailCall stored earlier for the same name, and its count begins
// at 0.
void ReadEnvironmentFailure() {
    const char* spec = std::getenv("QZ_FAKE_RX_FAIL");
    if (!spec || !*spec) return;
    std::string s(spec);
    Failure f;
    const size_t colon = s.find(':');
    if (colon != std::string::npos) {
        // For "RX_DrawPath:2" this reads 2, and the resize then cuts the text to "RX_DrawPath",
        // the key Call looks up. Without a colon nth stays 0.
        f.nth = std::atoi(s.c_str() + colon + 1);
        s.resize(colon);
    }
    std::lock_guard lock(S().lock);
    S().failures[s] = f;
}

// Replaces the stored copy of one kind. The caller vouches for n readable bytes at p.
void Keep(const char* which, const void* p, size_t n) {
    std::lock_guard lock(S().lock);
    if (!p) {
        // A null record leaves an empty entry, not a missing one. QzFakeRx_Record then finds the
        // kind and reports size 0.
        S().records[which].clear();
        return;
    }
    const auto* b = static_cast<const uint8_t*>(p);
    S().records[which].assign(b, b + n);
}

// Appends bytes to the spool file, opening and closing it on every call, so the data has left the
// stream by the time the entry point returns.
void Spool(const void* p, size_t n) {
    std::string path;
    {
        // The lock covers only the copy of the path, so it is not held during file access.
        std::lock_guard lock(S().lock);
        path = S().spoolPath;
    }
    if (path.empty()) return;
    std::ofstream out(qz::NativePath(qz::ToUtf16(path)), std::ios::binary | std::ios::app);
    out.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
}

// Reads four bytes, lowest first, at any alignment. The top byte is widened to unsigned before its
// shift, because a value of 128 or more moved up 24 bits would not fit an int.
uint32_t Le32(const void* p, size_t at) {
    const auto* b = static_cast<const uint8_t*>(p);
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Writes values out readably where Bytes would only hash them: 1.5 and 2 become "{1.5,2}". A null
// pointer gives "{}".
std::string Floats(const float* p, size_t n) {
    std::string s = "{";
    for (size_t i = 0; p && i < n; ++i) s += (i ? "," : "") + Num(p[i]);
    return s + "}";
}

#define ARGS(...) Args(__VA_ARGS__)
template <typename... T>
std::string Args(const T&... parts) {
    std::string s;
    ((s += (s.empty() ? "" : ","), s += parts), ...);
    return s;
}
std::string I(long long v) {
    return std::to_string(v);
}
std::string F(double v) {
    return Num(v);
}

// How many bytes of a colour may be read for its kind: three for kind 4, one for kind 3. For other
// kinds the answer is 0, so the pointer is not read.
size_t ColourLength(int32_t kind) {
    return kind == 4 ? 3 : kind == 3 ? 1 : 0;
}

}  // namespace

extern "C" {

// ---- control ----

const char* QzFakeRx_Log() {
    // The caller gets a separate copy, so later library calls can extend the log without
    // disturbing it. The pointer holds until the next QzFakeRx_Log.
    static std::string copy;
    std::lock_guard lock(S().lock);
    copy = S().log;
    return copy.c_str();
}

// Also drops planned failures, so QzFakeRx_FailCall has to come after it. Pointers handed out by
// QzFakeRx_Record are no longer valid afterwards.
void QzFakeRx_Reset() {
    std::lock_guard lock(S().lock);
    S().log.clear();
    S().failures.clear();
    S().records.clear();
    S().spoolPath.clear();
    S().pages = 0;
}

// The nth call from now of `name` (0: every call) answers `result`.
void QzFakeRx_FailCall(const char* name, int nth, int32_t result) {
    std::lock_guard lock(S().lock);
    // One entry per name: a second plan for the same function replaces the first. For
    // RX_Initialize a nonzero result shows up as a null handle, not as the number itself.
    S().failures[name] = Failure{nth, result, 0};
}

// The last record of a kind ("device", "output", "init", "colour", "debug",
// "module", "header", "trailer"), or null.
const uint8_t* QzFakeRx_Record(const char* which, uint32_t* size) {
    // The lock protects the lookup only. The returned pointer leads into the stored copy and holds
    // until that kind is recorded again or QzFakeRx_Reset runs.
    std::lock_guard lock(S().lock);
    auto it = S().records.find(which);
    if (it == S().records.end()) {
        *size = 0;
        return nullptr;
    }
    *size = static_cast<uint32_t>(it->second.size());
    return it->second.data();
}

// ---- the library ----

RxHandle RX_Initialize(void* device, void* output, void* init, void* colour, void* debug,
                       void* module) {
    // Comes before the Call below, so that a failure naming RX_Initialize already applies to this
    // call.
    ReadEnvironmentFailure();
    // The records are copied even if the call is then made to fail. Each pointer may be null, but
    // otherwise must cover the full size given here.
    Keep("device", device, 296);
    Keep("output", output, 540);
    Keep("init", init, 236);
    Keep("colour", colour, 14380);
    Keep("debug", debug, 268);
    Keep("module", module, 264);
    if (output) {
        // The path is a field of at most 260 bytes at offset 268. strnlen keeps the read inside
        // the field when no terminator is present. With a null output record the earlier path
        // stays in force.
        const char* spool = static_cast<const char*>(output) + 268;
        std::lock_guard lock(S().lock);
        S().spoolPath.assign(spool, strnlen(spool, 260));
    }
    const int32_t r = Call("RX_Initialize", "");
    // The answer is a handle, so success and failure swap round: 0 from Call becomes a nonzero
    // handle, and an injected failure becomes 0.
    return r == 0 ? 0x51 : 0;
}
// Clears nothing. The log and the records can still be read after the driver has finished with the
// library.
int32_t RX_Finalize(RxHandle h) {
    return Call("RX_Finalize", I(h));
}
int32_t RX_StartJob(RxHandle h, int32_t a) {
    return Call("RX_StartJob", ARGS(I(h), I(a)));
}
int32_t RX_SetRasterSmoothingMode(RxHandle h, int32_t a, int32_t b) {
    return Call("RX_SetRasterSmoothingMode", ARGS(I(h), I(a), I(b)));
}
int32_t RX_StartPage(RxHandle h, const void* b, const void* out, const void* a) {
    return Call("RX_StartPage", ARGS(I(h), Bytes(b, 20), Bytes(out, 540), Bytes(a, 48)));
}
// Appears in the log as a hash only. The "colour" record that QzFakeRx_Record returns remains the
// one given to RX_Initialize.
int32_t RX_SetColorParameter(RxHandle h, const void* colour) {
    return Call("RX_SetColorParameter", ARGS(I(h), Bytes(colour, 14380)));
}
int32_t RX_EndPage(RxHandle h, int32_t v) {
    return Call("RX_EndPage", ARGS(I(h), I(v)));
}
int32_t RX_ShowPage(RxHandle h) {
    int page;
    {
        // The inner block frees the lock before Spool and Call take it again. The increment comes
        // first, so the first page is number 1.
        std::lock_guard lock(S().lock);
        page = ++S().pages;
    }
    const std::string line = "page " + std::to_string(page) + "\n";
    // Written before Call decides the answer, so a page whose call is made to fail is still
    // counted and still has its line.
    Spool(line.data(), line.size());
    return Call("RX_ShowPage", I(h));
}
int32_t RX_EndJob(RxHandle h) {
    return Call("RX_EndJob", I(h));
}
int32_t RX_InitClip(RxHandle h) {
    return Call("RX_InitClip", I(h));
}
int32_t RX_InitPath(RxHandle h) {
    return Call("RX_InitPath", I(h));
}
int32_t RX_ClosePath(RxHandle h) {
    return Call("RX_ClosePath", I(h));
}
int32_t RX_DrawPath(RxHandle h) {
    return Call("RX_DrawPath", I(h));
}
int32_t RX_ClipPath(RxHandle h, int32_t v) {
    return Call("RX_ClipPath", ARGS(I(h), I(v)));
}
int32_t RX_SetAxis(RxHandle h, float a, float b, float c, float d, float e, float f) {
    return Call("RX_SetAxis", ARGS(I(h), F(a), F(b), F(c), F(d), F(e), F(f)));
}
int32_t RX_SetRectangleClip(RxHandle h, int32_t n, const int32_t* p, const int32_t* q) {
    std::string s = ARGS(I(h), I(n));
    // Takes one pair from each list per rectangle. With n 1, p {10,20} and q {30,40}, the handle
    // and count are followed by "10,20,30,40". If either list is null, nothing follows the count.
    for (int32_t i = 0; p && q && i < n; ++i)
        s += "," + I(p[2 * i]) + "," + I(p[2 * i + 1]) + "," + I(q[2 * i]) + "," + I(q[2 * i + 1]);
    return Call("RX_SetRectangleClip", s);
}
int32_t RX_SetLineWidth(RxHandle h, float v) {
    return Call("RX_SetLineWidth", ARGS(I(h), F(v)));
}
int32_t RX_SetMiterLimit(RxHandle h, float v) {
    return Call("RX_SetMiterLimit", ARGS(I(h), F(v)));
}
int32_t RX_SetLineCap(RxHandle h, uint8_t v) {
    return Call("RX_SetLineCap", ARGS(I(h), I(v)));
}
int32_t RX_SetLineJoin(RxHandle h, uint8_t v) {
    return Call("RX_SetLineJoin", ARGS(I(h), I(v)));
}
int32_t RX_AdjustStroke(RxHandle h, uint8_t v) {
    return Call("RX_AdjustStroke", ARGS(I(h), I(v)));
}
int32_t RX_SetFillMode(RxHandle h, uint8_t v) {
    return Call("RX_SetFillMode", ARGS(I(h), I(v)));
}
int32_t RX_SetDrawMode(RxHandle h, uint8_t v) {
    return Call("RX_SetDrawMode", ARGS(I(h), I(v)));
}
int32_t RX_SetLineType(RxHandle h, int32_t type, float offset, int32_t n, const float* d) {
    return Call("RX_SetLineType", ARGS(I(h), I(type), F(offset), I(n), Floats(d, n)));
}
int32_t RX_SetRopMode(RxHandle h, int32_t kind, uint32_t value) {
    return Call("RX_SetRopMode", ARGS(I(h), I(kind), I(value)));
}
int32_t RX_SetSolidColor(RxHandle h, int32_t slot, int32_t kind, const uint8_t* c) {
    return Call("RX_SetSolidColor", ARGS(I(h), I(slot), I(kind), Bytes(c, ColourLength(kind))));
}
int32_t RX_SetHatchPattern(RxHandle h, const int32_t* o, int32_t slot, int32_t kind, int32_t bgKind,
                           int32_t hatch, const uint8_t* c, const uint8_t* bg, int32_t bgMode,
                           int32_t low) {
    // o is read without a check and must point at two values. The two colours are measured
    // separately, as their kinds can differ.
    return Call("RX_SetHatchPattern", ARGS(I(h), I(o[0]), I(o[1]), I(slot), I(kind), I(bgKind),
                                           I(hatch), Bytes(c, ColourLength(kind)),
                                           Bytes(bg, ColourLength(bgKind)), I(bgMode), I(low)));
}
int32_t RX_SetMaskPattern(RxHandle h, const int32_t* o, int32_t slot, int32_t kind, int32_t bgKind,
                          int32_t one, const uint8_t* c, const uint8_t* bg, int32_t bgMode,
                          int32_t w, int32_t ht, const uint8_t* mask) {
    // Mask rows are padded to whole bytes: a width of 10 takes 2 bytes, so 4 rows hash 8 bytes.
    // The cast makes the product a size_t before it is formed.
    return Call("RX_SetMaskPattern",
                ARGS(I(h), I(o[0]), I(o[1]), I(slot), I(kind), I(bgKind), I(one),
                     Bytes(c, ColourLength(kind)), Bytes(bg, ColourLength(bgKind)), I(bgMode), I(w),
                     I(ht), Bytes(mask, static_cast<size_t>(ht) * ((w + 7) / 8))));
}
int32_t RX_SetRasterPattern(RxHandle h, const int32_t* o, int32_t slot, int32_t kind, int32_t bits,
                            int32_t w, int32_t ht, int32_t flag, uint16_t length,
                            const uint8_t* data) {
    return Call("RX_SetRasterPattern", ARGS(I(h), I(o[0]), I(o[1]), I(slot), I(kind), I(bits), I(w),
                                            I(ht), I(flag), Bytes(data, length)));
}
int32_t RX_SetGraphicsMode(RxHandle h, int32_t a, int32_t b) {
    return Call("RX_SetGraphicsMode", ARGS(I(h), I(a), I(b)));
}
int32_t RX_SetPatternResolution(RxHandle h, int32_t v) {
    return Call("RX_SetPatternResolution", ARGS(I(h), I(v)));
}
int32_t RX_MovePoint(RxHandle h, float x, float y) {
    return Call("RX_MovePoint", ARGS(I(h), F(x), F(y)));
}
int32_t RX_AddLinePath(RxHandle h, int32_t n, const void* p) {
    // Two floats for each of the n points, so n 3 logs six values.
    return Call("RX_AddLinePath", ARGS(I(h), I(n), Floats(static_cast<const float*>(p), 2 * n)));
}
int32_t RX_AddBezierPath(RxHandle h, int32_t n, const void* p) {
    // Six floats, or three points, for each of the n curves.
    return Call("RX_AddBezierPath", ARGS(I(h), I(n), Floats(static_cast<const float*>(p), 6 * n)));
}
int32_t RX_AddRectanglePath(RxHandle h, float a, float b) {
    return Call("RX_AddRectanglePath", ARGS(I(h), F(a), F(b)));
}
int32_t RX_DrawLine(RxHandle h, int32_t n, const void* p) {
    // Hashes n + 1 four-byte units: 12 bytes for n 2. The coordinates themselves do not appear in
    // the log.
    return Call("RX_DrawLine", ARGS(I(h), I(n), Bytes(p, 4 * (static_cast<size_t>(n) + 1))));
}
int32_t RX_DrawBezier(RxHandle h, int32_t n, float x, float y, const float* p) {
    return Call("RX_DrawBezier", ARGS(I(h), I(n), F(x), F(y), Floats(p, 6 * n)));
}
int32_t RX_DrawRectangle(RxHandle h, float a, float b, float c, float d, int32_t one) {
    return Call("RX_DrawRectangle", ARGS(I(h), F(a), F(b), F(c), F(d), I(one)));
}
// Defines an entry point with six floats. The name is also turned into the logged text, so the
// export and the key for a planned failure cannot drift apart.
#define SHAPE6(name)                                                                 \
    int32_t name(RxHandle h, float a, float b, float c, float d, float e, float f) { \
        return Call(#name, ARGS(I(h), F(a), F(b), F(c), F(d), F(e), F(f)));          \
    }
#define SHAPE5(name)                                                        \
    int32_t name(RxHandle h, float a, float b, float c, float d, float e) { \
        return Call(#name, ARGS(I(h), F(a), F(b), F(c), F(d), F(e)));       \
    }
SHAPE6(RX_AddEllipseArcPath)
SHAPE6(RX_AddEllipseChordPath)
SHAPE6(RX_AddEllipsePiePath)
SHAPE6(RX_AddRoundRectanglePath)
SHAPE6(RX_DrawEllipseArc)
SHAPE6(RX_DrawEllipseChord)
SHAPE6(RX_DrawEllipsePie)
SHAPE6(RX_DrawRoundRectangle)
SHAPE5(RX_DrawCircleArc)
SHAPE5(RX_DrawCirclePie)

int32_t RX_DrawDataFont(RxHandle h, float x, float y, uint32_t v, const uint8_t* block) {
    // The block carries its own length at offset 4, and that many bytes are hashed from the start
    // of the block. The job header below differs: its length leaves out the first 8 bytes.
    return Call("RX_DrawDataFont", ARGS(I(h), F(x), F(y), I(v), Bytes(block, Le32(block, 4))));
}
int32_t RX_DrawImageMask(RxHandle h, float x, float y, float m0, float m1, float m2, float m3,
                         float m4, float m5, int32_t w, int32_t ht, int32_t flag, uint32_t n,
                         const uint8_t* data) {
    return Call("RX_DrawImageMask", ARGS(I(h), F(x), F(y), F(m0), F(m1), F(m2), F(m3), F(m4), F(m5),
                                         I(w), I(ht), I(flag), Bytes(data, n)));
}
int32_t RX_DrawImage(RxHandle h, const float* placement, int32_t w, int32_t ht, int32_t prefixFlag,
                     int32_t prefixKind, uint32_t prefixLength, int32_t tailFlag, int32_t format,
                     int32_t paletteKind, int32_t entries, int32_t paletteLength,
                     const uint8_t* palette, int32_t t1, int32_t t2, int32_t compression,
                     uint32_t dataLength, const uint8_t* prefix, const uint8_t* data,
                     int32_t zero) {
    // The prefix and the palette are logged where their lengths stand, not in parameter order.
    // Eight floats are read from placement unless it is null.
    return Call("RX_DrawImage",
                ARGS(I(h), Floats(placement, 8), I(w), I(ht), I(prefixFlag), I(prefixKind),
                     Bytes(prefix, prefixLength), I(tailFlag), I(format), I(paletteKind),
                     I(entries), Bytes(palette, paletteLength), I(t1), I(t2), I(compression),
                     Bytes(data, dataLength), I(zero)));
}
int32_t RX_SendJobHeader(RxHandle h, const void* record) {
    // The length at offset 4 counts only the data after the first 8 bytes. A length of 100 means
    // 108 bytes are kept as the record, while 100 are spooled and hashed.
    const uint32_t n = Le32(record, 4);
    Keep("header", record, 8 + n);
    Spool(static_cast<const uint8_t*>(record) + 8, n);
    return Call("RX_SendJobHeader", ARGS(I(h), Bytes(static_cast<const uint8_t*>(record) + 8, n)));
}
int32_t RX_SendJobTrailer(RxHandle h, const void* record) {
    const uint32_t n = Le32(record, 4);
    // Kept and logged like the header, but not written to the spool file.
    Keep("trailer", record, 8 + n);
    return Call("RX_SendJobTrailer", ARGS(I(h), Bytes(static_cast<const uint8_t*>(record) + 8, n)));
}
// Bound but never called.
int32_t RX_DrawScanline(RxHandle h) {
    return Call("RX_DrawScanline", I(h));
}
int32_t RX_DrawFont(RxHandle h) {
    return Call("RX_DrawFont", I(h));
}
int32_t RX_GetMemSize(RxHandle h) {
    return Call("RX_GetMemSize", I(h));
}
int32_t RX_SetLogFont(RxHandle h) {
    return Call("RX_SetLogFont", I(h));
}
int32_t RX_DrawCodeFont(RxHandle h) {
    return Call("RX_DrawCodeFont", I(h));
}
int32_t RX_ErrorFinalize(RxHandle h) {
    return Call("RX_ErrorFinalize", I(h));
}

}  // extern "C"
