// Folders for the host-folder drive tests, made at test time: files with
// their bytes, modes and user.DOSATTRIB values; what a folder holds, to see
// that nothing changed; and the probe (tests/tools/folder_probe.cpp) run
// in a mount namespace of its own or as another user.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// Makes the file (its folders too) holding bytes.
void PutHostFile(const std::string& path, const std::string& bytes = "");
// Sets user.DOSATTRIB of path (not through a link) to value, bytes as given.
void SetDosAttributeValue(const std::string& path, const std::string& value);
// The value of user.DOSATTRIB of path, or nothing when it has none.
std::optional<std::string> DosAttributeValueOf(const std::string& path);
// The value of user.stashfix.backup of path (the record of what the file
// was when it was backed up), or nothing when it has none.
std::optional<std::string> BackupRecordValueOf(const std::string& path);
// The record's text for the file at path as it is now, made from its
// status by the format's own words: "v1 size=N mtime=S.NNNNNNNNN ino=N".
std::string ExpectedBackupRecord(const std::string& path);

// Every entry under folder by its path from there, with what a change to
// it would alter: type, mode, size, modification and change times, the
// user.DOSATTRIB value, and a file's bytes or a link's target.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder);

bool RunningAsRoot();

// The folder probe run behind a command prefix (which must end by starting
// its arguments, the probe's command line): its exit status and what it wrote
// to standard output.
struct ProbeResult {
  int Status = -1;
  std::string Output;
};
ProbeResult RunFolderProbe(const std::string& prefix, const std::vector<std::string>& arguments);

// A prefix that runs the probe in a mount namespace of its own, after the
// shell commands of setup have run there (to mount something); "" when this
// process cannot make one (no unshare, no permission).
std::string MountNamespacePrefix(const std::string& setup);
// True when a command runs behind prefix (its setup succeeds).
bool PrefixRuns(const std::string& prefix);
// A prefix that runs the probe as the user nobody (65534), so that
// permissions deny what they deny; "" when this process cannot switch user
// (not root, or no setpriv).
std::string NobodyPrefix();
