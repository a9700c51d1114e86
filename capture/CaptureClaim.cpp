#include "capture/CaptureClaim.h"

#include "system/Paths.h"
#include "system/StateFolder.h"

namespace {

void Tell(const Notice& notice, const std::string& text) {
  if (notice) notice(text);
}

// The lock of a run that may hold the capture file: the user's own, or
// another's who may write the capture file. Anyone else's, wherever it is,
// holds nothing of it.
bool Counts(const std::string& lockFile, const std::string& captureFile) {
  return file_system::WhatIsAt(lockFile) == file_system::Found::OwnFile ||
         file_system::OwnerMayWrite(lockFile, captureFile);
}

std::string InUse(const std::string& captureFileName) {
  return "Capture file " + captureFileName + " is in use by another run";
}

std::string Untestable(const std::string& captureFileName, const std::string& lockFile) {
  return "Capture file " + captureFileName + " may be in use by another run: its lock file " + lockFile +
         " belongs to " + file_system::OwnerOf(lockFile) + " and cannot be read";
}

// Why a lock that this run found refuses it; "" when it holds nothing of
// the capture file.
std::string Refusal(const std::string& lockFile, RunLock::Seen seen, const std::string& captureFile,
                    const std::string& captureFileName) {
  if (seen == RunLock::Seen::Free || !Counts(lockFile, captureFile)) return "";
  return seen == RunLock::Seen::Held ? InUse(captureFileName) : Untestable(captureFileName, lockFile);
}

struct LockClaim {
  std::string refusal;
  std::unique_ptr<RunLock> lock = nullptr;
  bool besideTakesNoFile = false;
};

// A run that locks in one place looks at the other afterwards: of two runs
// that start together, one beside the capture file and one whose user may
// make no file there, at least one sees the other.
LockClaim TakeRunLock(const std::string& captureFile, const std::string& captureFileName, const Notice& notice) {
  const std::vector<std::string> names = LockPlaces(captureFile);
  LockClaim claim;
  for (const std::string& name : names) {
    RunLock::Seen seen = RunLock::Seen::Free;
    switch (RunLock::Acquire(name, claim.lock, captureFile)) {
      case RunLock::Outcome::Held: {
        for (const std::string& other : names) {
          if (other == name) continue;
          if (std::string refusal = Refusal(other, RunLock::Test(other), captureFile, captureFileName);
              !refusal.empty())
            return {std::move(refusal)};
        }
        // A dead run's lock file elsewhere is of no use to anyone now.
        for (const std::string& other : names)
          if (other != name) RunLock::RemoveIfStale(other);
        return claim;
      }
      case RunLock::Outcome::InUse: seen = RunLock::Seen::Held; break;
      case RunLock::Outcome::Untestable: seen = RunLock::Seen::Untestable; break;
      case RunLock::Outcome::Planted: break;
      case RunLock::Outcome::CannotCreate:
        if (name == names.front()) claim.besideTakesNoFile = true;
        continue;
    }
    if (std::string refusal = Refusal(name, seen, captureFile, captureFileName); !refusal.empty())
      return {std::move(refusal)};
    Tell(notice, file_system::LeftAlone(name, file_system::WhatIsAt(name)));
  }
  claim.refusal = "Capture file " + captureFileName +
                  " cannot be locked against a second run: no lock file can be made beside it or in the shared "
                  "folder " +
                  file_system::SharedLockFolder();
  return claim;
}

}  // namespace

CaptureClaim ClaimCaptureFile(const std::string& captureFileName, const Notice& notice) {
  CaptureClaim claim;
  if (const std::string link = file_system::ForeignLink(captureFileName); !link.empty()) {
    claim.refusal = "Capture file " + captureFileName + " is a symbolic link that another user made in a shared " +
                    "folder (" + link + "); it is not followed";
    return claim;
  }
  const std::string captureFile = ResolvePath(captureFileName).path;
  LockClaim lock = TakeRunLock(captureFile, captureFileName, notice);
  if (!lock.refusal.empty()) {
    claim.refusal = std::move(lock.refusal);
    return claim;
  }
  claim.lock = std::move(lock.lock);
  const std::vector<RecoveryPlace> places = RecoveryPlaces(captureFile);
  if (lock.besideTakesNoFile && places.size() > 1 && file_system::MakePrivateFolder(file_system::StateFolder()))
    claim.recoveryElsewhere = file_system::StateFolder();
  claim.recoveryNames = RecoverEarlierRuns(captureFileName, places, notice);
  claim.permissions = file_system::PermissionsOf(captureFileName);
  return claim;
}
