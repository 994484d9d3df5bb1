// The private printer escapes the document events send to the render
// plug-in of the same DC: their numbers, their input blocks and what the
// sender relies on in the answers. The render side serves them; for a
// PostScript printer it is the PostScript core's render plug-in of the
// driver package. An escape succeeds when ExtEscape answers more than 0.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/jobheader/render_escape_codes.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

// One QZDo block: {continuation, version 0x00010000, kind, page index}, a
// chunk of at most 65535 bytes and at least one 0 byte.
inline constexpr size_t kQzdoHeaderSize = 12;
inline constexpr size_t kQzdoChunkSize = 65535;
inline constexpr size_t kQzdoBlockSize = 65548;
inline constexpr DWORD kQzdoVersion = 0x00010000;

// ExtEscape on `dc` with byte spans; its answer.
int SendEscape(HDC dc, int escape, std::span<const BYTE> input, std::span<BYTE> output);

// QZDl {1, 0}; the answer is not used.
void AnnounceToRender(HDC dc);
// QZDm with `subCode` and an 8-byte answer: its first word (0 when the escape
// failed or the answer was left untouched).
DWORD AskRender(HDC dc, DWORD subCode);
// The two-step QZDm fetch of `subCode` (3, 4: the render DEVMODE; 5: the
// settings block): the size first, then the bytes. Empty when the first
// answer is not above 0 or below `minimumSize`, or when the second answer
// differs from the first.
std::vector<BYTE> FetchFromRender(HDC dc, DWORD subCode, DWORD minimumSize);

// The blocks one QZDo text goes out in (kind and page index in each). A text
// of k full chunks and a remainder r gives k blocks, then one for r when r is
// not 0 (an empty text gives one block with an empty chunk); the first block
// has continuation 0, every later one 1.
std::vector<std::vector<BYTE>> BuildQzdoBlocks(WORD kind, WORD pageIndex, std::string_view text);
// Sends those blocks through one reused buffer; the answers are not used.
void SendQzdoText(HDC dc, WORD kind, WORD pageIndex, std::string_view text);

// The two-step fetch of 0x502E or 0x5034: a 16-bit 0 with a 4-byte answer
// (the size), then a 16-bit 1 with a buffer of that size. The bytes, or
// empty when a step failed or the size is 0.
std::vector<BYTE> FetchRenderData(HDC dc, int escape);

// QZDn: the UTF-16 name with its terminating NUL. True when the render side
// took it.
bool SendJobInfoFileName(HDC dc, std::u16string_view name);
// QZDj: the packet. True when the render side took it.
bool SendRenderPacket(HDC dc, std::span<const BYTE> packet);

}  // namespace Qzpf
