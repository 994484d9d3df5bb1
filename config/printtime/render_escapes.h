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

#include "platform/base/wintypes.h"

namespace Qzpf {

// "QZD" and one letter, most significant byte first.
inline constexpr int kEscapeQZDj = 0x515A446A;  // the render data packet
inline constexpr int kEscapeQZDl = 0x515A446C;  // the plug-in announces itself
inline constexpr int kEscapeQZDm = 0x515A446D;  // questions, by sub-code
inline constexpr int kEscapeQZDn = 0x515A446E;  // the job-information file to write
inline constexpr int kEscapeQZDo = 0x515A446F;  // PostScript text for an injection point

// QZDm sub-codes.
inline constexpr DWORD kQzdmAnnounced = 2;
inline constexpr DWORD kQzdmUnidrvDevmode = 3;
inline constexpr DWORD kQzdmPostScriptDevmode = 4;
inline constexpr DWORD kQzdmSettings = 5;
inline constexpr DWORD kQzdmJobStarted = 6;
// The QZDm sub-code 2 answer of a render side that holds the announcement.
inline constexpr DWORD kRenderAnnounced = 2;

// Escapes of the Unidrv render plug-in.
inline constexpr int kEscapePagePlace = 0x5001;
inline constexpr int kEscapeDrawingBracket = 0x5003;
inline constexpr int kEscapeHeaderFooter = 0x5007;
inline constexpr int kEscapeRenderBlock = 0x5028;
inline constexpr int kEscapeFormRegistration = 0x502B;
inline constexpr int kEscapeMarkingData = 0x502E;
inline constexpr int kEscapeRenderData = 0x5034;
inline constexpr int kEscapeExtraPage = 0x5044;

// The size of a DEVMODEW without driver-extra bytes: the least render
// DEVMODE answer taken.
inline constexpr DWORD kPublicDevmodeSize = 220;
// 0x5028's answer.
inline constexpr size_t kRenderBlockSize = 12;
// 0x5001's answer.
inline constexpr size_t kPagePlaceRecordSize = 44;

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
