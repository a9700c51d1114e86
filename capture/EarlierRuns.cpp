#include "capture/EarlierRuns.h"

#include <stdexcept>

#include "capture/CaptureFile.h"
#include "system/FileSystem.h"
#include "text/LineBreaks.h"

namespace {

bool Continues(const std::string& recoveryText, const std::string& captureFileName) {
  const auto captured = file_system::ReadWholeFile(captureFileName);
  if (!captured) return false;
  const std::string text = NormaliseLineBreaks(*captured);
  return recoveryText.starts_with(text);
}

// True when the recovery file is out of the way afterwards.
bool Recover(const std::string& captureFileName, const RecoveryPlace& place, const Notice& notice) {
  const std::string& recovery = place.recoveryFile;
  const std::string recovered = "Capture file " + captureFileName + " recovered from " + recovery;
  if (!CaptureFileExists(captureFileName)) {
    if (file_system::MoveNoReplace(recovery, captureFileName)) {
      notice(recovered);
      return true;
    }
  } else if (const auto text = file_system::ReadWholeFile(recovery); text && Continues(*text, captureFileName)) {
    try {
      WriteCaptureFile(captureFileName, *text);
      file_system::RemoveFile(recovery);
      notice(recovered);
      return true;
    } catch (const std::runtime_error&) {
      // Kept beside it, as below.
    }
  }
  const std::string kept = place.UnusedKeptName();
  if (file_system::MoveNoReplace(recovery, kept)) {
    notice("Recovery file " + recovery + " does not continue capture file " + captureFileName + "; kept as " + kept);
    return true;
  }
  notice("Recovery file " + recovery + " cannot be recovered; it stays as it is");
  return false;
}

}  // namespace

bool TakeRunLock(const std::vector<RecoveryPlace>& places, std::unique_ptr<RunLock>& lock) {
  for (const RecoveryPlace& place : places)
    if (RunLock::HeldByAnother(place.lockFile)) return false;
  for (const RecoveryPlace& place : places) {
    MakeFolderFor(place.lockFile);
    switch (RunLock::Acquire(place.lockFile, lock)) {
      case RunLock::Outcome::Held:
        // A dead run's lock file elsewhere is of no use to anyone now.
        for (const RecoveryPlace& other : places)
          if (other.lockFile != place.lockFile) RunLock::RemoveIfStale(other.lockFile);
        return true;
      case RunLock::Outcome::InUse: return false;
      case RunLock::Outcome::CannotCreate: break;
    }
  }
  return true;
}

std::vector<std::string> RecoverEarlierRuns(const std::string& captureFileName,
                                            const std::vector<RecoveryPlace>& places, const Notice& notice) {
  std::vector<std::string> usable;
  for (const RecoveryPlace& place : places) {
    // A fill or rewrite cut short: the recovery file or the capture file
    // holds its text.
    file_system::RemoveFile(place.TemporaryFile());
    if (file_system::FileSize(place.recoveryFile) < 0 || Recover(captureFileName, place, notice))
      usable.push_back(place.recoveryFile);
  }
  return usable;
}
