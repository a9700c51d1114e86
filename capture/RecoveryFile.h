// The recovery file: while a run holds a capture text, a file that holds
// exactly the text the end of capture would write, never more than a second
// behind. It is filled with the loaded text under a temporary name and put in
// place whole; arrivals are added at its end, an edit rewrites it from a
// snapshot of the text (debounced).
// Every write and flush runs on a thread of its own, the fill too: what
// changes meanwhile waits in its queue. A fill of a large text can wait long
// for a slow disk, so what arrives during it goes within a second to a
// journal beside it (NAME.journal), on a thread of its own: the capture file,
// still in its place until the fill is, followed by the journal is the text
// then. The fill takes those arrivals before it is put in place, and the
// journal is removed after that.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "system/OwnFiles.h"
#include "system/SharedBytes.h"
#include "text/TextSnapshot.h"

class RecoveryJournal;
class RecoveryQueue;

class RecoveryFile {
 public:
  struct Hooks {
    // Runs a function on the UI thread, from any thread.
    std::function<void(std::function<void()>)> runOnUiThread;
    // On the UI thread, once: the loaded text is in place, or no recovery
    // file could be made.
    std::function<void()> inPlace;
    // A notice for standard error; called from the writing thread.
    std::function<void(const std::string&)> report;
  };

  // Starts filling the first of `names` that can be made with the loaded
  // text; returns at once. `captureFile` names the capture file in notices;
  // the files made take its `permissions`.
  RecoveryFile(const std::string& captureFile, std::vector<std::string> names,
               const file_system::FilePermissions& permissions, TextSnapshot loadedText, Hooks hooks);
  // Writes and flushes what is queued; the file stays, holding the text.
  ~RecoveryFile();
  RecoveryFile(const RecoveryFile&) = delete;
  RecoveryFile& operator=(const RecoveryFile&) = delete;

  // On the UI thread, after bytes were added at the end of the text; the
  // file is written from them, not from a copy.
  void Appended(const SharedBytes& bytes);
  // On the UI thread, after any other change of the text: the whole text
  // the end of capture would write now.
  void Edited(TextSnapshot text);
  // Blocks until the loaded text is in place, or no file could be made.
  void WaitInPlace();
  // Makes sure the whole text is on the disk now: blocks until everything
  // changed so far is written and flushed. False when there is no recovery
  // file holding the whole text.
  bool EnsureOnDisk();
  // The name the file was put in place under; empty while there is none.
  std::string Name() const;
  // Removes the file: the capture file's write has reached the disk.
  void Discard();

  class Writer;

 private:
  std::unique_ptr<RecoveryQueue> queue_;
  std::unique_ptr<RecoveryJournal> journal_;
  std::shared_ptr<Writer> writer_;
  std::thread writerThread_;
};
