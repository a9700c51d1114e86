// The window's parts as the capture run sees them.
#pragma once

#include "capture/CaptureRun.h"

// Forward declarations are enough, since the links hold only references; the source file includes
// the full types.
class TAfComPort;
class TMemo;
class TStatusBar;
class TTimer;

// Does not own the port, which must outlive the link. TForm1 sees to that by declaring links_
// after the parts, so that it is destroyed before them.
class PortLink : public RunPort {
 public:
  explicit PortLink(TAfComPort& port) : port_(port) {}
  bool Opened() const override;
  void Send(std::string_view bytes) override;
  std::vector<SharedBytes> ReadReceived() override;
  const std::vector<ReadTime>& ReadTimes() const override;
  bool InputWaiting() override;
  void Close() override;
  std::string Describe() const override;
  bool DeviceGone() const override;
  bool Reopen() override;
  std::string Summary() const override;
  UnsentAtClose Unsent() const override;

 private:
  TAfComPort& port_;
};

// Works the form's Timer1, whose tick calls the run's IdleTimeout.
class CountdownLink : public RunCountdown {
 public:
  explicit CountdownLink(TTimer& timer) : timer_(timer) {}
  void SetEnabled(bool enabled) override;
  void SetInterval(unsigned ms) override;

 private:
  TTimer& timer_;
};

class TextLink : public RunText {
 public:
  explicit TextLink(TMemo& memo) : memo_(memo) {}
  std::size_t Capacity() const override;
  void Load(std::size_t expected, const TextBuffer::Source& read) override;
  std::optional<Failure> Append(const SharedBytes& bytes) override;
  std::vector<std::string_view> Pieces() const override;
  TextSnapshot Snapshot() const override;
  void ShowEnd() override;
  void SetReadOnly() override;
  void OnEdited(std::function<void()> edited) override;

 private:
  TMemo& memo_;
};

// Only the status bar is passed in. The other calls go through the global Application or standard
// output, so the application object must exist before the run uses this link.
class ApplicationLink : public RunHost {
 public:
  explicit ApplicationLink(TStatusBar& statusBar) : statusBar_(statusBar) {}
  void Queue(std::function<void()> work) override;
  bool Headless() const override;
  void ShowError(const Failure& failure) override;
  void Notice(const std::string& text) override;
  void ShowStatus(const std::string& text) override;
  bool WriteToStandardOutput(std::span<const std::string_view> pieces) override;
  void DiscardEndRequests() override;
  void EndProgram(int exitStatus) override;

 private:
  TStatusBar& statusBar_;
};

// All four, for the window to hand to its run.
struct RunLinks {
  // Parameters and members share their names: in port(port) the outer name is the member and the
  // inner one the parameter.
  RunLinks(TAfComPort& port, TTimer& timer, TMemo& memo, TStatusBar& statusBar)
      : port(port), countdown(timer), text(memo), application(statusBar) {}
  // The run is constructed with these four objects. TForm1 declares run_ after links_, so the run
  // is destroyed while they still exist.
  PortLink port;
  CountdownLink countdown;
  TextLink text;
  ApplicationLink application;
};
