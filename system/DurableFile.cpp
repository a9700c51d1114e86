/*
 * Decides how much of a file its length record vouches for, and reopens a file so that writing
 * goes on after that part. Both walks sort the record's entries by length and feed the file once
 * through a running check, compared at each entry's length. WholePartOf only reports the result,
 * while Continue also has GoOnAfter cut the file there. Removal takes the file together with its
 * record.
 */
#include "system/DurableFile.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "system/FileRead.h"
#include "system/OwnFiles.h"
#include "system/WholeLengthRecord.h"

namespace {

// A file that cannot be opened or read proves nothing beyond what was read.
std::unique_ptr<file_system::FileReader> OpenOrNothing(const std::string& name) {
  try {
    return file_system::FileReader::Open(name);
  } catch (const FailureError&) {
    return nullptr;
  }
}

// A failed read looks like the end of the file, so entries beyond it stay unproven.
std::size_t ReadOrNothing(file_system::FileReader& file, char* into, std::size_t room) {
  try {
    return file.Read(into, room);
  } catch (const FailureError&) {
    return 0;
  }
}

}  // namespace

DurableFile::WholePart DurableFile::WholePartOf(const std::string& name) {
  const auto record = file_system::ReadOwnFile(whole_length::RecordName(name));
  if (!record) return {};
  // Read once from the start: each slot is checked as the read passes its length.
  std::vector<whole_length::Entry> entries = whole_length::Entries(*record);
  std::ranges::sort(entries, {}, &whole_length::Entry::length);
  const auto file = OpenOrNothing(name);
  // Each slot that matches proves bytes as they were written: the longest wins.
  std::optional<whole_length::Entry> proven;
  whole_length::DataCheck check;
  unsigned long long at = 0;
  std::vector<char> buffer(1 << 20);
  for (const whole_length::Entry& entry : entries) {
    while (file && at < entry.length) {
      const std::size_t got =
          ReadOrNothing(*file, buffer.data(),
                        static_cast<std::size_t>(std::min<unsigned long long>(buffer.size(), entry.length - at)));
      if (got == 0) break;
      check.Add(std::string_view(buffer.data(), got));
      at += got;
    }
    // A short file never reaches the longer entries: with 180 bytes and entries at 100 and 250,
    // only the one at 100 can match.
    if (at == entry.length && check.Value() == entry.data) proven = entry;
  }
  if (!proven) return {WholePart::Kind::Unproven};
  return {WholePart::Kind::Proven, proven->length};
}

void DurableFile::Remove(const std::string& name) {
  file_system::RemoveOwnFile(name);
  // The record goes last, so a stop between the two steps leaves an orphan that RemoveOrphanRecord
  // can clear.
  file_system::RemoveOwnFile(whole_length::RecordName(name));
}

void DurableFile::RemoveOrphanRecord(const std::string& name) {
  if (file_system::WhatIsAt(name) == file_system::Found::Nothing)
    file_system::RemoveOwnFile(whole_length::RecordName(name));
}

DurableFile::Continued DurableFile::Continue(const std::string& name, const file_system::FilePermissions& permissions) {
  Continued continued;
  // Read before the file holds its record open: Windows shares no write then.
  const auto record = file_system::ReadOwnFile(whole_length::RecordName(name));
  std::unique_ptr<DurableFile> file = OpenOrMake(name, permissions, continued.found);
  if (!file) return continued;
  std::vector<whole_length::Entry> entries =
      record ? whole_length::Entries(*record) : std::vector<whole_length::Entry>();
  std::ranges::sort(entries, {}, &whole_length::Entry::length);
  whole_length::DataCheck check;
  unsigned long long at = 0;
  std::vector<char> buffer(1 << 20);
  bool failed = false;
  const auto readTo = [&](unsigned long long end) {
    while (!failed && at < end) {
      const auto got = file->ReadFrom(at, buffer.data(),
                                      static_cast<std::size_t>(std::min<unsigned long long>(buffer.size(), end - at)));
      // Kept apart from the end of the file, since cutting after a failed read could lose good
      // bytes.
      if (!got) failed = true;
      if (!got || *got == 0) return;
      check.Add(std::string_view(buffer.data(), *got));
      at += *got;
    }
  };
  std::optional<whole_length::Entry> proven;
  whole_length::DataCheck provenCheck;
  for (const whole_length::Entry& entry : entries) {
    readTo(entry.length);
    // Among matching entries the highest sequence wins, not the longest: 900 with sequence 4 and
    // 500 with sequence 5 give 500.
    if (at == entry.length && check.Value() == entry.data && (!proven || entry.sequence > proven->sequence)) {
      proven = entry;
      // The running check goes on to longer entries, so its state at this length is saved for
      // GoOnAfter.
      provenCheck = check;
    }
  }
  // A record with no slot written comes from a run that flushed nothing
  // before it ended: none of the file is proven.
  if (!proven && record && entries.empty()) proven = whole_length::Entry{};
  unsigned long long length = 0;
  if (proven) {
    continued.record = WholePart::Kind::Proven;
    length = proven->length;
  } else {
    continued.record = record ? WholePart::Kind::Unproven : WholePart::Kind::NoRecord;
    // Reads on from where the entries stopped, so the check covers the whole file.
    readTo(~0ull);
    length = at;
    provenCheck = check;
  }
  if (failed) return continued;
  const long long size = file_system::FileSize(name);
  // Measured before GoOnAfter shortens the file: 1000 bytes with 900 proven give 100, and a size
  // of -1 gives 0.
  continued.cut = size > static_cast<long long>(length) ? static_cast<unsigned long long>(size) - length : 0;
  if (file->GoOnAfter(length, provenCheck)) continued.file = std::move(file);
  return continued;
}
