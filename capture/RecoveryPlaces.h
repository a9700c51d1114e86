// Where a capture file's recovery file and run lock live.
//
// Beside the capture file: for /data/cap.txt, the recovery file
// /data/cap.txt.recovery and the lock file /data/cap.txt.lock. When that
// folder refuses new files, the recovery file goes to the user's state
// folder under a name made from the capture file's full name:
// %2Fdata%2Fcap.txt.recovery. The lock then goes to the folder that every
// user's runs look in (/tmp), under a short name made from the capture file's
// full name: omvi_32-<hash>.lock, or omvi_32-<hash>-2.lock ... where
// something else holds the name; never to a folder of the user's own, which
// another user's run would not see.
#pragma once

#include <string>
#include <vector>

// Where a recovery file is filled, or rewritten, before it is put in place.
inline std::string RecoveryTemporaryName(const std::string& recoveryFile) { return recoveryFile + ".new"; }
// Where the bytes that arrive while a recovery file is first filled are kept
// until the fill is in place.
inline std::string RecoveryJournalName(const std::string& recoveryFile) { return recoveryFile + ".journal"; }

struct RecoveryPlace {
  std::string recoveryFile;

  std::string TemporaryFile() const { return RecoveryTemporaryName(recoveryFile); }
  std::string JournalFile() const { return RecoveryJournalName(recoveryFile); }
  // The first unused name that keeps a recovery file which does not continue
  // its capture file: cap.txt.recovered, then cap.txt.recovered-2, ...
  std::string UnusedKeptName() const;
};

// The places to look in and to try, in this order: the capture file's
// folder, then the state folder when there is one. `resolvedCaptureFile` is
// the capture file's full name.
std::vector<RecoveryPlace> RecoveryPlaces(const std::string& resolvedCaptureFile);

// The run lock's names, in the order they are tried: beside the capture
// file, then those in the shared folder.
std::vector<std::string> LockPlaces(const std::string& resolvedCaptureFile);

// Makes the state folder, for its owner alone, when `file` goes into it and
// it is missing: it is made only when it is needed, and synced in its parent
// before it is used. An existing state folder of the user's own is made
// private (0700).
void MakeFolderFor(const std::string& file);

// The state folder's name for a capture file: every separator, drive colon
// and % written as %XX; a name too long for a file system keeps its end and
// gets a hash of the whole.
std::string StateFolderName(const std::string& resolvedCaptureFile);

// False when OMVI_NO_RECOVERY_FILE is set (to anything but 0): the run then
// keeps no recovery file, only its run lock.
bool RecoveryFileWanted();
