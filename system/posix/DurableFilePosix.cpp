/*
 * Appends to a file and keeps a record beside it of how many bytes are whole. Create and
 * OpenOrMake open both and take up the sequence number that Newest finds, so numbering goes on
 * across runs. Write moves the size and the running check in the Handle forward together, and Sync
 * or Claim puts such a pair into a slot. OpenOrMake leaves both at zero even for a file with
 * content, so GoOnAfter has to set them before the first Write there.
 */
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

#include "system/DurableFile.h"
#include "system/WholeLengthRecord.h"
#include "system/posix/FileDescriptor.h"
#include "system/posix/OwnFile.h"
#include "system/posix/TemporaryFile.h"

namespace {

// A failed read gives an empty string and a short one only the bytes it got; the slots missing
// from it then count as invalid.
std::string ReadRecord(int fd) {
  std::string record(whole_length::kSlots * whole_length::kSlotSize, '\0');
  const ssize_t got = ::pread(fd, record.data(), record.size(), 0);
  record.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return record;
}

// The record beside `finalName`: a new one made empty, its name synced, or
// the user's own one from before. Its bytes reach the disk with its first
// slot: a flush of its own would wait behind the fill's on a device that
// flushes whole, and an empty record proves nothing that needs it.
file_system::FileDescriptor OpenRecord(const std::string& finalName, const file_system::FilePermissions& permissions) {
  const std::string name = whole_length::RecordName(finalName);
  file_system::FileDescriptor fd = file_system::CreateOwn(name, O_RDWR, permissions);
  if (fd) {
    if (!file_system::WriteAll(fd.get(), whole_length::EmptyRecord())) {
      ::unlink(name.c_str());
      return file_system::FileDescriptor(-1);
    }
    file_system::SyncFolder(file_system::FolderOf(name));
    return fd;
  }
  // Only a name already taken leads on to opening it; after another error the caller gets the
  // invalid descriptor.
  if (errno != EEXIST) return fd;
  file_system::Found found;
  return file_system::OpenOwn(name, O_RDWR, found);
}

}  // namespace

// The size and the check belong together: both cover the same first bytes of the file. The
// sequence is that of the last slot flushed.
class DurableFile::Handle {
 public:
  Handle(file_system::FileDescriptor fd, file_system::FileDescriptor record)
      : fd(std::move(fd)), record(std::move(record)) {}
  file_system::FileDescriptor fd;
  file_system::FileDescriptor record;
  whole_length::DataCheck check;
  unsigned long long size = 0;
  unsigned long long sequence = 0;
};

DurableFile::DurableFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
DurableFile::~DurableFile() = default;

std::unique_ptr<DurableFile> DurableFile::Create(const std::string& name, const std::string& finalName,
                                                 const file_system::FilePermissions& permissions) {
  // O_APPEND puts each write at the file's present end, so after a cut the next bytes follow the
  // kept ones without a gap.
  file_system::FileDescriptor fd = file_system::CreateOwn(name, O_RDWR | O_APPEND, permissions);
  // A fill of this run's own that failed and could not be removed then.
  if (!fd && errno == EEXIST && file_system::RemoveOwnFile(name) == file_system::Found::OwnFile)
    fd = file_system::CreateOwn(name, O_RDWR | O_APPEND, permissions);
  if (!fd) return nullptr;
  // The record is named after the final name from the start, so it needs no renaming when the file
  // takes that name.
  file_system::FileDescriptor record = OpenRecord(finalName, permissions);
  if (!record) {
    ::unlink(name.c_str());
    return nullptr;
  }
  auto handle = std::make_unique<Handle>(std::move(fd), std::move(record));
  // Starting again from zero would let slots of an earlier run, with their higher numbers, pass
  // for the newest.
  if (const auto newest = whole_length::Newest(ReadRecord(handle->record.get()))) handle->sequence = newest->sequence;
  return std::unique_ptr<DurableFile>(new DurableFile(std::move(handle)));
}

std::unique_ptr<DurableFile> DurableFile::OpenOrMake(const std::string& name,
                                                     const file_system::FilePermissions& permissions,
                                                     file_system::Found& found) {
  file_system::FileDescriptor fd = file_system::OpenOwn(name, O_RDWR | O_APPEND, found);
  const bool made = !fd && found == file_system::Found::Nothing;
  if (made) {
    fd = file_system::CreateOwn(name, O_RDWR | O_APPEND, permissions);
    if (!fd) return nullptr;
    file_system::SyncFolder(file_system::FolderOf(name));
  }
  if (!fd) return nullptr;
  file_system::FileDescriptor record = OpenRecord(name, permissions);
  if (!record) {
    // Only a file made by this call is removed; one that was there before keeps its bytes.
    if (made) ::unlink(name.c_str());
    return nullptr;
  }
  auto handle = std::make_unique<Handle>(std::move(fd), std::move(record));
  if (const auto newest = whole_length::Newest(ReadRecord(handle->record.get()))) handle->sequence = newest->sequence;
  return std::unique_ptr<DurableFile>(new DurableFile(std::move(handle)));
}

// Zero means the offset is at or past the end (or there was no room), nullopt that the read
// failed.
std::optional<std::size_t> DurableFile::ReadFrom(unsigned long long offset, char* into, std::size_t room) {
  const ssize_t got =
      file_system::Uninterrupted([&] { return ::pread(handle_->fd.get(), into, room, static_cast<off_t>(offset)); });
  if (got < 0) return std::nullopt;
  return static_cast<std::size_t>(got);
}

bool DurableFile::GoOnAfter(unsigned long long length, const whole_length::DataCheck& check) {
  struct stat status;
  if (::fstat(handle_->fd.get(), &status) != 0) return false;
  // A file of 1000 bytes to be continued after 800 loses its last 200, and the cut is synced
  // before anything is appended. On failure the size and the check stay as they were.
  if (static_cast<unsigned long long>(status.st_size) > length &&
      (file_system::Uninterrupted([&] { return ::ftruncate(handle_->fd.get(), static_cast<off_t>(length)); }) != 0 ||
       file_system::Uninterrupted([&] { return ::fsync(handle_->fd.get()); }) != 0))
    return false;
  handle_->size = length;
  handle_->check = check;
  return true;
}

bool DurableFile::Write(std::string_view bytes) {
  // A failed write may leave some bytes in the file, but they are not counted, so CutToWritten can
  // remove them.
  if (!file_system::WriteAll(handle_->fd.get(), bytes)) return false;
  handle_->check.Add(bytes);
  handle_->size += bytes.size();
  return true;
}

DurableFile::Written DurableFile::WrittenSoFar() const { return {handle_->size, handle_->check.Value()}; }

bool DurableFile::Sync() { return Sync(WrittenSoFar()); }

namespace {

// The line goes out in one positioned write, and a short write counts as failure. This needs a
// record opened without O_APPEND, with which Linux would append the line whatever the offset.
bool PutSlot(int record, const whole_length::Entry& entry, std::size_t offset) {
  const std::string slot = whole_length::Slot(entry);
  return file_system::Uninterrupted([&] {
           return ::pwrite(record, slot.data(), slot.size(), static_cast<off_t>(offset));
         }) == static_cast<ssize_t>(slot.size());
}

}  // namespace

bool DurableFile::Sync(const Written& upTo) {
  // The data is flushed before the slot that vouches for it; the other way round, a power cut
  // could leave a slot promising bytes that never arrived. Bytes written after `upTo` was taken
  // may be flushed too, but the slot does not count them.
  if (file_system::Uninterrupted([&] { return ::fdatasync(handle_->fd.get()); }) != 0) return false;
  const unsigned long long sequence = handle_->sequence + 1;
  if (!PutSlot(handle_->record.get(), {sequence, upTo.check, upTo.size}, whole_length::SlotOffset(sequence)) ||
      file_system::Uninterrupted([&] { return ::fdatasync(handle_->record.get()); }) != 0)
    return false;
  // The number moves on only after both flushes, so a Sync that failed is tried again with the
  // same number in the same slot.
  handle_->sequence = sequence;
  return true;
}

bool DurableFile::Claim(const Written& written) {
  return PutSlot(handle_->record.get(), {0, written.check, written.size}, whole_length::kClaimOffset);
}

bool DurableFile::CutToWritten() {
  return file_system::Uninterrupted(
             [&] { return ::ftruncate(handle_->fd.get(), static_cast<off_t>(handle_->size)); }) == 0;
}

std::optional<std::size_t> DurableFile::ReadAt(unsigned long long offset, char* into, std::size_t room) {
  const ssize_t got =
      file_system::Uninterrupted([&] { return ::pread(handle_->fd.get(), into, room, static_cast<off_t>(offset)); });
  if (got < 0) return std::nullopt;
  return static_cast<std::size_t>(got);
}

bool DurableFile::IsAt(const std::string& name) const {
  struct stat open;
  struct stat named;
  // Device and inode together identify a file. The link count is 0 once its last name is gone, and
  // lstat keeps a symbolic link at `name` from passing for the file.
  return ::fstat(handle_->fd.get(), &open) == 0 && open.st_nlink > 0 && ::lstat(name.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool DurableFile::CutTo(const std::string& name, unsigned long long length) {
  file_system::Found found;
  const file_system::FileDescriptor fd = file_system::OpenOwn(name, O_WRONLY, found);
  struct stat status;
  if (!fd || ::fstat(fd.get(), &status) != 0) return false;
  // A shorter file is left alone, because ftruncate would lengthen it with zero bytes.
  if (static_cast<unsigned long long>(status.st_size) <= length) return true;
  return file_system::Uninterrupted([&] { return ::ftruncate(fd.get(), static_cast<off_t>(length)); }) == 0 &&
         file_system::Uninterrupted([&] { return ::fsync(fd.get()); }) == 0;
}
