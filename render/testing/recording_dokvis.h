// A recording stand-in for the document-monitor client: IDs of chosen
// lengths, the records of each registration (the job record found through
// its token), and the calls in order.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "render/jobinfo/dokvis_register.h"

namespace qztest {

class RecordingDokvis : public DokvisClient {
  public:
    uintptr_t Initialize(int) override {
        calls.push_back("Initialize");
        return available ? 0x7700 + static_cast<uintptr_t>(++sessions) : 0;
    }
    int UnInitialize(uintptr_t handle) override {
        calls.push_back("UnInitialize(" + std::to_string(handle) + ")");
        return 1;
    }
    int Exec(uintptr_t handle) override {
        calls.push_back("Exec(" + std::to_string(handle) + ")");
        return execResult;
    }
    int CreateClientId(uintptr_t, char* buffer) override {
        std::memcpy(buffer, clientId.c_str(), clientId.size() + 1);
        return 1;
    }
    int CreateJobId(uintptr_t, char* buffer) override {
        const std::string id = jobId + (numberJobs ? std::to_string(sessions) : "");
        std::memcpy(buffer, id.c_str(), id.size() + 1);
        return 1;
    }
    int SetVdmData(uintptr_t, const uint8_t* request) override {
        calls.push_back("SetVdmData");
        requests.emplace_back(request, request + kDokvisRequestSize);
        uint32_t token = 0;
        std::memcpy(&token, request + 596, 4);
        const uint8_t* job = ResolveDokvisJobRecord(token);
        jobs.emplace_back(job, job ? job + kDokvisJobRecordSize : job);
        return accept;
    }

    bool available = true;
    int execResult = 1;
    int accept = 1;
    bool numberJobs = false;  // job IDs get the session number
    std::string clientId = "CL";
    std::string jobId = "J";
    int sessions = 0;
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> requests, jobs;
};

}  // namespace qztest
