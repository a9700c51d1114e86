#include "tests/wine/WineInstrument.h"

#include <cstdlib>

#include "testbed/FileBytes.h"

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

DWORD FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return ::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0;
}

}  // namespace

std::string WineInstrument::UnixPath(const std::string& name) { return Variable("OMVI_WINE_PORTS") + "/" + name; }

std::string WineInstrument::WindowsPath(const std::string& name) {
  std::string path = "Z:" + UnixPath(name);
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string WineInstrument::Read(const std::string& name) { return FileBytesIfAny(WindowsPath(name)).value_or(""); }

void WineInstrument::Write(const std::string& name, const std::string& bytes) {
  PutFileBytes(WindowsPath(name), bytes);
}

namespace {

// Starts a shell command; wine runs a Linux program like a Windows one, but
// gives no handle to it.
bool Shell(const std::string& script) {
  std::string command = "/bin/sh -c \"" + script + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  return ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started);
}

}  // namespace

// The shell removes an earlier run's link, keeps the device path that the
// instrument prints when it is ready, its process number, and at its end its
// exit code, each in a file we can watch.
WineInstrument::WineInstrument(int comNumber, const std::string& options)
    : files_("instrument-com" + std::to_string(comNumber)) {
  for (const char* kind : {".ready", ".pid", ".done"}) ::DeleteFileA(WindowsPath(files_ + kind).c_str());
  const std::string link = UnixPath("com" + std::to_string(comNumber));
  const std::string script = "rm -f '" + link + "'; '" + Variable("OMVI_DEVSIM") + "' --link '" + link +
                             "' --timeout 60000 " + options + " >'" + UnixPath(files_ + ".ready") + "' & echo $! >'" +
                             UnixPath(files_ + ".pid") + "'; wait $!; echo $? >'" + UnixPath(files_ + ".done") + "'";
  if (!Shell(script)) {
    failure_ = "cannot start " + script + ": error " + std::to_string(::GetLastError());
    return;
  }
  const std::string ready = WindowsPath(files_ + ".ready");
  for (int waited = 0; waited < 20000 && FileSize(ready) == 0; waited += 20) ::Sleep(20);
  started_ = FileSize(ready) > 0;
  if (!started_) failure_ = "not ready within 20 s: " + script;
}

WineInstrument::~WineInstrument() {
  if (started_ && !Ended()) Shell("kill $(cat '" + UnixPath(files_ + ".pid") + "')");
}

bool WineInstrument::Ended() const { return FileSize(WindowsPath(files_ + ".done")) > 0; }

bool WineInstrument::WaitForEnd(DWORD milliseconds) {
  for (DWORD waited = 0; waited < milliseconds && !Ended(); waited += 20) ::Sleep(20);
  return Ended() && Read(files_ + ".done") == "0\n";
}
