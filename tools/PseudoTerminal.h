#pragma once

#include <string>

// The instrument's end of a pseudo-terminal pair. Until the program has shown
// itself on the line we keep the other end open too: Linux reports a hangup on
// the master while no one holds the device, which would read as the program
// having closed it.
class PseudoTerminal {
public:
    PseudoTerminal();  // throws std::system_error
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& devicePath() const { return devicePath_; }
    int master() const { return master_; }

    void linkAs(const std::string& path);  // throws std::system_error
    // From now on a hangup means the program has closed the device.
    void releaseDevice();
    bool holdsDevice() const { return device_ >= 0; }
    // The instrument goes away: the program's end hangs up.
    void vanish();

private:
    int master_ = -1;
    int device_ = -1;
    std::string devicePath_;
    std::string link_;
};
