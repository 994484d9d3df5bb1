// The private printer escapes between the configuration plug-in's document
// events and the render plug-in of the same device context: their numbers,
// sub-codes and the sizes of the blocks they carry. The configuration side
// sends them, the render side answers them; both use the numbers here.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

namespace Qzpf {

// "QZD" and one letter, most significant byte first.
inline constexpr int kEscapeQZDj = 0x515A446A;  // the render data packet
inline constexpr int kEscapeQZDl = 0x515A446C;  // the plug-in announces itself
inline constexpr int kEscapeQZDm = 0x515A446D;  // questions, by sub-code
inline constexpr int kEscapeQZDn = 0x515A446E;  // the job-information file to write
inline constexpr int kEscapeQZDo = 0x515A446F;  // PostScript text for an injection point
// "QZPV": a job-information record after the signature "QZPS".
inline constexpr int kEscapeQZPV = 0x515A5056;
inline constexpr DWORD kQzpsSignature = 0x515A5053;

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
inline constexpr int kEscapePaperOffset = 0x5004;
inline constexpr int kEscapeGetHeaderFooter = 0x5006;
inline constexpr int kEscapeHeaderFooter = 0x5007;
inline constexpr int kEscapeHeaderBracket = 0x5008;
inline constexpr int kEscapeHeaderFooterPage = 0x500D;
inline constexpr int kEscapeRenderBlock = 0x5028;
inline constexpr int kEscapeSetRenderBlock = 0x5029;
inline constexpr int kEscapeFormRegistration = 0x502B;
inline constexpr int kEscapeMarkingData = 0x502E;
inline constexpr int kEscapeSetRenderData = 0x5033;
inline constexpr int kEscapeRenderData = 0x5034;
inline constexpr int kEscapeJobId = 0x5043;
inline constexpr int kEscapeExtraPage = 0x5044;

// The size of a DEVMODEW without driver-extra bytes: the least render
// DEVMODE answer taken.
inline constexpr DWORD kPublicDevmodeSize = 220;
// 0x5028's answer and 0x5029's input.
inline constexpr size_t kRenderBlockSize = 12;
// 0x5001's answer.
inline constexpr size_t kPagePlaceRecordSize = 44;
// 0x5006's answer and 0x5007's input.
inline constexpr size_t kHeaderFooterRecordSize = 768;
// 0x5033's input and 0x5034's answer: the job-owner information record.
inline constexpr size_t kJobOwnerRecordSize = 850;

}  // namespace Qzpf
