#pragma once

#include <cstddef>
#include <cstdint>

namespace kep_fuzz {

// The folder listing over hostile RECORDS files and record headers, in a scratch folder of the
// process's own: the first byte chooses the annotators (atr; atr then qrs; qrs); the bytes up to
// the first 0 byte are a database folder's RECORDS file, the rest the record header of a plain
// folder that holds its annotation file, a signal file and a list. Aborts on a broken invariant:
// every input of the database lies inside it and is found (read only as a regular file), none
// twice; the listing is the same twice; the plain folder's files are inputs exactly when the
// header names none of them on its signal lines, which read the same in pieces of every size;
// and every input is a file the table may not take the place of.
void CheckFolderListing(const std::uint8_t* data, std::size_t size);

}  // namespace kep_fuzz
