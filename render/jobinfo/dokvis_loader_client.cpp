/*
 * Forwards the client interface to the Qzpf functions with session handles passed through
 * unchanged, except that setting data first joins the request and its job record, which must still
 * be registered at that moment.
 */
#include "render/jobinfo/dokvis_loader_client.h"

#include <cstring>
#include <vector>

#include "framework/jobheader/dokvis_client.h"

uintptr_t DokvisLoaderClient::Initialize(int flag) {
    return Qzpf::InitializeDokvis(flag);
}

int DokvisLoaderClient::UnInitialize(uintptr_t handle) {
    return handle ? Qzpf::UnInitializeDokvis(handle) : 0;
}

int DokvisLoaderClient::Exec(uintptr_t handle) {
    return Qzpf::ExecDokvis(handle);
}

int DokvisLoaderClient::CreateClientId(uintptr_t handle, char* buffer) {
    return Qzpf::CreateClientId(handle, buffer);
}

int DokvisLoaderClient::CreateJobId(uintptr_t handle, char* buffer) {
    return Qzpf::CreateJobId(handle, buffer);
}

int DokvisLoaderClient::SetVdmData(uintptr_t handle, const uint8_t* request) {
    if (!request) return 0;
    uint32_t token = 0;
    // Copied bytewise because a byte pointer promises no alignment for a 32-bit load.
    std::memcpy(&token, request + 596, 4);
    const uint8_t* job = ResolveDokvisJobRecord(token);
    if (!job) return 0;
    std::vector<uint8_t> records(kDokvisRequestSize + kDokvisJobRecordSize);
    std::memcpy(records.data(), request, kDokvisRequestSize);
    std::memcpy(records.data() + kDokvisRequestSize, job, kDokvisJobRecordSize);
    return Qzpf::SetDokvisData(handle, records.data());
}

DokvisClient* DefaultDokvisClient() {
    // Built on the first call and kept until exit, so callers must not delete it.
    static DokvisLoaderClient client;
    return &client;
}
