// The guard of every entry into the plug-ins (exported functions, COM methods, DDI hooks):
// runs the entry's body so that no exception leaves it, and turns one into the entry's own
// failure answer. See docs/errors.md.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

// The text of an exception followed by those of its nested causes (kept by
// std::throw_with_nested), joined by ": ", for example
// "CDqdFileInfo: no driver information".
std::string DescribeException(const std::exception& e);

// Reports an exception that an entry stopped (the entry's name and the text)
// on the debugger output, so that the cause is not lost with the exception.
void ReportStoppedException(const char* entry, const std::exception* e) noexcept;

// For entries that answer an HRESULT: the body's answer; E_OUTOFMEMORY when
// memory ran out, E_FAIL for any other exception.
template <typename Body>
HRESULT GuardHResult(const char* entry, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc& e) {
        ReportStoppedException(entry, &e);
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        ReportStoppedException(entry, &e);
        return E_FAIL;
    } catch (...) {
        ReportStoppedException(entry, nullptr);
        return E_FAIL;
    }
}

// For entries that answer a failure value (FALSE, null, 0, -1, FD_ERROR...)
// with the last-error value, as Windows' own calls do: the body's answer;
// `failure` with ERROR_NOT_ENOUGH_MEMORY when memory ran out, with
// ERROR_GEN_FAILURE for any other exception. A void entry passes no failure
// value.
template <typename Result, typename Body>
Result GuardEntry(const char* entry, Result failure, Body&& body) noexcept {
    static_assert(std::is_nothrow_copy_constructible_v<Result>);
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc& e) {
        ReportStoppedException(entry, &e);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::exception& e) {
        ReportStoppedException(entry, &e);
        SetLastError(ERROR_GEN_FAILURE);
    } catch (...) {
        ReportStoppedException(entry, nullptr);
        SetLastError(ERROR_GEN_FAILURE);
    }
    return failure;
}

template <typename Body>
void GuardEntry(const char* entry, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::bad_alloc& e) {
        ReportStoppedException(entry, &e);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const std::exception& e) {
        ReportStoppedException(entry, &e);
        SetLastError(ERROR_GEN_FAILURE);
    } catch (...) {
        ReportStoppedException(entry, nullptr);
        SetLastError(ERROR_GEN_FAILURE);
    }
}

}  // namespace Qzpf
