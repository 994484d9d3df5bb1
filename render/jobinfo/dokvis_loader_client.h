// The document-monitor client the render side uses by default: the shared
// job services' loader of the monitor's API library (found through the
// registry), behind the render side's DokvisClient.
#pragma once

#include "render/jobinfo/dokvis_register.h"

class DokvisLoaderClient : public DokvisClient {
  public:
    uintptr_t Initialize(int flag) override;
    // Handle 0 is no session: nothing is ended.
    int UnInitialize(uintptr_t handle) override;
    int Exec(uintptr_t handle) override;
    int CreateClientId(uintptr_t handle, char* buffer) override;
    int CreateJobId(uintptr_t handle, char* buffer) override;
    // The library gets the request with the job record right after it.
    int SetVdmData(uintptr_t handle, const uint8_t* request) override;
};

// The process's loader-backed client.
DokvisClient* DefaultDokvisClient();
