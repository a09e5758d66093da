// A diskette box: a host folder of 1.44 MB diskette images named
// DISK0001.IMG, DISK0002.IMG, ... in the order the diskettes were first
// used. A new diskette from the box is an image of zeros (unformatted).
#pragma once

#include <string>

struct DisketteBox {
  std::string Folder;
  int Count = 0;  // the images DISK0001.IMG to DISKnnnn.IMG
};

constexpr int MaxDisketteCount = 9999;
constexpr unsigned long long BlankDisketteBytes = 1474560;  // 1.44 MB

// Opens the box in folder and counts its images. For writing, a missing
// folder is made, and one that cannot take a file is refused. Only read, the
// box changes nothing on the host: a missing folder is an empty box (made
// by the program that writes it), and whether it could be made or written
// is asked of the file system's permissions without making anything.
// Throws DosError (76 when the folder cannot be made, 70 when it cannot be
// written, 57 when an image is missing from the run of numbers) whose
// Message says why.
DisketteBox OpenDisketteBox(const std::string& folder, bool forWriting);

// "DISK0001.IMG" for 1.
std::string DisketteImageFileName(int number);
// The host path of image number of box.
std::string DisketteImagePath(const DisketteBox& box, int number);

// A note kept with image number of box on the host, beside what the
// diskette itself holds: the extended attribute user.stashfix.note of the
// image file. "" when it has none, or its file system keeps none.
std::string ReadDisketteNote(const DisketteBox& box, int number);
// Keeps note with the image, in one step. False when it cannot be kept (a
// file system without user extended attributes): the note is then lost and
// nothing else changes.
bool WriteDisketteNote(const DisketteBox& box, int number, const std::string& note);

// Adds a blank diskette (an image of zeros) as number Count + 1 and returns
// its number. Throws DosError 67 when the box holds 9999 already, 61 or 70
// when the image cannot be made.
int AddBlankDiskette(DisketteBox& box);
