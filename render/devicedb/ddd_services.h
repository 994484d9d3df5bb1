// What the device database needs of the render core around it: the folder
// of the plug-in's module (string DLLs are found there), the paper region of
// the user and the language of the resource-string DLL. The render core
// installs its implementation once per process; without one, string
// references fall back to inline text, the region is A4 and the language is
// unknown.
#pragma once

#include <cstdint>
#include <string>

class DeviceDatabaseServices {
  public:
    virtual ~DeviceDatabaseServices() = default;
    // The plug-in module's folder with a trailing backslash.
    virtual bool GetModuleDirectory(std::u16string& directory) = 0;
    // 1 for the Letter region, 2 otherwise (0 as argument gives 2).
    virtual int GetRegionalPaperDefault(int regionalFlag) = 0;
    virtual bool GetResourceLangId(uint16_t& langId) = 0;
};

// Installs the services (null removes them); the caller keeps ownership.
void SetDeviceDatabaseServices(DeviceDatabaseServices* services);
DeviceDatabaseServices* GetDeviceDatabaseServices();
