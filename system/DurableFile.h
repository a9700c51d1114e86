// A file written at its end and flushed to the disk on demand.
//
// Beside the file, `NAME.length` records at every flush how much of it is on
// the disk and a check of those bytes, so that a power cut that leaves a torn
// end (a tail of zero bytes, as some file systems do) never makes that end
// count as text. The file itself stays plain text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "system/OwnFiles.h"
#include "system/WholeLengthRecord.h"

class DurableFile {
 public:
  // Makes the new file `name`, never over anything, with `permissions`; it is to
  // take the name `finalName`, beside which its record is kept. Null when the
  // file or its record cannot be made.
  static std::unique_ptr<DurableFile> Create(const std::string& name, const std::string& finalName,
                                             const file_system::FilePermissions& permissions);
  ~DurableFile();
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  bool Write(std::string_view bytes);
  // How much was written, and its check.
  struct Written {
    unsigned long long size = 0;
    std::uint64_t check = 0;
  };
  Written WrittenSoFar() const;
  // The data written so far reaches the disk (fdatasync), then its length
  // and its check reach the record.
  bool Sync();
  // The same for the data up to `upTo`, taken before: writes may go on from
  // another thread meanwhile, as long as WrittenSoFar is not taken during them.
  bool Sync(const Written& upTo);
  // Records `written` in the record's claim, unflushed: it proves those bytes
  // once they reach the disk as written (a killed run's), never a torn end.
  bool Claim(const Written& written);
  // Cuts off what a failed write left: the file holds what Write took.
  bool CutToWritten();
  // Up to `room` bytes from `offset` into `into`; 0 at the end; nothing when
  // the read fails. The file is read as written, wherever its name went.
  std::optional<std::size_t> ReadAt(unsigned long long offset, char* into, std::size_t room);
  // True while `name` leads to this file: false once the file, or a folder
  // above it, was removed or renamed.
  bool IsAt(const std::string& name) const;

  // What the record beside the file `name` proves of it.
  struct WholePart {
    enum class Kind {
      NoRecord,  // a file from before records were kept
      Proven,    // its first `length` bytes are as they were written
      Unproven,  // no slot holds a check of its bytes: a stranger's, spoilt or never written
    };
    Kind kind = Kind::NoRecord;
    unsigned long long length = 0;
  };
  static WholePart WholePartOf(const std::string& name);

  // The user's own file `name`, to be written on at its end, or a new one
  // with `permissions` when nothing is there (never over anything). What its
  // record proves stays (nothing, when the record has no slot written yet)
  // and what follows that is cut off: a torn end, or what a killed run wrote
  // after its last flush. A file whose record proves none of it, or that has
  // no record, is kept whole.
  struct Continued {
    std::unique_ptr<DurableFile> file;                       // null when it cannot be opened or made
    file_system::Found found = file_system::Found::Nothing;  // what was at the name
    WholePart::Kind record = WholePart::Kind::NoRecord;
    unsigned long long cut = 0;  // the bytes cut off
  };
  static Continued Continue(const std::string& name, const file_system::FilePermissions& permissions);
  // Cuts the user's own file `name` to `length` bytes, synced, when it is
  // longer; false when that fails.
  static bool CutTo(const std::string& name, unsigned long long length);
  // Removes the user's own file `name` and its record.
  static void Remove(const std::string& name);
  // Removes a record whose file is gone.
  static void RemoveOrphanRecord(const std::string& name);

  class Handle;

 private:
  explicit DurableFile(std::unique_ptr<Handle> handle);
  // The user's own file `name` open for reading and for writing at its end,
  // or a new one; with its record. `found` says what was at the name.
  static std::unique_ptr<DurableFile> OpenOrMake(const std::string& name,
                                                 const file_system::FilePermissions& permissions,
                                                 file_system::Found& found);
  // Up to `room` bytes from `offset`; 0 at the end, nothing when it fails.
  std::optional<std::size_t> ReadFrom(unsigned long long offset, char* into, std::size_t room);
  // Cuts the file to `length`, synced, and goes on after it, whose bytes `check` covers.
  bool GoOnAfter(unsigned long long length, const whole_length::DataCheck& check);
  std::unique_ptr<Handle> handle_;
};
