// A stand-in for the host application's printer DLL: it exports the entry
// point the driver looks up (and never calls).
extern "C" __attribute__((visibility("default"))) int KelmFunction(int) {
    return 0;
}
