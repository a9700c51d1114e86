/*
 * Removes a file before its length record, so stopping in between leaves only an orphan, which
 * RemoveOrphanRecord clears.
 */
#include "system/DurableFile.h"

#include "system/OwnFiles.h"
#include "system/WholeLengthRecord.h"

void DurableFile::Remove(const std::string& name) {
  file_system::RemoveOwnFile(name);
  file_system::RemoveOwnFile(whole_length::RecordName(name));
}

void DurableFile::RemoveOrphanRecord(const std::string& name) {
  // Anything at the name, even a link, keeps the record.
  if (file_system::WhatIsAt(name) == file_system::Found::Nothing)
    file_system::RemoveOwnFile(whole_length::RecordName(name));
}
