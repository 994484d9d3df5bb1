// Fixture of the file-call tests: a fresh machine with helpers to open and find files.
#pragma once

#include <gtest/gtest.h>

#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "testing/machine_fixture.h"

namespace qztest {

class FileApiTest : public MachineTest {
  protected:
    HANDLE open(const char16_t* path, DWORD access, DWORD disposition, DWORD attrs = 0) {
        return CreateFileW(path, access, FILE_SHARE_READ, nullptr, disposition, attrs, nullptr);
    }
    WIN32_FIND_DATAW find(const char16_t* path) {
        WIN32_FIND_DATAW fd{};
        HANDLE h = FindFirstFileW(path, &fd);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << qz::ToUtf8(path);
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
        return fd;
    }
};

}  // namespace qztest
