// Placeholder until the FAT drives land.
#include "platform/dos_drives.h"
#include <stdexcept>
#define NOT_BUILT(name) throw std::logic_error("not built yet: " name)
void MapDrive(char, const std::string&, int) { NOT_BUILT("MapDrive"); }
bool DriveIsMapped(char) { return false; }
char CurrentDrive() { return 'C'; }
void SelectDrive(char) {}
std::string CurrentDirectory(char letter) { return std::string(1, letter) + ":\\"; }
void ChangeDirectory(std::string_view) { NOT_BUILT("ChangeDirectory"); }
std::string FindFirstEntry(std::string_view, std::uint8_t) { NOT_BUILT("FindFirstEntry"); }
std::string FindNextEntry() { NOT_BUILT("FindNextEntry"); }
std::uint8_t GetAttributes(std::string_view) { NOT_BUILT("GetAttributes"); }
void ResetDrives() {}
