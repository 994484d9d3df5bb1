// The settings framework library. Its parts live in the folders beside this file.
namespace Qzpf {
const char* FrameworkName() { return "qzframework"; }
}  // namespace Qzpf
