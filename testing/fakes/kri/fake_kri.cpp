// A recording stand-in for the outside image-processing module. Every call
// appends one line to the file named by the environment variable
// QZ_FAKE_KRI_LOG ("Name(arguments) -> result"), so a test reads the calls
// after the driver has unloaded the library. Answers come from QZ_FAKE_KRI,
// read at each call: "Key=value" items separated by ';' (Load, Begin, Param,
// End, Convert, Delete; Load=0 gives no handle). The conversion is a known
// transform the tests can see: every byte becomes 255 minus itself.
// Built a second time with QZ_FAKE_KRI_MINIMAL: no KRI_ColorConvert32.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

long Answer(const char* key, long fallback) {
    const char* env = std::getenv("QZ_FAKE_KRI");
    const std::string script = env ? env : "";
    const std::string wanted = std::string(key) + "=";
    for (size_t at = 0; at <= script.size();) {
        size_t end = script.find(';', at);
        if (end == std::string::npos) end = script.size();
        if (script.compare(at, wanted.size(), wanted) == 0)
            return std::strtol(script.c_str() + at + wanted.size(), nullptr, 0);
        at = end + 1;
    }
    return fallback;
}

void Log(const std::string& line) {
    const char* path = std::getenv("QZ_FAKE_KRI_LOG");
    if (!path) return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string Narrow(const char16_t* text) {
    std::string s;
    for (; text && *text; ++text) s += *text < 128 ? static_cast<char>(*text) : '?';
    return s;
}

uint32_t Sum(const uint8_t* bytes, long count) {
    uint32_t sum = 0;
    for (long i = 0; bytes && i < count; ++i) sum += bytes[i];
    return sum;
}

#define QZ_EXPORT extern "C" __attribute__((visibility("default")))

}  // namespace

QZ_EXPORT uintptr_t KRI_LoadKRI32(const char16_t* path) {
    const uintptr_t handle = Answer("Load", 1) ? 0x4B00 : 0;
    Log("LoadKRI32(" + Narrow(path) + ") -> " + std::to_string(handle));
    return handle;
}
QZ_EXPORT int32_t KRI_FreeKRI32(uintptr_t handle) {
    Log("FreeKRI32(" + std::to_string(handle) + ")");
    return 0;
}
QZ_EXPORT int32_t KRI_CreateParam_Begin32(uintptr_t, int32_t mode) {
    const long r = Answer("Begin", 0);
    Log("CreateParam_Begin32(" + std::to_string(mode) + ") -> " + std::to_string(r));
    return static_cast<int32_t>(r);
}
QZ_EXPORT int32_t KRI_CreateParam32(uintptr_t, const uint8_t* pixels, int32_t width,
                                    int32_t height) {
    const long r = Answer("Param", 0);
    Log("CreateParam32(" + std::to_string(width) + "x" + std::to_string(height) + ", sum " +
        std::to_string(Sum(pixels, 3L * width * height)) + ") -> " + std::to_string(r));
    return static_cast<int32_t>(r);
}
QZ_EXPORT int32_t KRI_CreateParam_End32(uintptr_t) {
    const long r = Answer("End", 0);
    Log("CreateParam_End32 -> " + std::to_string(r));
    return static_cast<int32_t>(r);
}
QZ_EXPORT int32_t KRI_DeleteParam32(uintptr_t) {
    const long r = Answer("Delete", 0);
    Log("DeleteParam32 -> " + std::to_string(r));
    return static_cast<int32_t>(r);
}
#ifndef QZ_FAKE_KRI_MINIMAL
QZ_EXPORT int32_t KRI_ColorConvert32(uintptr_t, const uint8_t* source, uint8_t* destination,
                                     int32_t width, int32_t height) {
    const long r = Answer("Convert", 0);
    if (r == 0)
        for (long i = 0; i < 3L * width * height; ++i)
            destination[i] = static_cast<uint8_t>(255 - source[i]);
    Log("ColorConvert32(" + std::to_string(width) + "x" + std::to_string(height) + ") -> " +
        std::to_string(r));
    return static_cast<int32_t>(r);
}
#endif
