/*
 * Builds the one-line report of a stopped exception and sends it to the debugger output. The text
 * comes from walking the chain of nested causes, outermost first.
 */
#include "framework/util/entry_guard.h"

#include "platform/base/sysinfo.h"

namespace Qzpf {

namespace {

void AppendNested(const std::exception& e, std::string& text) {
    try {
        // Returns quietly when nothing is nested, which ends the recursion.
        std::rethrow_if_nested(e);
    } catch (const std::exception& cause) {
        text += ": ";
        text += cause.what();
        // Called inside the handler, while `cause` is still alive.
        AppendNested(cause, text);
    } catch (...) {
        text += ": (unknown exception)";
    }
}

}  // namespace

std::string DescribeException(const std::exception& e) {
    std::string text = e.what();
    AppendNested(e, text);
    return text;
}

void ReportStoppedException(const char* entry, const std::exception* e) noexcept {
    try {
        // A null entry name would be invalid for std::string, so it is replaced.
        std::string line = entry ? entry : "(entry)";
        line += ": stopped an exception: ";
        line += e ? DescribeException(*e) : std::string("(unknown exception)");
        line += "\n";
        OutputDebugStringA(line.c_str());
    } catch (...) {
        // Out of memory while reporting: the entry still answers its failure.
    }
}

}  // namespace Qzpf
