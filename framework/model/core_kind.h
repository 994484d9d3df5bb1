// The process-wide kind of core driver the plug-ins serve: 2 until a core has
// published its helper, then 1 for the PostScript core or 0 for Unidrv.
#pragma once

namespace Qzpf {

inline constexpr int kCoreKindUnidrv = 0;
inline constexpr int kCoreKindPostScript = 1;
inline constexpr int kCoreKindNone = 2;

int GetProcessCoreKind();
void SetProcessCoreKind(int kind);

}  // namespace Qzpf
