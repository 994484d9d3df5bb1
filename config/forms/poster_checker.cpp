#include "config/forms/poster_checker.h"

namespace Qzpf {

bool CCstPosterChecker::CollectValues(const std::string&, const std::string&) {
    conflict_ = false;
    return conflict_ && data_;
}

bool CCstPosterChecker::ShowConflictMessage() {
    return conflict_;
}

}  // namespace Qzpf
