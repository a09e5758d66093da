// A diskette box: a host folder of 1.44 MB diskette images named
// DISK0001.IMG, DISK0002.IMG, ... in the order the diskettes were first
// used. A new diskette from the box is an image of zeros (unformatted).
#pragma once

#include <string>

#include "platform/core/file_type.h"
#include "platform/core/host_locks.h"
#include "platform/core/namespaces.h"

namespace stashfix::drives {

struct DisketteBox {
  std::string Folder;      // as it was named
  std::string HostFolder;  // as the host resolves it (host_paths.h)
  int Count = 0;           // the images DISK0001.IMG to DISKnnnn.IMG
  // Opened for writing and the folder takes files. A write-protected box (a
  // folder that cannot be written, as a finished set is archived) is read.
  bool Writable = false;
  HostLock Lock;  // on the folder: exclusive while Writable, else shared
};

constexpr int MaxDisketteCount = 9999;
constexpr unsigned long long BlankDisketteBytes = 1474560;  // 1.44 MB

// Opens the box in folder and counts its images. For writing, a missing
// folder is made, and one that cannot take a file is the box of a
// write-protected set: it is read, and refuses new diskettes. Only read, the
// box changes nothing on the host: a missing folder is an empty box (made
// by the program that writes it), and whether it could be made or written
// is asked of the file system's permissions without making anything; one
// that could not be is refused (the box of a program that only reads is
// there for the backups it starts). The folder is locked (host_locks.h) for
// as long as the box is open: exclusively when it is written, else shared.
// Throws DosError (76 when the folder cannot be made, 70 when it cannot be
// written or is in use by another program, 57 when an image is missing from
// the run of numbers) whose Message says why.
DisketteBox OpenDisketteBox(const std::string& folder, bool forWriting);

// True when the file at hostPath (resolved) with these facts lies in the
// box's folder or is one of its images (through another name, a hard link):
// a file the box may write.
bool BoxHoldsHostFile(const DisketteBox& box, const std::string& hostPath, const FileFacts& facts);

// What a write to a write-protected box is told: "the diskette box is
// write-protected (its folder /home/ann/box cannot be written)".
std::string WriteProtectedBoxText(const DisketteBox& box);

// "DISK0001.IMG" for 1.
std::string DisketteImageFileName(int number);
// The host path of image number of box.
std::string DisketteImagePath(const DisketteBox& box, int number);

// A note kept with image number of box on the host, beside what the
// diskette itself holds: the extended attribute user.stashfix.note of the
// image file. "" when it has none, or its file system keeps none.
std::string ReadDisketteNote(const DisketteBox& box, int number);
// Keeps note with the image, in one step. False when it cannot be kept (a
// write-protected box, a file system without user extended attributes):
// the note is then lost and nothing else changes.
bool WriteDisketteNote(const DisketteBox& box, int number, const std::string& note);

// Adds a blank diskette (an image of zeros) as number Count + 1 and returns
// its number. Throws DosError 67 when the box holds 9999 already, 61 (the
// host's disk full, or its file size limit, as the Message says) or 70 when
// the image cannot be made (70 also for a write-protected box, and for an
// image of that number made meanwhile by another program); then no image of
// its own is left behind.
int AddBlankDiskette(DisketteBox& box);
// True when image number of the box holds nothing but zeros (or nothing at
// all): a blank diskette, which no formatting wrote to, or one that a stop
// during its formatting left as it was.
bool DisketteIsBlank(const DisketteBox& box, int number);
// Removes the box's last image (DosError 70 when the host refuses).
void RemoveLastDiskette(DisketteBox& box);

}  // namespace stashfix::drives
