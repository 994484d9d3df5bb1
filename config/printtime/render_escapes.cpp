/*
 * Wraps the private escapes through which the configuration side talks to the render side of a
 * printer DC. Requests are packed byte by byte in little-endian order and go out through
 * SendEscape. Fetches take two steps, first the size and then the data, and yield an empty vector
 * on refusal or an unacceptable size. Longer text is split into fixed-size blocks, which are
 * either sent at once or returned to the caller.
 */
#include "config/printtime/render_escapes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/gdi/print_front.h"

namespace Qzpf {
namespace {

// No DEVMODE or settings block comes near this; a larger size from the
// render side is refused rather than allocated.
constexpr DWORD kMaxRenderAnswer = 1u << 24;

void PutLe32(BYTE* at, DWORD value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}
void PutLe16(BYTE* at, WORD value) {
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
}
DWORD GetLe32(const BYTE* at) {
    // Each byte is widened to DWORD before shifting, so a top byte of 0x80 or more does not shift
    // into the sign bit of an int. Bytes 2E 50 00 00 give 0x502E.
    return DWORD{at[0]} | DWORD{at[1]} << 8 | DWORD{at[2]} << 16 | DWORD{at[3]} << 24;
}

std::array<BYTE, 8> QzdmBlock(DWORD subCode) {
    std::array<BYTE, 8> block{};
    PutLe32(block.data(), subCode);
    return block;
}

void FillQzdoBlock(std::span<BYTE> block, DWORD continuation, WORD kind, WORD pageIndex,
                   std::string_view chunk) {
    // Clearing comes first because SendQzdoText reuses one buffer: a short last chunk would
    // otherwise be followed by the tail of the previous one. The chunk must fit behind the header.
    std::fill(block.begin(), block.end(), BYTE{0});
    PutLe32(block.data(), continuation);
    PutLe32(block.data() + 4, kQzdoVersion);
    PutLe16(block.data() + 8, kind);
    PutLe16(block.data() + 10, pageIndex);
    std::memcpy(block.data() + kQzdoHeaderSize, chunk.data(), chunk.size());
}

// Calls `each` with (continuation, chunk) for every block of the text.
template <typename Each>
void ForEachQzdoChunk(std::string_view text, Each each) {
    // Empty text still produces one block, with a header and no text.
    if (text.empty()) {
        each(0, text);
        return;
    }
    DWORD continuation = 0;
    for (size_t at = 0; at < text.size(); at += kQzdoChunkSize) {
        each(continuation, text.substr(at, kQzdoChunkSize));
        // Only the first block carries 0. A text one byte longer than kQzdoChunkSize gives two
        // blocks, marked 0 and 1, the second holding a single byte.
        continuation = 1;
    }
}

}  // namespace

int SendEscape(HDC dc, int escape, std::span<const BYTE> input, std::span<BYTE> output) {
    // An empty span goes out as a null pointer with length 0, which is how the size queries ask
    // without an output buffer.
    return ExtEscape(dc, escape, static_cast<int>(input.size()),
                     reinterpret_cast<LPCSTR>(input.empty() ? nullptr : input.data()),
                     static_cast<int>(output.size()),
                     reinterpret_cast<LPSTR>(output.empty() ? nullptr : output.data()));
}

void AnnounceToRender(HDC dc) {
    std::array<BYTE, 8> block{};
    PutLe32(block.data(), 1);
    SendEscape(dc, kEscapeQZDl, block, {});
}

DWORD AskRender(HDC dc, DWORD subCode) {
    const auto block = QzdmBlock(subCode);
    std::array<BYTE, 8> answer{};
    // A refusal and an answered value of 0 look the same to the caller.
    if (SendEscape(dc, kEscapeQZDm, block, answer) <= 0) return 0;
    return GetLe32(answer.data());
}

std::vector<BYTE> FetchFromRender(HDC dc, DWORD subCode, DWORD minimumSize) {
    const auto block = QzdmBlock(subCode);
    // Here the escape's return value is itself the size, unlike in FetchRenderData.
    const int first = SendEscape(dc, kEscapeQZDm, block, {});
    if (first <= 0) return {};
    const DWORD size = static_cast<DWORD>(first);
    if (size < minimumSize || size > kMaxRenderAnswer) return {};
    std::vector<BYTE> bytes(size);
    // The second call must return the same size as the first; otherwise the buffer may be only
    // partly filled and is discarded.
    if (SendEscape(dc, kEscapeQZDm, block, bytes) != first) return {};
    return bytes;
}

std::vector<std::vector<BYTE>> BuildQzdoBlocks(WORD kind, WORD pageIndex, std::string_view text) {
    std::vector<std::vector<BYTE>> blocks;
    ForEachQzdoChunk(text, [&](DWORD continuation, std::string_view chunk) {
        std::vector<BYTE>& block = blocks.emplace_back(kQzdoBlockSize);
        FillQzdoBlock(block, continuation, kind, pageIndex, chunk);
    });
    return blocks;
}

void SendQzdoText(HDC dc, WORD kind, WORD pageIndex, std::string_view text) {
    std::vector<BYTE> block(kQzdoBlockSize);
    ForEachQzdoChunk(text, [&](DWORD continuation, std::string_view chunk) {
        FillQzdoBlock(block, continuation, kind, pageIndex, chunk);
        SendEscape(dc, kEscapeQZDo, block, {});
    });
}

std::vector<BYTE> FetchRenderData(HDC dc, int escape) {
    // The first step byte selects the phase: 0 asks for the size, which arrives as four bytes in
    // the output, and 1 asks for the data.
    std::array<BYTE, 2> step{};
    std::array<BYTE, 4> sizeAnswer{};
    if (SendEscape(dc, escape, step, sizeAnswer) <= 0) return {};
    const DWORD size = GetLe32(sizeAnswer.data());
    if (size == 0 || size > kMaxRenderAnswer) return {};
    std::vector<BYTE> data(size);
    step[0] = 1;
    if (SendEscape(dc, escape, step, data) <= 0) return {};
    return data;
}

bool SendJobInfoFileName(HDC dc, std::u16string_view name) {
    // One extra unit leaves a terminating zero, so "AB" is sent as the six bytes 41 00 42 00 00
    // 00.
    std::vector<BYTE> bytes((name.size() + 1) * 2, 0);
    for (size_t i = 0; i < name.size(); ++i) PutLe16(bytes.data() + 2 * i, name[i]);
    return SendEscape(dc, kEscapeQZDn, bytes, {}) > 0;
}

bool SendRenderPacket(HDC dc, std::span<const BYTE> packet) {
    return SendEscape(dc, kEscapeQZDj, packet, {}) > 0;
}

}  // namespace Qzpf
