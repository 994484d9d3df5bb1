// The device management library. Its parts live in the folders beside this file.
extern "C" const char* QzDevMgrName() { return "qzdevmgr"; }
