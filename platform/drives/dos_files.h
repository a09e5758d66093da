// The DOS file services by path and by handle, over the drives of
// dos_drives.h with their current directories and path rules: files opened,
// created, read, written, sized and closed; deleted; directories made and
// removed; an entry's attribute byte, size, date and time read and set; the
// volume label; free space. Names are 8.3 names of code page 437.
//
// Each call that changes a drive is one DOS operation: when it returns, the
// drive has been flushed. A file's creation and writes are one operation
// that CloseFile completes with one flush: until then its new data are not
// reachable on the disk, and a stop leaves the file as it was before it was
// opened (a file that did not exist empty or absent, and lost clusters).
// AbandonFile ends the operation the other way, leaving the file as it was.
// Listings, attribute queries and an open search see each change at once,
// and an open search goes on undisturbed by it.
//
// Errors are DosError: 53 file not found, 76 path not found, 58 file
// exists, 61 disk full, 70 permission denied (a read-only file, a read-only
// volume, a directory or label where a file is meant), 64 bad file name, 67
// too many files (a full root, too many open files), 55 file already open,
// 52 bad handle, 54 bad file mode, 75 path/file access error (a directory
// not empty, or current), 57 damaged volume, 71 not ready.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/dos_date_time.h"
#include "platform/core/namespaces.h"

namespace stashfix::drives {

enum class FileAccess {
  Read,
  Write,
  ReadWrite,
};

enum class SeekOrigin {
  Start,
  Current,
  End,
};

// Opens an existing file (53 when it is missing, 70 to write a read-only one
// or a volume that is read-only). Returns its handle (5 and up).
int OpenFile(std::string_view path, FileAccess access);
// Creates a file with the given attribute byte (read-only, hidden, system,
// archive; the archive bit is always set), opened to read and write. An
// existing file of that name is replaced: its new content takes the place
// of the old when the file is closed (70 when it is read-only).
int CreateFile(std::string_view path, std::uint8_t attributes = 0x20);
// The same, but 58 when the name exists.
int CreateNewFile(std::string_view path, std::uint8_t attributes = 0x20);

// Reads up to length bytes at the handle's position; returns how many were
// read (0 at the end of the file).
std::size_t ReadFile(int handle, std::uint8_t* out, std::size_t length);
// The bytes ReadFile has read, of the files of every drive, since the
// program started.
std::uint64_t FileBytesRead();
// Up to most bytes from the start of the file at path (the whole file when
// it holds fewer): opened, read and closed. Throws DosError as OpenFile and
// ReadFile do.
std::string ReadFileBytes(std::string_view path, std::size_t most = SIZE_MAX);
// Writes length bytes at the handle's position (a gap after the end reads as
// zeros). Writing 0 bytes sets the file's size to the position, as DOS does.
// When the drive fills up, what fits is written and DosError 61 is thrown;
// the position is then after what was written.
void WriteFile(int handle, const std::uint8_t* data, std::size_t length);
// Moves the position; returns it.
std::uint32_t SeekFile(int handle, std::int64_t offset, SeekOrigin origin);
std::uint32_t FileSize(int handle);
// True when the file open at handle (to read) is no longer the one whose
// entry was listed when it was opened: another program changed it since (on
// a folder drive its size or modification time, to the nanosecond, or the
// file its name stands for; on a FAT volume its directory entry as the disk
// holds it now). Reads give only bytes the disk holds, so a file cut short
// meanwhile reads short; this tells whether what was read is one file.
bool FileChangedOnDisk(int handle);
// The date and time the file's entry gets when it is closed.
void SetFileStamp(int handle, DosStamp stamp);
// The attribute byte (read-only, hidden, system, archive) the file's entry
// gets when it is closed, exactly as given: the archive bit is not added
// for the writing. So a file is written and given its date, time and final
// attributes, read-only too, in the one entry write of CloseFile. 70 for
// other bits, 54 for a handle not open to write.
void SetFileAttributes(int handle, std::uint8_t attributes);
// Completes the file: its entry written (size, date and time, archive bit
// when it was written, unless SetFileAttributes chose the byte) and the
// drive flushed.
void CloseFile(int handle);
// Gives up a file opened by CreateFile or CreateNewFile instead of closing
// it: a file it replaced keeps its old content, entry and attributes, a file
// it made is deleted again, and the clusters written meanwhile are freed;
// then the drive is flushed and the handle is closed. (A file opened by
// OpenFile keeps what was written into its own clusters; only what went
// past them is let go.)
void AbandonFile(int handle);

// Deletes a file (53, 70 for a read-only file or a directory, 55 when open).
void DeleteFile(std::string_view path);
// Makes a directory (58 when the name exists).
void MakeDirectory(std::string_view path);
// Removes an empty directory (75 when it holds entries or is a drive's
// current directory).
void RemoveDirectory(std::string_view path);

// What DIR shows of an entry.
struct EntryDetails {
  std::string Name;  // "NAME.EXT" as find first returns it
  std::uint8_t Attributes = 0;
  std::uint32_t Size = 0;
  DosStamp Stamp;
};
EntryDetails GetEntryDetails(std::string_view path);
// The same, or nothing where GetEntryDetails finds no entry (53, or 76 for a
// directory of the path that is missing): a look-up that is often empty, as
// a restore's of each file it puts on the drive, costs no error then.
std::optional<EntryDetails> FindEntryDetails(std::string_view path);
// The entry FindFirstEntry or FindNextEntry returned last (53 when there is
// none, or it was deleted since).
EntryDetails FoundEntryDetails();

// Long names: what DOS 3.3 never sees, kept beside the 8.3 names (a FAT
// volume's VFAT long names, a folder's host names).
//
// The long name of the file or directory at path: on a FAT volume its VFAT
// long name, or the lower-case name its case flags show ("readme.txt"), in
// UTF-8; on a folder drive its host name, byte for byte, when DOS sees it
// under another name (an alias, or its name upper-cased). Nothing when it
// has none. Does not disturb the open search.
std::optional<std::string> GetLongName(std::string_view path);
// The DOS name ("NAME.EXT") of the entry of the directory at path ("C:\UTIL",
// "C:\") that longName names: on a FAT volume the entry whose long name, or
// 8.3 name, is longName but for the case of its letters; on a folder drive
// the entry whose host name is longName. Nothing when there is none.
std::optional<std::string> FindLongNamedEntry(std::string_view directory,
                                              std::string_view longName);
// A new file (as CreateNewFile makes one, opened to read and write) or
// directory in the directory at path, under longName: its DOS name is name
// when that is a DOS name free there, else an alias made from longName as a
// folder drive makes one ("ANNUAL~2.TXT"). 58 when longName names an entry
// there already, 64 when the drive cannot hold longName (on a FAT volume:
// not UTF-8, longer than 255 characters, or a control character or one of
// \ / : * ? " < > |; on a folder drive: a '/' or NUL, or longer than the
// host allows), 67 when the directory has no room for it.
struct LongNamedFile {
  int Handle = 0;
  std::string Name;  // the DOS name it was given
};
LongNamedFile CreateLongNamedFile(std::string_view directory, std::string_view name,
                                  std::string_view longName, std::uint8_t attributes = 0x20);
// Returns the DOS name the directory was given.
std::string MakeLongNamedDirectory(std::string_view directory, std::string_view name,
                                   std::string_view longName);

// On a folder drive, the host name of the file at path when DOS reaches it
// through an alias made for it ("Long File Name.document" for
// C:\LONGFI~1.DOC), in code page 437 (a character it lacks as '?'); nothing
// for a file DOS sees under its own name, and on other drives. An alias
// follows the order of a directory's host names, so the file it stands for
// may be another after the host gains a name.
std::optional<std::string> HostFileBehindAlias(std::string_view path);

// Sets the attribute byte of a file or directory: read-only, hidden, system
// and archive; the directory and label bits cannot be changed (70). Writes
// that one entry and nothing else.
void SetAttributes(std::string_view path, std::uint8_t attributes);
// Sets the date and time of a file or directory.
void SetEntryStamp(std::string_view path, DosStamp stamp);

// The label of the drive (letter 0: the current drive) as DOS shows it
// ("BACKUP.001", "" when there is none).
std::string GetVolumeLabel(char letter);
// Sets the label: a text with a '.' is made as a name is made ("BACKUP.001"
// is stored as "BACKUP  001"), any other up to 11 characters as typed; ""
// removes the label. 64 for characters DOS does not allow.
void SetVolumeLabel(char letter, std::string_view label);

// A group commit on a drive (letter 0: the current drive): from
// BeginDriveWriteGroup on, the DOS operations on it are not each put on the
// disk as they return; CommitDriveWrites puts every one of them since on
// it, and EndDriveWriteGroup commits and ends the group (each operation is
// flushed again from then on). A stop at any moment (SIGKILL, a crash of the
// host, a full host disk) loses at most the operations since the last
// commit, each whole, as a stop of any one operation would (a file written
// stays as it was before it was opened), and leaves at worst lost clusters:
// a FAT volume holds their writes in memory and writes them out in steps,
// with a flush after each, that keep data and chains on the disk before the
// entries that reach them (fat_writer.h). Meanwhile the drive's listings,
// reads and free space see every operation at once. A diskette drive's group
// takes in each diskette put in the drive; one taken out is committed first.
// The group keeps the order of each operation's own writes, not the order
// of one operation against another: a caller that needs one on the disk
// before another (a file's data before another file that names them)
// commits between the two. A deletion commits the group by itself, so that a
// name deleted and made again elsewhere in its directory is never there twice.
// Nothing for a drive that is not written (a read-only one, a host folder,
// whose files are put on the disk as they are closed).
void BeginDriveWriteGroup(char letter);
void CommitDriveWrites(char letter);
void EndDriveWriteGroup(char letter);

// Bytes free and the drive's size (letter 0: the current drive).
struct DriveSpace {
  std::uint32_t ClusterBytes = 0;
  std::uint32_t TotalClusters = 0;
  std::uint32_t FreeClusters = 0;
  std::uint64_t FreeBytes() const { return std::uint64_t{ClusterBytes} * FreeClusters; }
};
DriveSpace GetDriveSpace(char letter);

}  // namespace stashfix::drives
