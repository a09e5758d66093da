// Diskette drives A: and B: whose diskettes are images in a diskette box
// (diskette_box.h), and formatting the diskette in a drive. Which diskette
// is in the drive is the caller's choice; at mapping it is the box's last
// one, or none when the box is empty. A drive with no diskette gives DosError
// 71 (Disk not ready) when used, one with an unformatted diskette 57 whose
// Message says it is not formatted.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/namespaces.h"

namespace stashfix::drives {

// Maps letter (A or B) to the box in folder, made when it is missing; a box
// whose folder cannot be written is write-protected: its images are only
// read. Throws DosError whose Message says why the folder cannot be used: it
// cannot be made (or, for a program that only reads, written), it is in use
// by another program, an image is missing from its numbers, or it is, holds
// or lies in the folder of another drive or box, or holds a drive's image.
void MapDisketteBox(char letter, const std::string& folder);
// True for a drive of a diskette box.
bool IsDisketteDrive(char letter);
// True when the drive is a diskette, as DOS's BACKUP and RESTORE tell a
// diskette from a fixed disk: a drive of a diskette box, or drive A: or B:
// mapped to a whole volume (an image file, a block device, a test's image in
// memory; no partition of a disk) exactly as large as one of the DOS diskette
// geometries, 160 KB to 2.88 MB. Anything else is a fixed disk: a folder, a
// partition, a larger (or odd-sized) volume, and any drive from C: on.
bool DriveIsDiskette(char letter);

// Throws DosError 70, saying so, when the drive's box is write-protected (its
// folder cannot be written): its diskettes are read, but none is added,
// written or formatted.
void CheckDisketteBoxWritable(char letter);

// The images in the drive's box, numbered 1 to DisketteCount.
int DisketteCount(char letter);
// The image's file name ("DISK0001.IMG") and its path on the host.
std::string DisketteImageName(char letter, int number);
std::string DisketteImagePath(char letter, int number);
// The note kept with image number of the drive's box on the host
// (diskette_box.h): "" when it has none. Setting one needs drive writing;
// false when the host keeps no such note.
std::string DisketteNote(char letter, int number);
bool SetDisketteNote(char letter, int number, const std::string& note);
// The number of the diskette in the drive, 0 for none.
int DisketteInDrive(char letter);

// Puts diskette number (1 to DisketteCount) in the drive. Throws DosError 5
// for another number, 55 while files are open on the drive.
void InsertDiskette(char letter, int number);
// Takes a new diskette from the box: an image of zeros numbered
// DisketteCount + 1, put in the drive (unformatted), or the box's last image
// when it is blank (DisketteIsBlank: a diskette never formatted, or whose
// formatting was stopped before it wrote anything). Returns its number.
// Needs drive writing (70 otherwise); 61 when the host cannot make the image
// (its disk full, its file size limit), which is then not left behind.
int InsertNewDiskette(char letter);
// The number of the image InsertNewDiskette would take now: the box's
// last when it is blank, else DisketteCount + 1.
int NewDisketteNumber(char letter);
// Gives the new diskette in the drive back: when it is the box's last image
// and holds no FAT volume (its formatting failed, so nothing of a set was
// written to it) its image is removed and the drive is left empty; anything
// else stays as it is.
void TakeBackNewDiskette(char letter);
// Takes the diskette out: the drive is empty (55 while files are open).
void EjectDiskette(char letter);

// True when the drive holds a formatted diskette (or volume); false for an
// unformatted one. 71 when there is no diskette in the drive.
bool DriveIsFormatted(char letter);

// Formats the diskette in drive A: or B: (a diskette from its box, or the
// image file mapped as the drive) as a DOS diskette of sizeKb (160, 180,
// 320, 360, 720, 1200, 1440 or 2880; 5 for another size), with the label
// (made as SetVolumeLabel makes it; "" for none) and a serial number from
// the present date and time. Everything on it is lost. Needs drive writing;
// 55 while files are open on the drive, 70 for a drive that is not a
// diskette image.
void FormatDrive(char letter, int sizeKb, std::string_view label);

}  // namespace stashfix::drives
