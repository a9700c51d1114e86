#pragma once

#include <string>

namespace file_system {

// The program's folder in the user's state folder ($XDG_STATE_HOME, else
// ~/.local/state; %LOCALAPPDATA% on Windows); empty when the system names
// none. It is made only when a file is put there.
std::string StateFolder();

}  // namespace file_system
