// The sample's job-type dialogs and their fields, as the job-type tests open
// and fill them.
#pragma once

namespace qztest {

// Templates of the sample's job-type dialogs.
inline constexpr int kSecurePrintTemplate = 2110;
inline constexpr int kSamplePrintTemplate = 2111;
inline constexpr int kMailboxTemplate = 2112;
inline constexpr int kPrivateMailboxTemplate = 2113;
inline constexpr int kPublicMailboxTemplate = 2114;
inline constexpr int kFormTemplate = 2115;
// Their fields.
inline constexpr int kUserIdField = 1270;
inline constexpr int kPasscodeField = 1272;
inline constexpr int kMailboxField = 1273;
inline constexpr int kDocNameField = 1275;
inline constexpr int kFormNameField = 1276;

}  // namespace qztest
