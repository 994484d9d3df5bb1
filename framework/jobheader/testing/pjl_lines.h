// The PJL lines the job header commands write, as the tests of those commands expect them.
#pragma once

#include <string>

namespace qztest {

// `@PJL SET JOBATTR="@<code>=<value>"` and its line end.
inline std::string Attr(const std::string& code, const std::string& value) {
    return "@PJL SET JOBATTR=\"@" + code + "=" + value + "\"\n";
}
// `@PJL SET <name>=<value>` and its line end.
inline std::string Set(const std::string& name, const std::string& value) {
    return "@PJL SET " + name + "=" + value + "\n";
}

}  // namespace qztest
