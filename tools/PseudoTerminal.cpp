#include "tools/PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) fail("unlockpt");
    const char* name = ptsname(master_);
    if (name == nullptr) fail("ptsname");
    devicePath_ = name;

    // No settings here: on Linux those made through the master are the
    // device's, and setting the device up is the program's job, as with a
    // real port. The master passes bytes unchanged by its own defaults.
    device_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (device_ < 0) fail("open device");
}

PseudoTerminal::~PseudoTerminal() {
    if (!link_.empty()) unlink(link_.c_str());
    releaseDevice();
    if (master_ >= 0) close(master_);
}

void PseudoTerminal::linkAs(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        unlink(path.c_str());  // left by an earlier run
    if (symlink(devicePath_.c_str(), path.c_str()) != 0) fail("symlink");
    link_ = path;
}

void PseudoTerminal::releaseDevice() {
    if (device_ >= 0) close(device_);
    device_ = -1;
}

void PseudoTerminal::vanish() {
    releaseDevice();
    close(master_);
    master_ = -1;
}
